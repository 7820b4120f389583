#include "services/urgent_lane.h"

#include "core/errors.h"
#include "modbus/trace_origin.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

namespace {
thread_local const UrgentLane::Fence *current_fence = nullptr;
// Set while a lane's call runs on this thread: the call's own exchanges run
// no other call.
thread_local bool running_call = false;

bool valid_node(int node) { return node >= 0 && node < 256; }
} // namespace

UrgentLane::UrgentLane() = default;

int UrgentLane::wake_event_type()
{
    static const int type = QEvent::registerEventType();
    return type;
}

void UrgentLane::attach(QThread *worker)
{
    if (worker && thread() != worker)
        moveToThread(worker);
}

void UrgentLane::set_failure_handler(std::function<void(std::exception_ptr)> on_failure)
{
    std::lock_guard lock(mutex_);
    on_failure_ = std::move(on_failure);
}

void UrgentLane::submit_stop(int node, std::function<void()> call)
{
    // Counted before the call is queued: a start that checks its fence from
    // now on sees the stop, even before the stop's frame has gone out.
    if (valid_node(node))
        ++stops_[std::size_t(node)];
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(std::move(call));
    }
    // Posted events of a higher priority are delivered before the ones
    // already queued: the worker takes this before any task that waits to
    // start. A task running without a sleep meets the call at its next
    // exchange instead, and the event then finds the lane empty.
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(wake_event_type())), Qt::HighEventPriority);
}

std::uint32_t UrgentLane::stops_of(int node) const
{
    return valid_node(node) ? stops_[std::size_t(node)].load() : 0;
}

void UrgentLane::run_pending()
{
    if (running_call)
        return;
    for (;;) {
        std::function<void()> call;
        std::function<void(std::exception_ptr)> on_failure;
        {
            std::lock_guard lock(mutex_);
            if (pending_.empty())
                return;
            call = std::move(pending_.front());
            pending_.pop_front();
            on_failure = on_failure_;
        }
        running_call = true;
        try {
            // The user's own action, whichever poll's exchange it runs before;
            // and no fence of the task it interrupts applies to it.
            const TraceOriginScope user(TraceOrigin::User);
            const Fence *const outer = std::exchange(current_fence, nullptr);
            try {
                call();
            } catch (...) {
                current_fence = outer;
                throw;
            }
            current_fence = outer;
        } catch (...) {
            if (on_failure) {
                try {
                    on_failure(std::current_exception());
                } catch (...) {
                }
            }
        }
        running_call = false;
    }
}

const void *UrgentLane::ticket() const
{
    return Fence::current();
}

void UrgentLane::before_exchange(const void *ticket)
{
    const auto *fence = static_cast<const Fence *>(ticket);
    run_pending();
    if (fence)
        fence->check();
}

bool UrgentLane::event(QEvent *event)
{
    if (event->type() != QEvent::Type(wake_event_type()))
        return QObject::event(event);
    run_pending();
    return true;
}

UrgentLane::Fence::Fence(const UrgentLane &lane, int node, std::uint32_t stops_seen)
    : lane_(lane), node_(node), stops_seen_(stops_seen), outer_(current_fence)
{
    current_fence = this;
}

UrgentLane::Fence::~Fence() { current_fence = outer_; }

const UrgentLane::Fence *UrgentLane::Fence::current() { return current_fence; }

void UrgentLane::Fence::check() const
{
    if (lane_.stops_of(node_) != stops_seen_)
        throw InterruptedError(
            QCoreApplication::translate("UrgentLane", "启动之后点击了停止, 启动的其余帧未发送").toStdString());
}
