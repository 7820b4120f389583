/*
 * Splits a stream of plot points into moves and sums each one up. start_sent() only notes the
 * start; feed() opens the move, updates its totals and returns the summary at the first point that
 * is not busy. Points must come in time order, since the previous one supplies the start position
 * and the last stall state.
 */
#include "model/move_summary.h"

#include <cmath>

std::optional<std::int64_t> MoveSummary::error() const
{
    if (!target)
        return std::nullopt;
    return reached - *target;
}

void MoveTracker::start_sent(double t, std::optional<std::int64_t> absolute, std::optional<std::int64_t> relative)
{
    pending_ = PendingStart{t, absolute, relative};
}

void MoveTracker::reset()
{
    pending_.reset();
    previous_.reset();
    moving_ = false;
    current_ = {};
}

std::optional<MoveSummary> MoveTracker::feed(const PlotPoint &point)
{
    std::optional<MoveSummary> ended;
    if (!moving_ && (point.busy() || (pending_ && pending_->t <= point.t))) {
        // The motor stood at the previous point's position when the start
        // went out; without one, at the first point of the move.
        moving_ = true;
        current_ = {};
        current_.start_position = previous_ ? previous_->position : point.position;
        current_.started_at = point.t;
        // A start later than this point stays pending. One that is used sets the clock back to its
        // own time, before the point arrived.
        if (pending_ && pending_->t <= point.t) {
            current_.started_at = pending_->t;
            if (pending_->absolute)
                current_.target = pending_->absolute;
            else if (pending_->relative)
                current_.target = current_.start_position + *pending_->relative;
            pending_.reset();
        }
    }
    if (moving_) {
        // A stall seen before the move began does not count as already risen, so a flag still up
        // at the first point adds one.
        const bool was_stalled = previous_ && previous_->stall() && previous_->t >= current_.started_at;
        if (point.stall() && !was_stalled)
            ++current_.stalls;
        current_.peak_speed = std::max(current_.peak_speed, std::abs(point.speed));
        if (!point.busy()) {
            current_.reached = point.position;
            current_.duration = point.t - current_.started_at;
            moving_ = false;
            ended = current_;
        }
    }
    previous_ = point;
    return ended;
}
