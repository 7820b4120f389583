/*
 * Reads position and watched registers on each status poll and passes the results across threads
 * to the plot and the watch. The constructor wires queued signals to the GUI objects; sample() and
 * the start and mark methods then only emit and touch no widget. All times come from one clock
 * started in the constructor, which is what lets points, marks and watch values share an axis.
 * While enabled_ is off, nothing is read or emitted.
 */
#include "views/motor/motion_sampler.h"

#include "modbus/trace_origin.h"

#include <QDateTime>

#include "device/controller_flags.h"
#include "services/operations/motion_operations.h"
#include "services/operations/register_operations.h"
#include "services/request_service.h"
#include "views/motor/motion_monitor_pane.h"
#include "views/motor/register_watch.h"

MotionSampler::MotionSampler(RequestService *request_service, MotionMonitorPane *pane, QObject *parent)
    : QObject(parent), request_service_(request_service), watch_(pane->watch)
{
    // Both clocks are read close together, so a point's wall time is the zero plus its t: 2.5 s is
    // 2500 ms after it. Slow work in between would shift the times.
    clock_.start();
    MotionPlot *plot = pane->plot;
    // The plot's time 0 on the wall clock, for the rows of its CSV.
    plot->set_clock_at_zero(QDateTime::currentMSecsSinceEpoch());
    RegisterWatch *watch = pane->watch;
    // Queued: the signals are sent on the I/O worker.
    connect(this, &MotionSampler::point_signal, plot, &MotionPlot::add_point, Qt::QueuedConnection);
    connect(
        this, &MotionSampler::mark_signal, plot,
        [plot](double t, int mark) { plot->add_mark(t, static_cast<MotionPlot::Mark>(mark)); },
        Qt::QueuedConnection);
    // Optionals cross the thread as a flag and a value, and are put together again here; a value
    // whose flag is false is ignored.
    connect(
        this, &MotionSampler::start_signal, plot,
        [plot](double t, bool has_absolute, qint64 absolute, bool has_relative, qint64 relative) {
            plot->start_sent(t, has_absolute ? std::optional(absolute) : std::nullopt,
                             has_relative ? std::optional(relative) : std::nullopt);
        },
        Qt::QueuedConnection);
    // An exception of -1 becomes "none"; 0 and above is a code. The trace gets a value only if
    // show_result() yields one and the entry is still plotted when the signal arrives.
    connect(
        this, &MotionSampler::watch_signal, watch,
        [watch, plot](double t, quint16 address, int format, bool read, const QByteArray &data, int exception) {
            const WatchEntry entry{address, static_cast<WatchFormat>(format)};
            const auto value =
                watch->show_result(entry, read ? std::optional(data) : std::nullopt,
                                   exception >= 0 ? std::optional(static_cast<std::uint8_t>(exception)) : std::nullopt);
            if (value && watch->plotted(entry))
                plot->add_watch_value(t, RegisterWatch::trace_name(entry), static_cast<double>(*value));
        },
        Qt::QueuedConnection);
    connect(
        this, &MotionSampler::node_changed_signal, plot,
        [plot, watch] {
            plot->clear();
            watch->clear_values();
        },
        Qt::QueuedConnection);
    connect(this, &MotionSampler::node_signal, plot, &MotionPlot::set_node, Qt::QueuedConnection);
    connect(watch, &RegisterWatch::plotted_changed, plot, &MotionPlot::set_watch_traces);
    connect(plot, &MotionPlot::poll_period_changed, this, &MotionSampler::set_period_ms);
    // The signal reports later changes only, so the starting choice is fetched here.
    period_ms_ = plot->poll_period_ms();
}

double MotionSampler::now() const { return static_cast<double>(clock_.nsecsElapsed()) / 1e9; }

std::optional<std::int64_t> MotionSampler::sample(int node_id, std::uint16_t controller_status)
{
    if (!enabled_)
        return std::nullopt; // the pane is hidden
    if (node_id != last_node_) {
        // On the very first poll last_node_ is -1 and there is nothing to clear.
        if (last_node_ >= 0) {
            watch_->forget_failures();
            emit node_changed_signal(); // queued before this node's first point
        }
        // Set before the reads, which may throw, so a failed read does not make the next poll
        // clear the plot again.
        last_node_ = node_id;
        emit node_signal(node_id);
    }
    const double t = now();
    std::int64_t position = 0;
    {
        const TraceOriginScope polling(TraceOrigin::Plot);
        position = MotionOperations(*request_service_).position(node_id);
    }
    // Sent before the watched registers are read, so the point does not wait for them. If the
    // position read throws, neither the point nor the watch reads happen.
    emit point_signal(t, position, controller_status);
    const TraceOriginScope watching(TraceOrigin::Watch);
    for (const WatchEntry &entry : watch_->entries_to_read()) {
        // Each register gets its own time, since the reads before it may have taken long.
        const double read_at = now();
        // A register that was silent gets one attempt; one silent now is
        // left alone for a while, so that the poll keeps its pace.
        const bool was_silent = watch_->was_silent(entry);
        const auto read = RegisterOperations(*request_service_)
                              .read(node_id, entry.address, entry.register_count(),
                                    was_silent ? std::optional<int>(1) : std::nullopt);
        if (read.exception)
            watch_->mark_failed(entry); // at once: the next poll leaves it out
        else if (!read.data)
            watch_->mark_silent(entry);
        else if (was_silent)
            watch_->mark_answered(entry);
        // Sent for every outcome, failures included; the empty array stands in when there is no
        // data and the flag before it says so.
        emit watch_signal(read_at, entry.address, static_cast<int>(entry.format), read.data.has_value(),
                          read.data.value_or(QByteArray()), read.exception ? int(*read.exception) : -1);
    }
    return position;
}

void MotionSampler::mark(MotionPlot::Mark mark)
{
    if (enabled_)
        emit mark_signal(now(), static_cast<int>(mark));
}

// Only relative moves use the direction: a target of 400 with direction 0 becomes -400, and a
// missing direction counts as 1, giving 400. Without isabsolute the move is relative.
void MotionSampler::position_start_sent(const NormalModeParam &param)
{
    if (!enabled_)
        return;
    const std::int64_t target = param.target_position.value_or(0);
    if (param.isabsolute.value_or(false))
        emit start_signal(now(), true, target, false, 0);
    else // the controller moves backwards for direction 0
        emit start_signal(now(), false, 0, true, param.direction.value_or(1) == 0 ? -target : target);
}

void MotionSampler::pp_start_sent(const PP_PVModeParam &param)
{
    if (!enabled_)
        return;
    const std::int64_t target = param.target_position.value_or(0);
    const bool absolute = param.control_word.value_or(0) & control_word::absolute;
    // Both slots carry the same target and the control word's bit decides which one counts. No
    // direction is applied here, so the sign is the target's own; a missing control word means
    // relative.
    emit start_signal(now(), absolute, target, !absolute, target);
}

// Both flags false still marks the start, but gives the tracker no target.
void MotionSampler::run_start_sent()
{
    if (enabled_)
        emit start_signal(now(), false, 0, false, 0);
}
