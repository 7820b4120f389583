// program get / put / run: the offline program and command set files.
#include "commands.h"

#include "outcome_json.h"

#include "core/errors.h"
#include "model/command_set_file.h"
#include "model/offline_config.h"
#include "services/operations/outcome_text.h"
#include "services/operations/program_operations.h"

#include <QJsonArray>

namespace {

QJsonObject row_object(int row, const CommandRecord &r)
{
    return QJsonObject{{"row", row}, {"command", QString(QChar(r.letter))}, {"option", r.option}, {"value", r.value}};
}

QJsonArray rows_of(const std::vector<CommandRecord> &records)
{
    QJsonArray rows;
    for (std::size_t i = 0; i < records.size(); ++i)
        rows.append(row_object(static_cast<int>(i), records[i]));
    return rows;
}

void get(Session &s, int node, const QString &path)
{
    check_output_path(path);
    s.open();
    // The window's order: the automatic run off (a write: the program must
    // not run while it is read), the count, each command.
    ProgramOperations program(s.service);
    const ProgramOperations::Read read = program.read(node);
    QJsonObject result = outcome_object(read.outcome);
    result["file"] = path;
    result["autorun_switched_off"] = read.outcome.acknowledged > 0 || read.outcome.ok();
    QString text = QStringLiteral("node %1: automatic run switched off for the read").arg(node);
    if (read.outcome.ok()) {
        CommandSetFile::save(path, read.records);
        result["rows"] = rows_of(read.records);
        text += QStringLiteral("; %1 commands written to %2").arg(read.records.size()).arg(path);
    }
    // Switched on again when asked, whether the read went through or not,
    // without the save at power-down: the stored setting is not touched.
    std::optional<NodeOutcome> restore_failed;
    if (s.cl.is_set("restore-autorun")) {
        const NodeOutcome restored = program.set_auto_run(node, true, false);
        result["autorun_restored"] = restored.ok();
        if (restored.ok())
            text += QStringLiteral("; automatic run on again (not stored)");
        else
            restore_failed = restored;
    }
    s.out.add_result(result);
    s.out.line(text);
    if (!read.outcome.ok())
        s.fail(outcome_exit_code(read.outcome), OutcomeText::describe(read.outcome));
    if (restore_failed)
        s.fail(outcome_exit_code(*restore_failed), OutcomeText::describe(*restore_failed));
}

// The records of a command set file, whole: a file cut short is refused
// rather than sent with the missing bytes taken for zeros.
std::vector<CommandRecord> read_file(const QString &path)
{
    try {
        CommandSetReader reader = CommandSetReader::open(path);
        const std::uint32_t announced = reader.count();
        CommandSetReader::Contents contents = reader.read_complete();
        if (contents.truncated)
            usage(QStringLiteral("%1 is cut short: %2 of %3 records complete; nothing sent")
                      .arg(path)
                      .arg(contents.records.size())
                      .arg(announced));
        return std::move(contents.records);
    } catch (const CliError &) {
        throw;
    } catch (const FileFormatError &) {
        throw;
    } catch (const std::exception &e) {
        throw CliError(exit_usage, e.what());
    }
}

void put(Session &s, int node, const QString &path)
{
    std::optional<bool> autorun;
    if (s.cl.is_set("autorun")) {
        const QString v = s.cl.value("autorun").toLower();
        if (v != QLatin1String("on") && v != QLatin1String("off"))
            usage(QStringLiteral("--autorun takes on or off"));
        autorun = v == QLatin1String("on");
    }
    // The whole file is read and checked against the command catalogue
    // before anything is sent, as the window's editor checks its rows: a
    // letter or option the catalogue lacks, a value over the option's limit
    // or more rows than the controller stores refuse the whole program.
    const std::vector<CommandRecord> records = read_file(path);
    const OfflineConfig catalogue = [] {
        try {
            return load_offline_config();
        } catch (const CatalogueError &e) {
            throw CliError(exit_usage, QStringLiteral("the command catalogue cannot be loaded, so the program cannot be checked: %1; nothing sent")
                                           .arg(QString::fromStdString(e.what()))
                                           .toStdString());
        }
    }();
    const ProgramOperations::Checked checked =
        ProgramOperations::check(ProgramOperations::program_of(records, catalogue), catalogue);
    if (!checked.refusal.isEmpty())
        usage(QStringLiteral("%1: %2").arg(path, checked.refusal));

    s.open();
    ProgramOperations program(s.service);
    // Ctrl+C stops between two rows, never inside one.
    const NodeOutcome written = program.write(node, checked.commands, {}, [&s] { return s.stopping(); });
    QJsonObject fields{{"file", path}, {"rows", rows_of(records)}};
    if (!written.ok()) {
        s.report(written, {}, fields);
        return;
    }
    // The store and the automatic run follow a confirmed transfer only; each
    // is reported with what the controller acknowledged of it.
    QString text = QStringLiteral("node %1: %2 commands written").arg(node).arg(records.size());
    std::optional<NodeOutcome> failed;
    if (s.cl.is_set("save")) {
        const NodeOutcome stored = program.store(node);
        fields["store"] = outcome_object(stored);
        if (stored.ok())
            text += QStringLiteral(", stored");
        else
            failed = stored;
    }
    if (autorun && !failed) {
        const NodeOutcome run = program.set_auto_run(node, *autorun, true);
        QJsonObject o = outcome_object(run);
        o["on"] = *autorun;
        fields["autorun"] = o;
        if (run.ok())
            text += *autorun ? QStringLiteral(", automatic run on") : QStringLiteral(", automatic run off");
        else
            failed = run;
    }
    if (failed) {
        // The node's result is the step that failed (its operation names
        // it); the confirmed transfer is in "program" and in the text.
        QJsonObject result = outcome_object(*failed);
        fields["program"] = outcome_object(written);
        for (auto it = fields.begin(); it != fields.end(); ++it)
            result[it.key()] = it.value();
        s.out.add_result(result);
        s.out.line(text + QStringLiteral("; ") + OutcomeText::describe(*failed));
        s.fail(outcome_exit_code(*failed), {});
        return;
    }
    s.report(written, text, fields);
}

} // namespace

QCoro::Task<> program_command(Session &s)
{
    const int node = s.node();
    const QStringList args = s.cl.arguments();
    const QString what = args.value(0);
    if ((s.cl.is_set("save") || s.cl.is_set("autorun") || s.cl.is_set("dry-run")) && what != QLatin1String("put"))
        usage(QStringLiteral("--save, --autorun and --dry-run go with program put"));
    if (s.cl.is_set("restore-autorun") && what != QLatin1String("get"))
        usage(QStringLiteral("--restore-autorun goes with program get"));
    if (what == QLatin1String("get") && args.size() == 2) {
        get(s, node, args[1]);
    } else if (what == QLatin1String("put") && args.size() == 2) {
        put(s, node, args[1]);
    } else if (what == QLatin1String("run") && args.size() == 2) {
        const int row = static_cast<int>(CommandLine::number(args[1], QStringLiteral("ROW"), 0, 0xFFFF));
        s.open();
        s.report(ProgramOperations(s.service).trial_run(node, row), QStringLiteral("node %1: row %2 run").arg(node).arg(row),
                 QJsonObject{{"row", row}});
    } else {
        usage(QStringLiteral("usage: zorvctl program get FILE.cmds [--restore-autorun] | put FILE.cmds [--save] [--autorun on|off] [--dry-run] | run ROW"));
    }
    co_return;
}
