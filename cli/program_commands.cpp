// program get / put / run / show: the offline program and command set files.
#include "commands.h"

#include "outcome_json.h"

#include "core/errors.h"
#include "model/command_set_file.h"
#include "device/offline_config.h"
#include "device/register_names.h"
#include "services/operations/outcome_text.h"
#include "services/operations/program_operations.h"

#include <QJsonArray>

#include <algorithm>
#include <optional>

namespace {

// The command catalogue, for the names of a program's rows, or none (said
// once) when it cannot be loaded.
std::optional<OfflineConfig> catalogue_for_names(Session &s)
{
    try {
        return load_offline_config();
    } catch (const CatalogueError &e) {
        s.out.notice(QStringLiteral("the command catalogue cannot be loaded, so rows are shown without names: %1")
                         .arg(QString::fromStdString(e.what())));
        return std::nullopt;
    }
}

// The catalogue's names of a record's command and option, or none.
std::pair<std::optional<QString>, std::optional<QString>> names_of(const CommandRecord &r, const OfflineConfig &catalogue)
{
    const SubCommand *command = find_command_by_letter(catalogue, QString(QChar(r.letter)));
    if (!command)
        return {};
    const OfflineOption *option = get_option_by_subindex(*command, r.option);
    return {command->command_name, option ? std::optional(option->name) : std::nullopt};
}

QJsonArray rows_of(const std::vector<CommandRecord> &records, const std::optional<OfflineConfig> &catalogue = {})
{
    QJsonArray rows;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const CommandRecord &r = records[i];
        QJsonObject row{{"row", static_cast<int>(i)}, {"command", QString(QChar(r.letter))}, {"option", r.option}, {"value", r.value}};
        if (catalogue) {
            const auto [command, option] = names_of(r, *catalogue);
            row["command_name"] = command ? QJsonValue(*command) : QJsonValue();
            row["option_name"] = option ? QJsonValue(*option) : QJsonValue();
        }
        rows.append(row);
    }
    return rows;
}

// The program as text, a row a line with the catalogue's names:
//   ROW  COMMAND           OPTION             VALUE
//   0    A Move absolute   2 Set speed        1000
void print_program(Session &s, const std::vector<CommandRecord> &records, const std::optional<OfflineConfig> &catalogue)
{
    static const QString unknown = QStringLiteral("(not in the catalogue)");
    QList<QStringList> table{{"ROW", "COMMAND", "OPTION", "VALUE"}};
    for (std::size_t i = 0; i < records.size(); ++i) {
        const CommandRecord &r = records[i];
        QString command = QString(QChar(r.letter));
        QString option = QString::number(r.option);
        if (catalogue) {
            const auto [command_name, option_name] = names_of(r, *catalogue);
            command += u' ' + command_name.value_or(unknown);
            if (command_name)
                option += u' ' + option_name.value_or(unknown);
        }
        table << QStringList{QString::number(i), command, option, QString::number(r.value)};
    }
    s.out.table(table);
}

// "OFFLINE_AUTO_RUN refused: exception 04 (...)": where and why a step failed.
QString step_failure(const NodeOutcome &outcome)
{
    const OutcomeFailure &f = *outcome.first_failure();
    const QString why = OutcomeText::reason(f);
    const bool at_register = f.address && f.kind == FailureKind::Exchange && !f.is(ExchangeStatus::LinkLost);
    return at_register ? register_name(*f.address) + u' ' + why : why;
}

// program get: the automatic run off, the program read, the file saved (or
// the program printed), the automatic run on again when asked. The node's
// line and result say what each of these did: the switch-off and its
// restore count only when the controller acknowledged them, and the result
// is ok only when everything asked was done.
void get(Session &s, int node, const QString &path)
{
    const bool to_output = path == QLatin1String("-");
    if (!to_output)
        check_output_path(path);
    const std::optional<OfflineConfig> catalogue = catalogue_for_names(s);
    s.open();
    ProgramOperations program(s.service);
    const ProgramOperations::Read read = program.read(node);
    QJsonObject result = outcome_object(read.outcome);
    result["file"] = to_output ? QJsonValue() : QJsonValue(path);
    result["autorun_switched_off"] = read.autorun_switched_off;
    QStringList said;
    // When the switch-off was not taken, the read's failure is the switch-off's.
    said << (read.autorun_switched_off ? QStringLiteral("automatic run switched off for the read")
                                       : QStringLiteral("automatic run not switched off (%1)").arg(step_failure(read.outcome)));
    int code = exit_done;
    std::optional<QJsonObject> error; // a failure after a read that went through
    const int rows = static_cast<int>(read.records.size());
    if (read.outcome.ok()) {
        result["rows"] = rows_of(read.records, catalogue);
        if (to_output) {
            print_program(s, read.records, catalogue);
            said << QStringLiteral("%1 commands read").arg(rows);
        } else {
            try {
                CommandSetFile::save(path, read.records);
                said << QStringLiteral("%1 commands written to %2").arg(rows).arg(path);
            } catch (const std::exception &e) {
                said << QStringLiteral("%1 commands read, not saved: %2 (the file is as it was)")
                            .arg(rows)
                            .arg(QString::fromStdString(e.what()));
                error = not_saved_error(QStringLiteral("node %1: %2").arg(node).arg(said.last()));
                code = exit_controller;
            }
        }
    } else {
        if (read.autorun_switched_off)
            said << QStringLiteral("the read failed: %1").arg(step_failure(read.outcome));
        said << (to_output ? QStringLiteral("nothing printed") : QStringLiteral("nothing written to %1").arg(path));
        code = outcome_exit_code(read.outcome);
    }
    // Switched on again when asked, whatever became of the read and the
    // file, without the save at power-down: the stored setting is not touched.
    if (s.cl.is_set("restore-autorun")) {
        const NodeOutcome restored = program.set_auto_run(node, true, false);
        result["autorun_restored"] = restored.ok();
        if (restored.ok()) {
            said << QStringLiteral("automatic run on again (not stored)");
        } else {
            said << QStringLiteral("automatic run not switched on again (%1)").arg(step_failure(restored));
            if (!error)
                error = outcome_object(restored).value(QStringLiteral("error")).toObject();
            code = std::max(code, outcome_exit_code(restored));
        }
    }
    if (error && read.outcome.ok()) {
        result["ok"] = false;
        result["error"] = *error;
    }
    const QString text = QStringLiteral("node %1: %2").arg(node).arg(said.join(QStringLiteral("; ")));
    // The error's message is the node's line: the read's own description
    // would count the pointer writes of the rows as steps of a switch-off.
    if (result.contains(QStringLiteral("error"))) {
        QJsonObject e = result.value(QStringLiteral("error")).toObject();
        e["message"] = text;
        result["error"] = e;
    }
    s.out.add_result(result);
    // A failure is an error line with --quiet; the program on standard
    // output keeps the node's line off it.
    if (code != exit_done && (s.out.quiet() || to_output))
        Output::message(text);
    else if (to_output)
        s.out.notice(text);
    else
        s.out.line(text);
    s.fail(code, {});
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

// program show: a command set file as text, row by row with the
// catalogue's names, read as put reads it. No port, no node: nothing is sent.
void show(Session &s, const QString &path)
{
    CommandSetReader::Contents contents;
    std::uint32_t announced = 0;
    try {
        CommandSetReader reader = CommandSetReader::open(path);
        announced = reader.count();
        contents = reader.read_complete();
    } catch (const FileFormatError &) {
        throw;
    } catch (const std::exception &e) {
        throw CliError(exit_usage, e.what());
    }
    const std::optional<OfflineConfig> catalogue = catalogue_for_names(s);
    print_program(s, contents.records, catalogue);
    s.out.set_field(QStringLiteral("file"), path);
    s.out.set_field(QStringLiteral("rows"), rows_of(contents.records, catalogue));
    if (contents.truncated) {
        s.fail(exit_usage, QStringLiteral("%1 is cut short: %2 of %3 records complete")
                               .arg(path)
                               .arg(contents.records.size())
                               .arg(announced));
        return;
    }
    // What put would say of it, before anything is sent.
    if (catalogue) {
        const ProgramOperations::Checked checked =
            ProgramOperations::check(ProgramOperations::program_of(contents.records, *catalogue), *catalogue);
        if (!checked.refusal.isEmpty()) {
            s.out.set_field(QStringLiteral("refusal"), checked.refusal);
            s.out.notice(QStringLiteral("program put would refuse %1: %2").arg(path, checked.refusal));
        }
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
    const QStringList args = s.cl.arguments();
    const QString what = args.value(0);
    if ((s.cl.is_set("save") || s.cl.is_set("autorun") || s.cl.is_set("dry-run")) && what != QLatin1String("put"))
        usage(QStringLiteral("--save, --autorun and --dry-run go with program put"));
    if (s.cl.is_set("restore-autorun") && what != QLatin1String("get"))
        usage(QStringLiteral("--restore-autorun goes with program get"));
    if (what == QLatin1String("show") && args.size() == 2) {
        show(s, args[1]);
        co_return;
    }
    const int node = s.node();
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
        usage(QStringLiteral("usage: zorvctl program get FILE.cmds|- [--restore-autorun] | put FILE.cmds [--save] [--autorun on|off] "
                             "[--dry-run] | run ROW | show FILE.cmds"));
    }
    co_return;
}
