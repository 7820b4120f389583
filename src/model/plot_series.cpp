/*
 * Keeps the latest motion readings in a ring allocated once, derives a speed for each, and writes
 * them with their marks as CSV. add() computes the speed from points still in the ring, stores the
 * new point and, once the ring is full, drops marks older than the oldest point. head_ and count_
 * turn an age-ordered index into a ring slot, and other readers go through at(). The marks stay
 * sorted by time, which the dropping and to_csv() both need.
 */
#include "model/plot_series.h"

#include "device/controller_flags.h"
#include "core/csv_field.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <stdexcept>

// The name before :: is looked up as a scope only, so the member of the same name does not hide
// it.
bool PlotPoint::busy() const { return controller_status & controller_status::busy; }
bool PlotPoint::stall() const { return controller_status & controller_status::stall; }

PlotSeries::PlotSeries(int capacity)
{
    if (capacity < 2)
        throw std::invalid_argument("plot capacity below 2");
    ring_.resize(static_cast<std::size_t>(capacity));
}

const PlotPoint &PlotSeries::add(double t, std::int64_t position, std::uint16_t controller_status)
{
    PlotPoint point{t, position, 0.0, controller_status};
    if (count_ > 0) {
        // Walks back to the newest point at least speed_span_s older, or to the oldest. At t = 1.0
        // with points at 0.9, 0.8 and 0.7 it stops at 0.7; 60 steps over 0.3 s give 200 steps per
        // second.
        int from = count_ - 1;
        while (from > 0 && at(from).t > t - speed_span_s)
            --from;
        const PlotPoint &reference = at(from);
        const double dt = t - reference.t;
        // A repeated or earlier time leaves the speed at 0 and avoids a division by zero.
        if (dt > 0)
            point.speed = static_cast<double>(position - reference.position) / dt;
    }
    const int cap = capacity();
    if (count_ < cap) {
        ring_[static_cast<std::size_t>((head_ + count_) % cap)] = point;
        ++count_;
    } else {
        // Overwrites the oldest point, which may be the speed reference, so the speed has to be
        // computed first. With capacity 3 and head_ 0, the new point takes slot 0 and head_
        // becomes 1.
        ring_[static_cast<std::size_t>(head_)] = point;
        head_ = (head_ + 1) % cap;
        ++dropped_;
        // Marks older than every point kept go with them.
        const double oldest = at(0).t;
        while (!marks_.empty() && marks_.front().t < oldest)
            marks_.pop_front();
    }
    return last();
}

void PlotSeries::add_mark(double t, const QString &label)
{
    if (marks_.size() >= mark_capacity)
        marks_.pop_front();
    // Marks come in time order but may trail a point taken meanwhile.
    const auto at_pos = std::upper_bound(marks_.begin(), marks_.end(), t,
                                         [](double value, const PlotMark &m) { return value < m.t; });
    // A mark with the same time as an existing one goes after it.
    marks_.insert(at_pos, PlotMark{t, label});
}

void PlotSeries::clear()
{
    head_ = 0;
    count_ = 0;
    dropped_ = 0;
    marks_.clear();
}

const PlotPoint &PlotSeries::at(int index) const
{
    // Also catches last() on an empty series, which asks for index -1.
    if (index < 0 || index >= count_)
        throw std::out_of_range("plot point index");
    return ring_[static_cast<std::size_t>((head_ + index) % capacity())];
}

std::vector<PlotPoint> PlotSeries::points() const
{
    std::vector<PlotPoint> out;
    out.reserve(static_cast<std::size_t>(count_));
    for (int i = 0; i < count_; ++i)
        out.push_back(at(i));
    return out;
}

std::size_t PlotSeries::memory_bound() const
{
    constexpr std::size_t label_bytes = 32 * sizeof(QChar);
    return ring_.size() * sizeof(PlotPoint) + mark_capacity * (sizeof(PlotMark) + label_bytes);
}

namespace {
QString number_text(double value) { return QString::number(value, 'f', 3); }
} // namespace

void PlotSeries::set_source(int node, qint64 clock_at_zero_ms)
{
    node_ = node;
    clock_at_zero_ms_ = clock_at_zero_ms;
}

QString PlotSeries::to_csv() const
{
    QStringList rows{QStringLiteral("clock,node,time_s,position,speed,busy,stall,mark")};
    const QString node = node_ >= 0 ? QString::number(node_) : QString();
    // The clock and node columns, then the plot's time.
    auto times = [&](double t) {
        const QString clock =
            clock_at_zero_ms_ > 0
                ? QDateTime::fromMSecsSinceEpoch(clock_at_zero_ms_ + qRound64(t * 1000))
                      .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
                : QString();
        return clock + u',' + node + u',' + number_text(t);
    };
    auto mark = marks_.begin();
    // A mark goes before the first point later than it.
    auto flush_marks_before = [&](double t) {
        // The iterator is shared between calls, so each mark is written once. A mark at exactly a
        // point's time follows that point.
        for (; mark != marks_.end() && mark->t < t; ++mark)
            rows << times(mark->t) + QStringLiteral(",,,,,") + csv_field(mark->label);
    };
    for (int i = 0; i < count_; ++i) {
        const PlotPoint &p = at(i);
        flush_marks_before(p.t);
        rows << QStringLiteral("%1,%2,%3,%4,%5,")
                    .arg(times(p.t))
                    .arg(p.position)
                    .arg(number_text(p.speed))
                    .arg(p.busy() ? 1 : 0)
                    .arg(p.stall() ? 1 : 0);
    }
    for (; mark != marks_.end(); ++mark)
        rows << times(mark->t) + QStringLiteral(",,,,,") + csv_field(mark->label);
    return rows.join(u'\n') + u'\n';
}
