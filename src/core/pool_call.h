#pragma once
// Runs a function on a thread of the global thread pool, neither the GUI
// thread nor the I/O worker (which must stay free for exchanges), and hands
// its result, or its failure, to a receiver on the GUI thread by a queued
// call. Nothing is handed over once the receiver is gone. For work that must
// not hold up a click: reading and checking a file.
#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

template<typename R>
struct PoolOutcome {
    std::optional<R> value; // set when the work returned
    std::exception_ptr failure; // set when it threw
};

// receiver lives on the GUI thread; done(receiver, outcome) runs there.
template<typename Receiver, typename Work, typename Done>
void call_in_pool(Receiver *receiver, Work work, Done done)
{
    using R = std::invoke_result_t<Work>;
    // The pointer is only copied off the receiver's thread; it is read
    // there alone, when the result arrives.
    QPointer<Receiver> target(receiver);
    QThreadPool::globalInstance()->start([target, work = std::move(work), done = std::move(done)]() mutable {
        auto outcome = std::make_shared<PoolOutcome<R>>();
        try {
            outcome->value.emplace(work());
        } catch (...) {
            outcome->failure = std::current_exception();
        }
        // Through the application object, which outlives the receiver: the
        // receiver's own queue might be gone with it.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [target, outcome, done = std::move(done)]() mutable {
                if (target)
                    done(target.data(), std::move(*outcome));
            },
            Qt::QueuedConnection);
    });
}
