#pragma once
// The summary of one move, made from the plot's points: a move begins at the
// start sent to the controller (or, without one, at the first busy point) and
// ends at the first point whose busy flag has fallen.
#include "model/plot_series.h"

#include <cstdint>
#include <optional>

struct MoveSummary {
    std::optional<std::int64_t> target; // none for a run without a target
    std::int64_t start_position = 0;
    std::int64_t reached = 0;
    double started_at = 0;
    double duration = 0; // seconds
    double peak_speed = 0; // largest speed magnitude seen, steps per second
    int stalls = 0; // stall flag rises during the move (a move ended by a stall counts it)

    // reached - target; none without a target.
    std::optional<std::int64_t> error() const;
    bool target_reached() const { return target && *target == reached; }
};

class MoveTracker {
public:
    // A start was sent at time t. absolute: the target position; relative:
    // the steps from where the motor stands. Neither: a run (velocity modes).
    void start_sent(double t, std::optional<std::int64_t> absolute, std::optional<std::int64_t> relative);
    // Takes the next point; returns the summary when it ends a move.
    std::optional<MoveSummary> feed(const PlotPoint &point);
    // Forgets the move in progress (the plot was cleared, the node changed).
    void reset();
    bool in_move() const { return moving_; }

private:
    struct PendingStart {
        double t = 0;
        std::optional<std::int64_t> absolute;
        std::optional<std::int64_t> relative;
    };
    std::optional<PendingStart> pending_;
    std::optional<PlotPoint> previous_;
    bool moving_ = false;
    MoveSummary current_;
};
