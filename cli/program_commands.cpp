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
    // The window's order: the automatic run off, the count, each command.
    const ProgramOperations::Read read = ProgramOperations(s.service).read(node);
    QJsonObject doc = outcome_object(read.outcome);
    doc["file"] = path;
    if (!read.outcome.ok()) {
        s.out.set_document(doc);
        s.fail(outcome_exit_code(read.outcome), OutcomeText::describe(read.outcome));
        return;
    }
    CommandSetFile::save(path, read.records);
    doc["rows"] = rows_of(read.records);
    s.out.set_document(doc);
    s.out.line(QStringLiteral("node %1: %2 commands written to %3").arg(node).arg(read.records.size()).arg(path));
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

    ProgramOperations program(s.service);
    const NodeOutcome written = program.write(node, checked.commands);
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
    if ((s.cl.is_set("save") || s.cl.is_set("autorun")) && what != QLatin1String("put"))
        usage(QStringLiteral("--save and --autorun go with program put"));
    if (what == QLatin1String("get") && args.size() == 2) {
        get(s, node, args[1]);
    } else if (what == QLatin1String("put") && args.size() == 2) {
        put(s, node, args[1]);
    } else if (what == QLatin1String("run") && args.size() == 2) {
        const int row = static_cast<int>(CommandLine::number(args[1], QStringLiteral("ROW"), 0, 0xFFFF));
        s.report(ProgramOperations(s.service).trial_run(node, row), QStringLiteral("node %1: row %2 run").arg(node).arg(row),
                 QJsonObject{{"row", row}});
    } else {
        usage(QStringLiteral("usage: zorvctl program get FILE.cmds | put FILE.cmds [--save] [--autorun on|off] | run ROW"));
    }
    co_return;
}
