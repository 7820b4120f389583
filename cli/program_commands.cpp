// program get / put / run: the offline program and command set files.
#include "commands.h"

#include "core/errors.h"
#include "model/command_set_file.h"
#include "model/offline_config.h"

#include <QJsonArray>

#include <algorithm>

namespace {

QJsonObject row_object(int row, const CommandRecord &r)
{
    return QJsonObject{{"row", row}, {"command", QString(QChar(r.letter))}, {"option", r.option}, {"value", r.value}};
}

void get(Session &s, int node, const QString &path)
{
    // The window's order: the automatic run off, the count, each command.
    s.service.offline_auto_run(node, 0);
    const int count = s.service.get_offline_cmd_num(node);
    std::vector<CommandRecord> records;
    QJsonArray rows;
    for (int i = 0; i < count; ++i) {
        const OfflineCmd cmd = s.service.get_offline_cmd(node, i);
        CommandRecord r;
        r.letter = static_cast<std::uint8_t>(cmd.cmd.isEmpty() ? 0 : cmd.cmd.at(0).unicode());
        r.option = static_cast<std::uint8_t>(cmd.option);
        r.value = static_cast<std::uint16_t>(cmd.value);
        records.push_back(r);
        rows.append(row_object(i, r));
    }
    CommandSetFile::save(path, records);
    s.out.set_document(QJsonObject{{"node", node}, {"file", path}, {"rows", rows}});
    s.out.line(QStringLiteral("node %1: %2 commands written to %3").arg(node).arg(count).arg(path));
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
    // The whole file is read before anything is sent.
    std::vector<CommandRecord> records;
    try {
        records = CommandSetReader::open(path).read_all();
    } catch (const FileFormatError &) {
        throw;
    } catch (const std::exception &e) {
        throw CliError(exit_usage, e.what());
    }
    // The controller stores at most the catalogue's MaxCmdCount commands, as
    // the window checks; without a catalogue, what its counter can count.
    std::size_t capacity = 0xFFFF;
    try {
        capacity = static_cast<std::size_t>(std::max(0, load_offline_config().max_cmd_count));
    } catch (const CatalogueError &) {
    }
    if (records.size() > capacity)
        usage(QStringLiteral("%1 holds %2 commands; the controller stores at most %3")
                  .arg(path).arg(records.size()).arg(capacity));
    s.service.offline_auto_run(node, 0);
    s.service.write_offline_cmd_num(node, static_cast<std::int64_t>(records.size()));
    QJsonArray rows;
    for (std::size_t i = 0; i < records.size(); ++i) {
        OfflineCmd cmd;
        cmd.number = static_cast<std::int64_t>(i);
        cmd.cmd = QString(QChar(records[i].letter));
        cmd.option = records[i].option;
        cmd.value = records[i].value;
        s.service.write_offline_cmd_to_buffer(node, cmd);
        rows.append(row_object(static_cast<int>(i), records[i]));
    }
    QString text = QStringLiteral("node %1: %2 commands written").arg(node).arg(records.size());
    if (s.cl.is_set("save")) {
        s.service.write_offline_cmd_to_flash(node);
        text += QStringLiteral(", stored");
    }
    if (autorun) {
        s.service.offline_auto_run_and_save(node, *autorun ? 1 : 0);
        text += *autorun ? QStringLiteral(", automatic run on") : QStringLiteral(", automatic run off");
    }
    QJsonObject doc{{"node", node}, {"file", path}, {"rows", rows}, {"saved", s.cl.is_set("save")}};
    if (autorun)
        doc["autorun"] = *autorun;
    s.out.set_document(doc);
    if (s.check_writes())
        s.out.line(text);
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
        const auto row = CommandLine::number(args[1], QStringLiteral("ROW"), 0, 0xFFFF);
        s.service.run_current_command(node, row);
        s.out.set_document(QJsonObject{{"node", node}, {"row", static_cast<int>(row)}, {"run", true}});
        if (s.check_writes())
            s.out.line(QStringLiteral("node %1: row %2 run").arg(node).arg(row));
    } else {
        usage(QStringLiteral("usage: zorvctl program get FILE.cmds | put FILE.cmds [--save] [--autorun on|off] | run ROW"));
    }
    co_return;
}
