// params get / set: the whole-parameter record as a parameter file.
#include "commands.h"

#include "outcome_json.h"

#include "core/errors.h"
#include "model/param_file.h"
#include "services/operations/param_apply_job.h"
#include "services/operations/param_check.h"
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
    if (args.size() == 2)
        check_output_path(args[1]);
    s.open();
    const ParamFile file = ParamOperations(s.service).read_node(node);
    // The node's result holds the file's content, whether it went to a file
    // or not, and a save that failed; it is ok only once the file is saved.
    QJsonObject result{{"node", node}, {"ok", true}, {"file", args.size() == 2 ? QJsonValue(args[1]) : QJsonValue()},
                       {"content", QJsonDocument::fromJson(file.to_json()).object()}};
    if (args.size() == 2) {
        try {
            file.save(args[1]);
        } catch (const std::exception &e) {
            const QString message = QStringLiteral("node %1: parameters read, not saved: %2 (the file is as it was)")
                                        .arg(node)
                                        .arg(QString::fromStdString(e.what()));
            result["ok"] = false;
            result["error"] = not_saved_error(message);
            s.out.add_result(result);
            s.out.quiet() ? Output::message(message) : s.out.line(message);
            s.fail(exit_controller, {});
            return;
        }
        s.out.add_result(result);
        s.out.line(QStringLiteral("node %1: parameters written to %2").arg(node).arg(args[1]));
        return;
    }
    s.out.add_result(result);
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

// Reads the file and checks it whole before the port is opened: a file that
// cannot be read or holds a value outside its register is bad input.
std::optional<ParamFile> load_checked(Session &s, const QString &path)
{
    std::optional<ParamFile> loaded;
    try {
        loaded = ParamFile::load(path, [] { return Session::interrupted(); });
    } catch (const CancelledError &) {
        s.stopping(s.cl.nodes);
        return std::nullopt;
    } catch (const FileFormatError &) {
        throw;
    } catch (const std::exception &e) {
        throw CliError(exit_usage, e.what());
    }
    if (const QStringList problems = loaded->range_problems(); !problems.isEmpty())
        usage(QStringLiteral("%1: values outside their registers: %2; nothing sent").arg(path, problems.join(QStringLiteral(", "))));
    return loaded;
}

void set(Session &s, const QStringList &args)
{
    // The whole file is read and checked first (at most 1 MiB, in one pass);
    // Ctrl+C ends the check and the run with nothing sent.
    std::optional<ParamFile> loaded = load_checked(s, args[1]);
    if (!loaded)
        return;
    ParamFile &file = *loaded;
    const bool verify = s.cl.is_set("verify") && !s.dry_run();
    if (s.dry_run() && s.cl.is_set("verify"))
        s.skipped_check(QStringLiteral("the read-back of every node (--verify)"));
    const QStringList motion_inputs = file.motion_inputs();

    // The window's apply: every node's type is read before the first write.
    // A field a node does not have (a closed-loop field on a type-0 node) is
    // left out for that node and listed; the node still gets the rest of the
    // set over its own current values.
    s.open();
    if (s.dry_run())
        for (const int node : s.cl.nodes)
            s.skipped_check(QStringLiteral("the device type of node %1 (the file's, %2, is used)").arg(node).arg(type_text(file.device_type)));
    ParamApplyJob::Options options;
    options.include_position = s.cl.is_set("include-position");
    options.verify = verify;
    options.types_from_set = s.dry_run();
    ParamApplyJob job(&s.service, file, s.cl.nodes, options);
    ParamApplyJob::Callbacks callbacks;
    callbacks.stop_before = [&s](const QList<int> &not_done) { return s.stopping(not_done); };
    callbacks.result = [&](const ParamApplyResult &r) {
        const NodeOutcome &outcome = r.outcome;
        QString text = QStringLiteral("node %1: %2 of %3 writes confirmed").arg(r.node).arg(outcome.acknowledged).arg(outcome.planned);
        if (outcome.verified.value_or(false))
            text += QStringLiteral(", verified");
        if (!r.skipped.isEmpty())
            text += QStringLiteral(", skipped %1 (not on this node)").arg(r.skipped.join(QStringLiteral(", ")));
        if (!motion_inputs.isEmpty())
            text += QStringLiteral("; not written: motion inputs (%1)").arg(motion_inputs.join(QStringLiteral(", ")));
        QJsonObject fields{{"skipped", QJsonArray::fromStringList(r.skipped)},
                           {"not_written", QJsonArray::fromStringList(motion_inputs)}};
        if (r.typed)
            fields["device_type"] = r.device_type ? QJsonValue(*r.device_type) : QJsonValue();
        // Applied all the same, as the window does; said, since the values
        // were chosen for another model.
        if (r.typed && file.device_type && r.device_type && *file.device_type != *r.device_type) {
            fields["file_device_type"] = *file.device_type;
            text += QStringLiteral("; the file was made for device type %1, this node is type %2")
                        .arg(*file.device_type)
                        .arg(*r.device_type);
        }
        s.report(outcome, text, fields);
    };
    job.run(callbacks);
}

// Proves each node equal to the file, reading only the fields it holds and
// writing nothing.
void check(Session &s, const QStringList &args)
{
    std::optional<ParamFile> loaded = load_checked(s, args[1]);
    if (!loaded)
        return;
    ParamFile &file = *loaded;
    // A live counter is compared only when asked for.
    if (!s.cl.is_set("include-position"))
        file.motor.motor_position.reset();
    s.open();
    for (int i = 0; i < s.cl.nodes.size(); ++i) {
        if (s.stopping(s.cl.nodes.mid(i)))
            return;
        const int node = s.cl.nodes[i];
        const ParamCheck::Result r = ParamCheck(s.service).check(node, file);
        QJsonObject result = outcome_object(r.outcome);
        result.remove(QStringLiteral("written"));
        result.remove(QStringLiteral("of"));
        result["checked"] = r.outcome.acknowledged;
        result["skipped"] = QJsonArray::fromStringList(r.outcome.skipped);
        result["device_type"] = r.device_type ? QJsonValue(*r.device_type) : QJsonValue();
        QJsonArray fields;
        for (const ParamCheck::Field &f : r.differing)
            fields.append(QJsonObject{{"field", f.name},
                                      {"file", qint64(f.file)},
                                      {"controller", f.controller ? QJsonValue(qint64(*f.controller)) : QJsonValue()}});
        result["differing_fields"] = fields;
        if (r.outcome.ok() || r.outcome.first_failure()->kind == FailureKind::Differs)
            result["verified"] = r.outcome.ok();
        s.out.add_result(result);
        const QString text = ParamCheck::describe(r);
        if (!r.outcome.ok() && s.out.quiet())
            Output::message(text);
        else
            s.out.line(text);
        if (!r.outcome.ok())
            s.fail(r.outcome.first_failure()->kind == FailureKind::Differs ? exit_controller : outcome_exit_code(r.outcome), {});
    }
}

} // namespace

QCoro::Task<> params_command(Session &s)
{
    const QStringList args = s.cl.arguments();
    if (args.value(0) != QLatin1String("set") && s.cl.is_set("dry-run"))
        usage(QStringLiteral("--dry-run goes with params set (params check sends no write)"));
    if (args.value(0) != QLatin1String("set") && args.value(0) != QLatin1String("check") && s.cl.is_set("include-position"))
        usage(QStringLiteral("--include-position goes with params set and params check"));
    if (args.value(0) == QLatin1String("get") && args.size() <= 2)
        get(s, args);
    else if (args.value(0) == QLatin1String("set") && args.size() == 2)
        set(s, args);
    else if (args.value(0) == QLatin1String("check") && args.size() == 2)
        check(s, args);
    else
        usage(QStringLiteral("usage: zorvctl params get [FILE] | set FILE [--verify] [--include-position] | check FILE [--include-position]"));
    co_return;
}
