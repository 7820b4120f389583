#pragma once
// Runs a function on the thread of a QObject and waits for its result. A call
// made on that thread itself runs directly. Failures travel back to the caller.
// Used so that an exchange asked for on the GUI thread (the station scan) is
// carried out on the I/O worker, between two tasks, never inside one.
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <exception>
#include <optional>
#include <type_traits>

template<typename F>
auto call_on_thread_of(QObject *context, F &&fn) -> std::invoke_result_t<F>
{
    using R = std::invoke_result_t<F>;
    if (!context || context->thread() == QThread::currentThread() || !context->thread()->isRunning())
        return fn();
    std::exception_ptr failure;
    if constexpr (std::is_void_v<R>) {
        QMetaObject::invokeMethod(
            context, [&] {
                try {
                    fn();
                } catch (...) {
                    failure = std::current_exception();
                }
            },
            Qt::BlockingQueuedConnection);
        if (failure)
            std::rethrow_exception(failure);
    } else {
        std::optional<R> result;
        QMetaObject::invokeMethod(
            context, [&] {
                try {
                    result.emplace(fn());
                } catch (...) {
                    failure = std::current_exception();
                }
            },
            Qt::BlockingQueuedConnection);
        if (failure)
            std::rethrow_exception(failure);
        return std::move(*result);
    }
}
