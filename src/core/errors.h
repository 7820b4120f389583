#pragma once
// The program's failures. Every message is fit to show a user; each error keeps
// the call stack of the place that raised it, so that the failure callback can
// print it on standard error.
#include <stdexcept>
#include <string>

class AppError : public std::runtime_error {
public:
    explicit AppError(const std::string &message);
    const std::string &stack_trace() const { return trace_; }

private:
    std::string trace_;
};

// A read that got no valid reply where the operation needs a value.
class NoReplyError : public AppError {
    using AppError::AppError;
};

// A value the user gave that the operation cannot take (out of range, not a
// number). Not a fault of the program: it is recorded as refused input,
// without a stack trace.
class InputError : public AppError {
    using AppError::AppError;
};

// A value that its register encoding does not accept; nothing of that frame was sent.
class RangeError : public InputError {
    using InputError::InputError;
};

// The serial port failed: not open, gone, refused a setting, write failure.
class PortError : public AppError {
    using AppError::AppError;
};

// An operation stopped on request before its next frame (a start that a stop
// asked for after it has overtaken). Nothing more of it is sent.
class InterruptedError : public AppError {
    using AppError::AppError;
};

// A controller operation called while there is no driver (never connected).
class NotConnectedError : public AppError {
    using AppError::AppError;
};

// Bytes from a controller that do not decode (a text that is not UTF-8).
class DecodeError : public AppError {
    using AppError::AppError;
};

// A command set file that does not follow its format.
class FileFormatError : public AppError {
    using AppError::AppError;
};

// The offline command catalogue is missing or defective.
class CatalogueError : public AppError {
    using AppError::AppError;
};

// Work given up on request before it was done (the check of a file when the
// user stops the program).
class CancelledError : public AppError {
    using AppError::AppError;
};

// The stack of the calling thread, one frame a line.
std::string current_stack_trace(int skip = 1);

// The message of any exception, for records and log lines.
std::string exception_message(std::exception_ptr error);

// Whether the failure is refused input (an InputError) rather than a fault.
bool is_input_error(std::exception_ptr error);

// The stack trace kept by an AppError, or a note that there is none.
std::string exception_stack_trace(std::exception_ptr error);
