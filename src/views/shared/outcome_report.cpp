#include "views/shared/outcome_report.h"

#include "core/app_log.h"
#include "modbus/trace_sink.h"
#include "services/operations/outcome_text.h"

bool OutcomeReport::report(const NodeOutcome &outcome, const QString &success_text) const
{
    if (outcome.ok()) {
        if (!success_text.isEmpty() && sinks_.succeeded)
            sinks_.succeeded(success_text);
        return true;
    }
    const OutcomeFailure &f = *outcome.first_failure();
    // A lost serial port was told once, as the lost state; what the cut-off
    // operation left on the controller is told besides, when something of
    // it had reached the controller (half a program).
    if (f.is(ExchangeStatus::LinkLost) && sinks_.link_lost && sinks_.link_lost() && outcome.acknowledged == 0)
        return false;
    const QString message = OutcomeText::describe(outcome);
    AppLog::error((f.kind == FailureKind::Refused ? QStringLiteral("Input refused: ") : QStringLiteral("Operation failed: "))
                  + message);
    failure(message);
    return false;
}

void OutcomeReport::failure(const QString &message) const
{
    if (message.isEmpty())
        return;
    if (sinks_.log)
        sinks_.log->log_message(tr("错误: ") + message);
    if (sinks_.failed)
        sinks_.failed(message);
}
