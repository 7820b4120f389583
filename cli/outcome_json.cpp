/*
 * Turns a node's outcome, or an exception that ended a run, into the JSON a script reads, and an
 * outcome into an exit code. Both kinds of failure pass through error_object, so their errors
 * carry the same five keys. The functions share no state and need no order of calls.
 */
#include "outcome_json.h"

#include "cli_error.h"
#include "core/errors.h"
#include "device/register_names.h"
#include "services/operations/operation_run.h"
#include "services/operations/outcome_text.h"

#include <QJsonArray>

QJsonObject outcome_object(const NodeOutcome &o)
{
    QJsonObject result{{"node", o.node},
                       {"operation", operation_name(o.operation)},
                       {"ok", o.ok()},
                       {"written", o.acknowledged},
                       {"of", o.planned}};
    if (const OutcomeFailure *f = o.first_failure())
        result["error"] = error_object(*f, OutcomeText::describe(o));
    if (o.started)
        result["started"] = true;
    if (o.answers_at)
        result["answers_at"] = *o.answers_at;
    if (!o.skipped.isEmpty())
        result["skipped"] = QJsonArray::fromStringList(o.skipped);
    // Tests whether a value is held, not whether it is true, so a false one is still written, with
    // its differences.
    if (o.verified) {
        result["verified"] = *o.verified;
        result["differences"] = QJsonArray::fromStringList(o.differences);
    }
    return result;
}

QJsonObject error_object(const OutcomeFailure &f, const QString &message)
{
    // Stays null without an address; a register that has no name is given by its number.
    QJsonValue reg;
    if (f.address) {
        const QString name = register_name(*f.address);
        reg = name.isEmpty() ? QJsonValue(static_cast<int>(*f.address)) : QJsonValue(name);
    }
    return QJsonObject{
        {"kind", failure_kind_name(f)},
        {"step", f.step > 0 ? QJsonValue(f.step) : QJsonValue()},
        {"register", reg},
        {"exception", f.is(ExchangeStatus::Exception) ? QJsonValue(f.exception_code) : QJsonValue()},
        {"message", message},
    };
}

QJsonObject not_saved_error(const QString &message)
{
    QJsonObject error = error_object(OutcomeFailure{}, message);
    error["kind"] = QStringLiteral("not_saved");
    return error;
}

QJsonObject failed_result(int node, std::exception_ptr failure)
{
    OutcomeFailure f = OperationRun::failure_of(failure);
    // Rethrown only to learn the type: two types set the kind here, others keep what failure_of
    // gave. The pointer must hold an exception, as rethrowing a null one is undefined.
    try {
        std::rethrow_exception(failure);
    } catch (const CliError &e) {
        f.kind = e.code() == exit_port ? FailureKind::NotConnected
                 : e.code() == exit_usage ? FailureKind::Refused
                                          : FailureKind::Other;
    } catch (const FileFormatError &) {
        f.kind = FailureKind::Refused;
    } catch (...) {
    }
    return QJsonObject{{"node", node}, {"ok", false}, {"error", error_object(f, f.message)}};
}

int outcome_exit_code(const NodeOutcome &o)
{
    if (o.ok())
        return exit_done;
    // Relies on an outcome that is not ok holding a failure.
    const OutcomeFailure &f = *o.first_failure();
    switch (f.kind) {
    case FailureKind::Refused:
        return exit_usage;
    case FailureKind::NotConnected:
        return exit_port;
    case FailureKind::Exchange:
        // A lost link counts as a port failure; an exception reply, for one, gives
        // exit_controller.
        return f.is(ExchangeStatus::LinkLost) ? exit_port : exit_controller;
    default:
        return exit_controller;
    }
}
