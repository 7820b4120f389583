#pragma once
// The program's application object. A failure that escapes an event handler or
// a slot ends that handler only: it is reported through the failure handler
// (the window's: app.log, with a stack trace on standard error for a fault but
// not for refused input, the log view and the status bar), and the program
// goes on with the next event.
#include "core/guarded.h"

#include <QApplication>

#include <exception>
#include <functional>

class GuardedApplication : public QApplication {
    Q_OBJECT
public:
    using FailureHandler = std::function<void(std::exception_ptr)>;

    GuardedApplication(int &argc, char **argv);

    // Where an escaped failure goes. Until one is set (and when it is cleared)
    // failures pass on to whoever sent the event, as from a plain application:
    // during start-up that is the start-up guard, which ends the program.
    // Any thread.
    void set_failure_handler(FailureHandler handler);

    bool notify(QObject *receiver, QEvent *event) override;

private:
    Guarded<FailureHandler> failure_handler_;
};
