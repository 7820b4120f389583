/*
 * Turns command records into an editable program, checks a program against the catalogue, and
 * moves programs to and from the controller. The commands that check returns are what write sends,
 * and store is a separate call after it. Most exchanges are lambdas given to OperationRun::run,
 * which returns the NodeOutcome; auto_run asks the driver directly and throws instead. Both write
 * and read begin by switching the automatic run off and have no step that switches it on again, so
 * a caller that wants it back calls set_auto_run.
 */
#include "services/operations/program_operations.h"

#include "core/errors.h"
#include "services/operations/operation_run.h"
#include "services/operations/outcome_text.h"
#include "services/request_service.h"
#include "modbus/exchange_log.h"

#include <algorithm>

OfflineProgram ProgramOperations::program_of(const std::vector<CommandRecord> &records, const OfflineConfig &catalogue)
{
    OfflineProgram program;
    for (const CommandRecord &r : records) {
        OfflineProgram::Row row;
        const QString letter = QString(QChar(r.letter));
        const SubCommand *command = find_command_by_letter(catalogue, letter);
        // A letter the catalogue does not know keeps its own text, so that the
        // check names its row instead of taking another command for it.
        row.command = command ? command->command_name : letter;
        // The number stands unless the catalogue lists that value for this command: option 2
        // becomes its listed name, or stays "2".
        row.option = QString::number(r.option);
        if (command)
            for (const OfflineOption &o : command->offline_options)
                if (o.value == r.option)
                    row.option = o.name;
        row.data = QString::number(r.value);
        // Each row gets the full record count, not its own position: with 5 records, all five rows
        // hold 5.
        row.length_when_filled = static_cast<int>(records.size());
        program.add(row);
    }
    return program;
}

QString ProgramOperations::fault_text(const OfflineProgram::BadRow &bad, int rows, const OfflineConfig &catalogue)
{
    // Rows are counted from 0 inside the program and named from 1 to the user, so bad.row 0 is
    // shown as row 1.
    const QString row = QString::number(bad.row + 1);
    switch (bad.fault) {
    case OfflineProgram::Fault::None:
        break;
    case OfflineProgram::Fault::TooManyRows:
        return tr("程序有 %1 行, 控制器最多只能存储 %2 条命令。").arg(rows).arg(OfflineProgram::capacity(catalogue));
    case OfflineProgram::Fault::Command:
        return tr("第{row}行的命令或选项无法写入控制器").replace(QStringLiteral("{row}"), row);
    case OfflineProgram::Fault::Value:
        return tr("第{row}行输入值超出范围").replace(QStringLiteral("{row}"), row);
    }
    return {};
}

// Fills either the refusal or the commands. With a bad row the command list stays empty, so the
// valid part of a refused program is not handed on.
ProgramOperations::Checked ProgramOperations::check(const OfflineProgram &program, const OfflineConfig &catalogue)
{
    OfflineProgram::Checked checked = program.to_program(catalogue);
    Checked out;
    if (checked.bad_row)
        out.refusal = fault_text(*checked.bad_row, program.size(), catalogue);
    else
        out.commands = std::move(checked.commands);
    return out;
}

NodeOutcome ProgramOperations::write(int node, const std::vector<OfflineCmd> &commands,
                                     const std::function<void(int rows_done)> &progress,
                                     const std::function<bool()> &stop)
{
    const int rows = static_cast<int>(commands.size());
    // Lives outside the lambda because a stop leaves the lambda by a plain return, and the outcome
    // is completed after the run. 0 means not stopped, so rows count from 1 here: a stop before
    // the third row gives 3, with two rows sent.
    int stopped_at = 0; // the first row not sent when stopped
    NodeOutcome o = OperationRun::run(service_, Operation::ProgramWrite, node, [&](XQT518NW &d) {
        // The switch and the count go before the rows; the rows are what
        // the outcome counts.
        ExchangeLog::plan(rows);
        ExchangeLog::step({}, StepRole::Prepares);
        d.offline_auto_run(node, 0);
        // Row 0 is told only once the controller took the switch: until
        // then its automatic run is as it was.
        const ExchangeLog *log = ExchangeLog::current();
        if (progress && log && log->steps().back().acknowledged())
            progress(0);
        ExchangeLog::step({}, StepRole::Prepares);
        d.write_offline_cmd_num(node, rows);
        for (int r = 0; r < rows; ++r) {
            if (stop && stop()) {
                stopped_at = r + 1;
                return;
            }
            ExchangeLog::step(tr("第 %1 行").arg(r + 1));
            d.write_offline_cmd_to_buffer(node, commands[std::size_t(r)]);
            if (progress)
                progress(r + 1);
        }
    });
    // A failure the run already recorded is kept; the interruption is entered only when there is
    // none.
    if (stopped_at && !o.failure) {
        OutcomeFailure f;
        f.kind = FailureKind::Interrupted;
        f.step = stopped_at;
        f.address = value(Xqt518Nw_Address::OFFLINE_CMD);
        f.message = OutcomeText::reason(f);
        o.failure = f;
    }
    return o;
}

ProgramOperations::Read ProgramOperations::read(int node)
{
    Read out;
    out.outcome = OperationRun::run(service_, Operation::ProgramRead, node, [&](XQT518NW &d) {
        d.offline_auto_run(node, 0);
        // Whether the switch-off was taken, from its own write: the pointer
        // writes of the rows that follow are acknowledged on their own.
        if (const ExchangeLog *log = ExchangeLog::current(); log && !log->steps().empty())
            out.autorun_switched_off = log->steps().front().acknowledged();
        const int count = d.get_offline_cmd_num(node);
        // Records are added to out one at a time, so those read before a failing row stay in the
        // result.
        for (int i = 0; i < count; ++i) {
            const OfflineCmd cmd = d.get_offline_cmd(node, i);
            // A record holds one byte for the command: its first character cut to 8 bits, or 0
            // when the command is empty.
            out.records.push_back({std::uint8_t(cmd.cmd.isEmpty() ? 0 : cmd.cmd[0].unicode()), std::uint8_t(cmd.option),
                                   std::uint16_t(cmd.value)});
        }
    });
    return out;
}

NodeOutcome ProgramOperations::trial_run(int node, int pointer, std::optional<std::uint32_t> stops_seen)
{
    // The fence must outlive the run, so it is a local made before it. A caller that passes
    // stops_seen has stops asked since that count noticed; without it the count is taken only now,
    // and earlier stops do not matter.
    const UrgentLane::Fence fence(service_.urgent_lane(), node, stops_seen.value_or(service_.stops_asked(node)));
    return OperationRun::run(service_, Operation::ProgramTrialRun, node,
                             [&](XQT518NW &d) { d.run_current_command(node, pointer); });
}

NodeOutcome ProgramOperations::store(int node)
{
    return OperationRun::run(service_, Operation::ProgramEeprom, node, [&](XQT518NW &d) { d.write_offline_cmd_to_flash(node); });
}

bool ProgramOperations::auto_run(int node)
{
    // One register is two bytes, high byte first: 0x00 0x01 gives 1, and any nonzero value means
    // on. A missing or shorter reply throws, so it cannot be mistaken for off.
    const std::optional<QByteArray> data = service_.driver()->read_data(node, Xqt518Nw_Address::OFFLINE_AUTO_RUN, 1);
    if (!data || data->size() < 2)
        throw NoReplyError(tr("站点 %1 未应答离线自动运行状态的读取").arg(node).toStdString());
    return ((std::uint8_t(data->at(0)) << 8) | std::uint8_t(data->at(1))) != 0;
}

NodeOutcome ProgramOperations::set_auto_run(int node, bool on, bool save)
{
    return OperationRun::run(service_, Operation::ProgramAutoRun, node, [&](XQT518NW &d) {
        if (save)
            d.offline_auto_run_and_save(node, on ? 1 : 0);
        else
            d.offline_auto_run(node, on ? 1 : 0);
    });
}
