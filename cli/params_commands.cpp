// params get / set: the whole-parameter record as a parameter file.
#include "commands.h"

#include "core/errors.h"
#include "model/param_file.h"
#include "services/operations/operation_run.h"
#include "services/operations/param_operations.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <optional>

namespace {

QString type_text(DeviceType type)
{
    return type ? QString::number(*type) : QStringLiteral("none");
}

void get(Session &s, const QStringList &args)
{
    const int node = s.node();
    const ParamFile file = ParamOperations(s.service).read_node(node);
    if (args.size() == 2) {
        file.save(args[1]);
        s.out.set_document(QJsonObject{{"node", node}, {"file", args[1]}, {"device_type", file.device_type ? QJsonValue(*file.device_type) : QJsonValue()}});
        s.out.line(QStringLiteral("node %1: parameters written to %2").arg(node).arg(args[1]));
        return;
    }
    if (s.out.json()) {
        s.out.set_document(QJsonDocument::fromJson(file.to_json()).object());
        return;
    }
    QList<QStringList> rows{{"FIELD", "VALUE"}};
    rows << QStringList{"node", QString::number(node)} << QStringList{"name", file.name}
         << QStringList{"hardware_version", file.hardware_version} << QStringList{"software_version", file.software_version}
         << QStringList{"device_type", type_text(file.device_type)};
    for (const ParamField &f : ParamFile::fields()) {
        const auto v = file.value(QLatin1String(f.group), QLatin1String(f.name));
        if (v)
            rows << QStringList{QStringLiteral("%1.%2").arg(QLatin1String(f.group), QLatin1String(f.name)), QString::number(*v)};
    }
    s.out.table(rows);
}

void set(Session &s, const QStringList &args)
{
    ParamFile file = [&] {
        try {
            return ParamFile::load(args[1]);
        } catch (const FileFormatError &) {
            throw;
        } catch (const std::exception &e) {
            throw CliError(exit_usage, e.what());
        }
    }();
    // The whole file is checked before anything is sent.
    if (const QStringList problems = file.range_problems(); !problems.isEmpty())
        usage(QStringLiteral("%1: values outside their registers: %2; nothing sent").arg(args[1], problems.join(QStringLiteral(", "))));
    const bool verify = s.cl.is_set("verify");
    // A counter saved earlier would set a moving motor's position back: it is
    // written only when asked for.
    if (!s.cl.is_set("include-position"))
        file.motor.motor_position.reset();
    const QStringList motion_inputs = file.motion_inputs();

    // As the window's apply: every node's type is read before the first
    // write. A field a node does not have (a closed-loop field on a type-0
    // node) is left out for that node and listed; the node still gets the
    // rest of the set over its own current values.
    ParamOperations operations(s.service);
    struct Target {
        int node;
        DeviceType type;
        QStringList skipped;
        std::optional<NodeOutcome> failed; // the type could not be read
    };
    std::vector<Target> targets;
    for (const int node : s.cl.nodes) {
        Target t{node, {}, {}, {}};
        try {
            t.type = operations.device_type(node);
            t.skipped = file.fields_missing_on(t.type);
        } catch (const RangeError &) {
            throw;
        } catch (const std::exception &) {
            t.failed = OperationRun::failed(Operation::ApplyParams, node, std::current_exception());
        }
        targets.push_back(t);
    }
    for (const Target &t : targets) {
        NodeOutcome outcome;
        if (t.failed) {
            outcome = *t.failed;
        } else {
            ParamFile set = file;
            for (const QString &field : t.skipped)
                set.set_value(QStringLiteral("motor"), field, std::nullopt);
            outcome = operations.apply(t.node, t.type, set, verify);
        }
        outcome.skipped = t.skipped;
        QString text = QStringLiteral("node %1: %2 of %3 writes confirmed").arg(t.node).arg(outcome.acknowledged).arg(outcome.planned);
        if (outcome.verified.value_or(false))
            text += QStringLiteral(", verified");
        if (!t.skipped.isEmpty())
            text += QStringLiteral(", skipped %1 (not on this node)").arg(t.skipped.join(QStringLiteral(", ")));
        if (!motion_inputs.isEmpty())
            text += QStringLiteral("; not written: motion inputs (%1)").arg(motion_inputs.join(QStringLiteral(", ")));
        QJsonObject fields{{"skipped", QJsonArray::fromStringList(t.skipped)},
                           {"not_written", QJsonArray::fromStringList(motion_inputs)}};
        if (!t.failed)
            fields["device_type"] = t.type ? QJsonValue(*t.type) : QJsonValue();
        s.report(outcome, text, fields);
    }
}

} // namespace

QCoro::Task<> params_command(Session &s)
{
    const QStringList args = s.cl.arguments();
    if (args.value(0) == QLatin1String("get") && args.size() <= 2)
        get(s, args);
    else if (args.value(0) == QLatin1String("set") && args.size() == 2)
        set(s, args);
    else
        usage(QStringLiteral("usage: zorvctl params get [FILE] | set FILE [--verify] [--include-position]"));
    co_return;
}
