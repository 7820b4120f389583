#pragma once
// The exchanges one operation made, in order, grouped into the steps the
// operation names. The client notes every exchange in the log open on the
// calling thread (an operation runs on one thread from its first frame to its
// last; a log opened inside another, a stop run between two exchanges, keeps
// its own). Without an open log nothing is noted.
//
// A step is what the user counts (a parameter, a program row, the switch
// before them): it begins where the operation says so, or, when it says
// nothing, with each write. Its role says what its reply means to the
// operation's outcome. Reads are not steps: a read an operation needs ends
// it with an error when it brings no value.
#include "modbus/exchange.h"

#include <QString>

#include <optional>
#include <vector>

enum class StepRole : std::uint8_t {
    Planned,  // a step of the operation: it counts, and its failure fails it
    Optional, // a register not every model has: left out when not answered
    Silent,   // no reply expected (the node has just left this id)
    Starts,   // the command that starts a motion or a run
    Prepares, // done before the counted steps (the automatic run switched off)
    Confirms, // answered only if an earlier step took effect (a save at a new id)
};

class ExchangeLog {
public:
    struct Step {
        QString label; // empty: named after the register of its first exchange
        StepRole role = StepRole::Planned;
        std::vector<Exchange> exchanges;
        // Every exchange answered (reads included), and at least one made.
        bool acknowledged() const;
        // The first exchange that was not answered, if any.
        const Exchange *first_failed() const;
    };

    ExchangeLog();
    ~ExchangeLog();
    ExchangeLog(const ExchangeLog &) = delete;
    ExchangeLog &operator=(const ExchangeLog &) = delete;

    // The log open on this thread, or none.
    static ExchangeLog *current();

    // What the open log is told; each does nothing without one.
    static void note(const Exchange &exchange);
    // The steps the operation means to make (so that a sequence cut short
    // still says how many there were).
    static void plan(int steps);
    // The next exchanges, up to the next step(), form one step.
    static void step(const QString &label, StepRole role = StepRole::Planned);
    // The next write alone is a step with this role.
    static void next(StepRole role);

    const std::vector<Step> &steps() const { return steps_; }
    std::optional<int> planned() const { return planned_; }

private:
    ExchangeLog *outer_;
    std::vector<Step> steps_;
    std::optional<int> planned_;
    bool grouping_ = false; // the operation names its steps
    std::optional<StepRole> next_role_;
};
