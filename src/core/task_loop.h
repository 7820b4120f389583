#pragma once
// The task loop of the I/O worker. Tasks are coroutines (QCoro::Task<>) that
// start on the worker thread in the order in which they were submitted and run
// without interruption until they end or co_await a sleep (QCoro::sleepFor);
// only then do other tasks run. Controller exchanges inside a task block the
// worker, so the frames of two tasks never interleave on the line. (A stop is
// the exception: the request service's urgent lane runs it before the next
// exchange of a running task, or ahead of the queued ones; see UrgentLane.)
#include <QObject>
#include <QThread>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include <deque>
#include <exception>
#include <functional>
#include <mutex>

class TaskLoop : public QObject {
    Q_OBJECT
public:
    using TaskFn = std::function<QCoro::Task<>()>;
    // Called on the worker with the task's outcome: null on success.
    using DoneFn = std::function<void(std::exception_ptr)>;

    TaskLoop();

    // Safe from any thread. The task starts on the loop's thread after every
    // task submitted before it has started.
    void submit(TaskFn task, DoneFn on_done = {});

    // Runs a plain function as a one-step task.
    void submit_call(std::function<void()> fn, DoneFn on_done = {});

    // The thread that runs the tasks.
    QThread *worker() const { return thread(); }

private slots:
    // Starts the oldest submitted task (one queued call per submission).
    void start_next();

private:
    static QCoro::Task<> run(TaskFn task, DoneFn on_done);

    struct Pending {
        TaskFn task;
        DoneFn on_done;
    };
    std::mutex pending_mutex_;
    std::deque<Pending> pending_;
};

// The body of the I/O worker: runs the loop's thread event loop for as long as
// the running flag holds.
class AsyncThread : public QThread {
    Q_OBJECT
public:
    AsyncThread(TaskLoop *loop, bool loop_running);

protected:
    void run() override;

private:
    bool loop_running_;
};

// Creates the worker thread "AsyncThread", moves the loop onto it and starts it.
// The thread is never joined: it ends with the process.
AsyncThread *start_event_loop(TaskLoop *loop, bool loop_running = true);
