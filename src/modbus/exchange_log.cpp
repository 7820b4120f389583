/*
 * Collects the writes of a running operation into steps, through a thread-local pointer to the
 * innermost open log. Constructor and destructor push and pop that pointer, so logs must close in
 * reverse order of opening, on the thread that opened them.
 */
#include "modbus/exchange_log.h"

#include <utility>

namespace {
thread_local ExchangeLog *open_log = nullptr;
}

bool ExchangeLog::Step::acknowledged() const
{
    return !exchanges.empty() && first_failed() == nullptr;
}

const Exchange *ExchangeLog::Step::first_failed() const
{
    for (const Exchange &e : exchanges)
        if (!e.answered())
            return &e;
    return nullptr;
}

ExchangeLog::ExchangeLog() : outer_(open_log)
{
    open_log = this;
}

ExchangeLog::~ExchangeLog()
{
    open_log = outer_;
}

ExchangeLog *ExchangeLog::current()
{
    return open_log;
}

void ExchangeLog::plan(int steps)
{
    if (open_log)
        open_log->planned_ = steps;
}

void ExchangeLog::step(const QString &label, StepRole role)
{
    if (!open_log)
        return;
    open_log->grouping_ = true;
    open_log->steps_.push_back(Step{label, role, {}});
}

void ExchangeLog::next(StepRole role)
{
    if (open_log)
        open_log->next_role_ = role;
}

void ExchangeLog::note(const Exchange &exchange)
{
    ExchangeLog *log = open_log;
    if (!log || !exchange.is_write())
        return;
    // The exchange empties next_role_, so a role serves one write. Without one, a write joins the
    // last step when grouping is on, else it opens its own Planned step.
    if (const auto role = std::exchange(log->next_role_, std::nullopt))
        log->steps_.push_back(Step{{}, *role, {}});
    else if (!log->grouping_ || log->steps_.empty())
        log->steps_.push_back(Step{{}, StepRole::Planned, {}});
    log->steps_.back().exchanges.push_back(exchange);
}
