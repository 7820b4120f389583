#pragma once
// The lane for what must not wait behind the task loop: a stop. A call put
// in the lane runs on the thread that owns the port, either before the next
// exchange of whatever runs there (the driver asks the lane before each
// exchange, so a long task without a sleep lets it through after the
// exchange in progress), or at once when that thread is idle or its task
// sleeps (a wake-up that the thread's event loop takes ahead of every task
// queued on it). Either way it runs between two exchanges, on the port's
// thread: its frames never mix with another exchange's on the line.
//
// A stop also fences off the motion starts of its node asked for before it:
// stops are counted per node when they are asked for, a start takes the
// count when the user asks for it, and an exchange made under that start's
// fence fails with InterruptedError once a later stop of the node was asked
// for. So a stop that overtook a start never has the motor started after it.
#include "modbus/exchange_gate.h"

#include <QObject>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

class QThread;

class UrgentLane : public QObject, public ExchangeGate {
    Q_OBJECT
public:
    UrgentLane();

    // The thread whose event loop runs the lane when no exchange comes: the
    // I/O worker. Set once, before the first call.
    void attach(QThread *worker);

    // Any thread. Counts a stop of the node at once and queues its call.
    // A call that throws is handed to on_failure, on the same thread.
    void submit_stop(int node, std::function<void()> call);
    void set_failure_handler(std::function<void(std::exception_ptr)> on_failure);

    // How many stops of the node were asked for so far. Any thread.
    std::uint32_t stops_of(int node) const;

    // A start of a node, asked for when stops_of(node) was stops_seen. While
    // it is up on a thread, the exchanges made from that thread check it.
    class Fence {
    public:
        Fence(const UrgentLane &lane, int node, std::uint32_t stops_seen);
        ~Fence();
        Fence(const Fence &) = delete;
        Fence &operator=(const Fence &) = delete;
        // The fence up on the calling thread, or none.
        static const Fence *current();
        // Throws InterruptedError when a stop of the node was asked for
        // after the start.
        void check() const;

    private:
        const UrgentLane &lane_;
        int node_;
        std::uint32_t stops_seen_;
        const Fence *outer_;
    };

    // The fence up on the thread that asks for an exchange (Fence::current()).
    const void *ticket() const override;
    // The client, on the port's thread, before each exchange: runs the
    // queued calls (not from inside one of them: a stop's own exchange runs
    // no other), then checks the fence of the thread that asked for the
    // exchange (its ticket).
    void before_exchange(const void *ticket) override;
    // Runs the queued calls, as above, without a fence.
    void run_pending();

protected:
    bool event(QEvent *event) override;

private:
    static int wake_event_type();

    mutable std::mutex mutex_;
    std::deque<std::function<void()>> pending_;
    std::function<void(std::exception_ptr)> on_failure_;
    std::array<std::atomic<std::uint32_t>, 256> stops_{};
};
