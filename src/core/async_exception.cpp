/*
 * Reports the outcome of a task: the stored exception is classified and its message logged, and
 * anything but refused input also has its stack trace printed to standard error.
 */
#include "core/async_exception.h"

#include "core/app_log.h"
#include "core/errors.h"

#include <cstdio>

QString handle_async_exception(std::exception_ptr outcome)
{
    if (!outcome)
        return {};
    try {
        const QString message = QString::fromStdString(exception_message(outcome));
        if (is_input_error(outcome)) {
            AppLog::error(QStringLiteral("Input refused: ") + message);
            return message;
        }
        AppLog::error(QStringLiteral("An unexpected error occurred: ") + message);
        const std::string trace = "Traceback (most recent call first):\n" + exception_stack_trace(outcome)
            + "Error: " + message.toStdString() + "\n";
        std::fputs(trace.c_str(), stderr);
        std::fflush(stderr);
        return message;
    } catch (...) {
        // A failure while reporting ends here, and the caller gets an empty text.
        return {};
    }
}
