#pragma once
// A failure of the command line with the exit code it ends the run with.
#include <stdexcept>
#include <string>

enum ExitCode : int {
    exit_done = 0,
    exit_controller = 1, // the controller refused or did not answer
    exit_usage = 2,      // bad usage or bad input; nothing was sent
    exit_port = 3,       // the port could not be opened
};

class CliError : public std::runtime_error {
public:
    CliError(int code, const std::string &message) : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};
