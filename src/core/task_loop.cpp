#include "core/task_loop.h"

#include <QCoreApplication>
#include <QMetaObject>

TaskLoop::TaskLoop() = default;

void TaskLoop::submit(TaskFn task, DoneFn on_done)
{
    // The task waits in our own queue; the loop's thread is woken with one
    // queued call per task. Queued calls are delivered in the order in which
    // they were posted and the queue is first in, first out, so tasks start in
    // submission order whatever thread submits them. (The hand-off goes
    // through a lock of ours rather than inside Qt's event, so that a thread
    // checker sees that a submission comes before its task.)
    {
        std::lock_guard lock(pending_mutex_);
        pending_.push_back(Pending{std::move(task), std::move(on_done)});
    }
    QMetaObject::invokeMethod(this, "start_next", Qt::QueuedConnection);
}

void TaskLoop::start_next()
{
    Pending next;
    {
        std::lock_guard lock(pending_mutex_);
        if (pending_.empty())
            return;
        next = std::move(pending_.front());
        pending_.pop_front();
    }
    run(std::move(next.task), std::move(next.on_done)); // eager: runs up to its first sleep
}

void TaskLoop::submit_call(std::function<void()> fn, DoneFn on_done)
{
    submit([fn = std::move(fn)]() -> QCoro::Task<> {
        fn();
        co_return;
    },
           std::move(on_done));
}

QCoro::Task<> TaskLoop::run(TaskFn task, DoneFn on_done)
{
    // task and on_done live in this coroutine's frame until it ends, so a
    // lambda's captures outlive every suspension of the task it returns.
    std::exception_ptr outcome;
    try {
        co_await task();
    } catch (...) {
        outcome = std::current_exception();
    }
    if (on_done) {
        try {
            on_done(outcome);
        } catch (...) {
            // A completion callback must not take the worker down.
        }
    }
}

AsyncThread::AsyncThread(TaskLoop *loop, bool loop_running)
    : loop_running_(loop_running)
{
    setObjectName(QStringLiteral("AsyncThread"));
    loop->moveToThread(this);
}

void AsyncThread::run()
{
    // The worker starts before the application object exists, and a Qt event
    // loop cannot run without it: tasks submitted meanwhile wait in the queue.
    while (!QCoreApplication::instance())
        QThread::msleep(1);
    while (loop_running_)
        exec();
}

AsyncThread *start_event_loop(TaskLoop *loop, bool loop_running)
{
    auto *thread = new AsyncThread(loop, loop_running);
    thread->start();
    return thread;
}
