#include "outcome_json.h"

#include "cli_error.h"
#include "model/register_names.h"
#include "services/operations/outcome_text.h"

#include <QJsonArray>

QJsonObject outcome_object(const NodeOutcome &o)
{
    QJsonObject result{{"node", o.node},
                       {"operation", operation_name(o.operation)},
                       {"ok", o.ok()},
                       {"written", o.acknowledged},
                       {"of", o.planned}};
    if (o.failure) {
        const OutcomeFailure &f = *o.failure;
        QJsonValue reg;
        if (f.address) {
            const QString name = register_name(*f.address);
            reg = name.isEmpty() ? QJsonValue(static_cast<int>(*f.address)) : QJsonValue(name);
        }
        result["error"] = QJsonObject{
            {"kind", failure_kind_name(f.kind)},
            {"step", f.step > 0 ? QJsonValue(f.step) : QJsonValue()},
            {"register", reg},
            {"exception", f.kind == FailureKind::Exception ? QJsonValue(f.exception_code) : QJsonValue()},
            {"message", OutcomeText::describe(o)},
        };
    }
    if (!o.skipped.isEmpty())
        result["skipped"] = QJsonArray::fromStringList(o.skipped);
    if (o.verified) {
        result["verified"] = *o.verified;
        result["differences"] = QJsonArray::fromStringList(o.differences);
    }
    return result;
}

int outcome_exit_code(const NodeOutcome &o)
{
    if (o.ok())
        return exit_done;
    switch (o.failure->kind) {
    case FailureKind::Refused:
        return exit_usage;
    case FailureKind::LinkLost:
    case FailureKind::NotConnected:
        return exit_port;
    default:
        return exit_controller;
    }
}
