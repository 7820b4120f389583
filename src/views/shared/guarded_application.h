#pragma once
// The program's application object. A failure that escapes an event handler or
// a slot ends that handler only: it is reported through the failure handler
// (the window's: app.log, with a stack trace on standard error for a fault but
// not for refused input, the log view and the status bar), and the program
// goes on with the next event.
//
// Qt's libraries are built without exception support: a failure that unwinds
// through Qt's code on its way to notify() skips the clean-up of everything Qt
// holds there. A click's failing slot, for one, unwinds through the button's
// mouse handler and QApplication::notify, whose copy of the mouse event is
// never freed, and Qt's own bookkeeping of the press is left half done. So
// notify() is the last resort; a slot or handler connected to a widget's
// signal that can fail is made with guarded_slot(), which stops the failure
// inside the slot, before any of Qt's code is left behind.
#include "core/guarded.h"

#include <QApplication>

#include <concepts>
#include <exception>
#include <functional>
#include <utility>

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

    // Hands failure to the failure handler (a failure of the handler itself
    // is dropped); false, doing nothing, when no failure handler is set.
    // Any thread.
    bool report(std::exception_ptr failure);

    bool notify(QObject *receiver, QEvent *event) override;

private:
    Guarded<FailureHandler> failure_handler_;
};

// handler as a slot that stops its own failure: the failure is reported
// through the application's failure handler and the slot returns, so that the
// signal's sender (a button's mouse handler, say) finishes as usual. Without a
// failure handler, or without a GuardedApplication, the failure passes on as
// from any slot. The slot takes the signal's arguments that handler takes.
template<typename F>
auto guarded_slot(F handler)
{
    return [handler = std::move(handler)]<typename... Args>(Args &&...args) mutable
        requires std::invocable<F &, Args...>
    {
        try {
            std::invoke(handler, std::forward<Args>(args)...);
        } catch (...) {
            auto *app = qobject_cast<GuardedApplication *>(QCoreApplication::instance());
            if (!app || !app->report(std::current_exception()))
                throw;
        }
    };
}
