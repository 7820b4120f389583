#pragma once
// The points of the live motion plot: one per status poll with the motor
// position, the speed derived from the previous point and the controller
// status word, plus labelled marks (a start, a stop, a speed change, a write).
//
// The points sit in a ring of fixed capacity: once it is full, each new point
// replaces the oldest one, so the memory taken never grows past
// capacity() * sizeof(PlotPoint) (plus the bounded marks). The default keeps
// two hours at 10 polls a second. Qt Core only: no widgets.
#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <deque>
#include <vector>

struct PlotPoint {
    double t = 0; // seconds on the plot's clock
    std::int64_t position = 0; // steps
    double speed = 0; // steps per second, derived from earlier points (PlotSeries::add)
    std::uint16_t controller_status = 0;

    bool busy() const;
    bool stall() const;
    bool operator==(const PlotPoint &) const = default;
};

struct PlotMark {
    double t = 0;
    QString label;
    bool operator==(const PlotMark &) const = default;
};

class PlotSeries {
public:
    static constexpr int default_capacity = 72000; // 2 h at 10 polls a second
    static constexpr int mark_capacity = 4096;
    // The speed is taken over at least this span: the reads are timed on the
    // host, whose few milliseconds of scheduling would be several percent of
    // a single 0.1 s poll.
    static constexpr double speed_span_s = 0.25;

    explicit PlotSeries(int capacity = default_capacity);

    // Appends a poll's reading and returns the stored point. The speed is
    // the position change since the newest point at least speed_span_s
    // older (the oldest point while there is none), over the time between;
    // 0 for the first point.
    const PlotPoint &add(double t, std::int64_t position, std::uint16_t controller_status);
    void add_mark(double t, const QString &label);
    // Drops every point and mark; the next point starts a new speed.
    void clear();

    int size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // Index 0 is the oldest point kept.
    const PlotPoint &at(int index) const;
    const PlotPoint &last() const { return at(count_ - 1); }
    std::vector<PlotPoint> points() const;
    const std::deque<PlotMark> &marks() const { return marks_; }
    int capacity() const { return static_cast<int>(ring_.size()); }
    // Points dropped, oldest first, since the last clear().
    std::int64_t dropped() const { return dropped_; }
    // The most memory the points and marks can take, in bytes (the ring is
    // allocated whole; a mark's label is counted at 32 characters).
    std::size_t memory_bound() const;

    // Where the points come from: the node, and the clock time (milliseconds
    // since the epoch) of the plot's time 0. Kept across clear().
    void set_node(int node) { node_ = node; }
    void set_clock_at_zero(qint64 ms) { clock_at_zero_ms_ = ms; }

    // "clock,node,time_s,position,speed,busy,stall,mark": one row per point,
    // then each mark in a row of its own with only its times and label, all
    // by time. The clock is local time to the millisecond
    // ("2026-12-16 08:01:02.345"), empty while no clock is set; the node is
    // empty while none is set.
    QString to_csv() const;

private:
    std::vector<PlotPoint> ring_;
    int head_ = 0; // index of the oldest point in ring_
    int count_ = 0;
    std::int64_t dropped_ = 0;
    std::deque<PlotMark> marks_;
    int node_ = -1;
    qint64 clock_at_zero_ms_ = 0;
};
