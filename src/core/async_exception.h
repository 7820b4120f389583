#pragma once
// The common failure callback of tasks: a failed task writes one record
// "An unexpected error occurred: <message>" to app.log and its stack trace to
// standard error. Refused input (an InputError: a value the user typed that
// the operation cannot take) is no fault: its record reads "Input refused:
// <message>" and no stack trace is printed. Never throws.
#include <QString>

#include <exception>

// Returns the message written (empty when the task succeeded).
QString handle_async_exception(std::exception_ptr outcome);
