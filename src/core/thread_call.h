#pragma once
// Runs a function on the thread of a QObject and waits for its result. A call
// made on that thread itself runs directly. Failures travel back to the caller.
// Used so that an exchange asked for on the GUI thread (the station scan) is
// carried out on the I/O worker, between two tasks, never inside one.
#include "core/errors.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

// Held while a call is posted: the call takes its arguments only after that.
inline std::mutex &thread_call_posting_mutex()
{
    static std::mutex posting;
    return posting;
}

template<typename F>
auto call_on_thread_of(QObject *context, F &&fn) -> std::invoke_result_t<F>
{
    using R = std::invoke_result_t<F>;
    if (!context || context->thread() == QThread::currentThread() || !context->thread()->isRunning())
        return fn();
    // Posted as a queued call and waited for, like a blocking queued call, but
    // with a lock and a condition of our own: the call starts only once the
    // posting is over, and the caller goes on only once the call has ended,
    // in a way that a thread checker sees too (Qt's own wait is invisible to
    // it in an uninstrumented Qt).
    struct Call {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        std::exception_ptr failure;
        std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> result{};
    } call;
    // A call that Qt drops unrun (its receiver was destroyed first) ends the
    // wait with a failure instead of leaving the caller waiting for good.
    struct Pending {
        Call *call;
        explicit Pending(Call *c) : call(c) {}
        Pending(Pending &&other) noexcept : call(std::exchange(other.call, nullptr)) {}
        Pending(const Pending &) = delete;
        ~Pending()
        {
            if (!call)
                return;
            std::lock_guard lock(call->mutex);
            call->failure = std::make_exception_ptr(AppError("the exchange was dropped: its port is gone"));
            call->done = true;
            call->ended.notify_one();
        }
    };
    {
        std::lock_guard posting(thread_call_posting_mutex());
        QMetaObject::invokeMethod(
            context, [pending = Pending(&call), &fn]() mutable {
                Call *c = nullptr;
                {
                    std::lock_guard posted(thread_call_posting_mutex());
                    c = std::exchange(pending.call, nullptr);
                }
                try {
                    if constexpr (std::is_void_v<R>)
                        fn();
                    else
                        c->result.emplace(fn());
                } catch (...) {
                    c->failure = std::current_exception();
                }
                std::lock_guard lock(c->mutex);
                c->done = true;
                c->ended.notify_one();
            },
            Qt::QueuedConnection);
    }
    std::unique_lock waiting(call.mutex);
    call.ended.wait(waiting, [&call] { return call.done; });
    if (call.failure)
        std::rethrow_exception(call.failure);
    if constexpr (!std::is_void_v<R>)
        return std::move(*call.result);
}
