#include "views/shared/guarded_application.h"

GuardedApplication::GuardedApplication(int &argc, char **argv) : QApplication(argc, argv) {}

void GuardedApplication::set_failure_handler(FailureHandler handler) { failure_handler_ = std::move(handler); }

bool GuardedApplication::report(std::exception_ptr failure)
{
    const FailureHandler handler = failure_handler_.get();
    if (!handler)
        return false;
    try {
        handler(std::move(failure));
    } catch (...) {
        // Reporting must not fail the event loop in turn.
    }
    return true;
}

bool GuardedApplication::notify(QObject *receiver, QEvent *event)
{
    // Every event of every thread passes here; the guard costs nothing until
    // a handler fails.
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        if (!report(std::current_exception()))
            throw;
        return false;
    }
}
