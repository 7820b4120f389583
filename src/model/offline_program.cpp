/*
 * Keeps the rows of a program as typed and turns them into commands or file records on demand.
 * Names are looked up in the catalogue and data is parsed only at that point, so a row may be
 * invalid while it is edited. to_program() relies on check() and reports the first bad row;
 * to_records() applies its own, looser test and throws. The editing methods leave the program
 * alone when a row index is out of range.
 */
#include "model/offline_program.h"

#include "core/errors.h"
#include "model/decimal.h"

#include <QCoreApplication>

#include <algorithm>

const SubCommand *find_command_by_name(const OfflineConfig &catalogue, const QString &command_name)
{
    for (const SubCommand &c : catalogue.subcommands)
        if (c.command_name == command_name)
            return &c;
    return nullptr;
}

const SubCommand *find_command_by_letter(const OfflineConfig &catalogue, const QString &letter)
{
    for (const SubCommand &c : catalogue.subcommands)
        if (c.command == letter)
            return &c;
    return nullptr;
}

bool OfflineProgram::remove(int r)
{
    if (!holds(r))
        return false;
    rows_.removeAt(r);
    return true;
}

bool OfflineProgram::move(int a, int b)
{
    if (!holds(a) || !holds(b))
        return false;
    rows_.swapItemsAt(a, b);
    return true;
}

void OfflineProgram::set_command(int r, const QString &command_name)
{
    if (holds(r))
        rows_[r].command = command_name;
}

void OfflineProgram::set_option(int r, const QString &option_name)
{
    if (holds(r))
        rows_[r].option = option_name;
}

void OfflineProgram::set_data(int r, const QString &text)
{
    if (holds(r))
        rows_[r].data = text;
}

void OfflineProgram::set_length_when_filled(int r, int length)
{
    if (holds(r))
        rows_[r].length_when_filled = length;
}

// The result points into the catalogue, which must outlive its use.
const OfflineOption *OfflineProgram::option_of(const Row &row, const OfflineConfig &catalogue)
{
    const SubCommand *command = find_command_by_name(catalogue, row.command);
    return command ? get_offline_option_by_name(*command, row.option) : nullptr;
}

OfflineProgram::Fault OfflineProgram::check(const Row &row, const OfflineConfig &catalogue)
{
    const SubCommand *command = find_command_by_name(catalogue, row.command);
    // The option is null also when the command was not found, so testing it first makes the uses
    // of command below valid.
    const OfflineOption *option = command ? get_offline_option_by_name(*command, row.option) : nullptr;
    // Letter and option are one byte each of the command word; a wider one
    // would spill into its neighbour.
    if (!option || command->command.size() != 1 || command->command[0].unicode() > 0xFF || option->value < 0 ||
        option->value > 0xFF)
        return Fault::Command;
    const auto value = parse_decimal(row.data);
    // A negative maximum lifts only the option's own upper limit; the register range still
    // applies. With max -1, 60000 passes and 70000 does not, and a negative value fails even if
    // min allows it.
    if (!value || *value < option->min || (option->max >= 0 && *value > option->max) || *value < 0 || *value > 65535)
        return Fault::Value;
    return Fault::None;
}

std::optional<OfflineCmd> OfflineProgram::command_of(const Row &row, int number, const OfflineConfig &catalogue)
{
    // A row that passes has a command, an option and a parsable value, so the lookups below can be
    // dereferenced without further tests.
    if (check(row, catalogue) != Fault::None)
        return std::nullopt;
    const SubCommand *command = find_command_by_name(catalogue, row.command);
    OfflineCmd cmd;
    cmd.number = number;
    cmd.cmd = command->command;
    cmd.option = get_offline_option_by_name(*command, row.option)->value;
    cmd.value = *parse_decimal(row.data);
    return cmd;
}

// A negative count becomes 0, which makes any row one too many; 70000 becomes 65536, for positions
// 0 to 65535.
int OfflineProgram::capacity(const OfflineConfig &catalogue)
{
    // The pointer and the count are one register each.
    return std::clamp(catalogue.max_cmd_count, 0, 65536);
}

OfflineProgram::Checked OfflineProgram::to_program(const OfflineConfig &catalogue) const
{
    Checked out;
    if (size() > capacity(catalogue)) {
        // Rows count from 0, so the capacity is itself the index of the first row that does not
        // fit: 101 rows against 100 report row 100.
        out.bad_row = BadRow{capacity(catalogue), Fault::TooManyRows};
        return out;
    }
    out.commands.reserve(std::size_t(size()));
    for (int r = 0; r < size(); ++r) {
        auto cmd = command_of(rows_[r], r, catalogue);
        if (!cmd) {
            // Drops the rows already converted, so a caller never gets the front part of a program
            // that has a fault.
            out.commands.clear();
            // command_of() does not say why it refused, so check() runs again to name the fault.
            out.bad_row = BadRow{r, check(rows_[r], catalogue)};
            return out;
        }
        out.commands.push_back(std::move(*cmd));
    }
    return out;
}

std::vector<CommandRecord> OfflineProgram::to_records(const OfflineConfig &catalogue) const
{
    std::vector<CommandRecord> records;
    records.reserve(std::size_t(size()));
    for (int r = 0; r < size(); ++r) {
        const Row &row = rows_[r];
        // Messages count rows from 1, unlike BadRow, which counts from 0.
        const QString number = QString::number(r + 1);
        const SubCommand *command = find_command_by_name(catalogue, row.command);
        const OfflineOption *option = command ? get_offline_option_by_name(*command, row.option) : nullptr;
        if (!option || command->command.size() != 1 || command->command[0].unicode() > 255 || option->value < 0
            || option->value > 255)
            throw RangeError(QCoreApplication::translate("OfflineProgram", "第{row}行的命令或选项无法保存到文件")
                                 .replace(QStringLiteral("{row}"), number)
                                 .toStdString());
        const auto value = parse_decimal(row.data);
        // Only the register range is tested: with an option maximum of 100, a value of 500 is
        // recorded here although check() refuses it.
        if (!value || *value < 0 || *value > 65535)
            throw RangeError(QCoreApplication::translate("OfflineProgram", "第{row}行的数据须为 0 到 65535 的整数")
                                 .replace(QStringLiteral("{row}"), number)
                                 .toStdString());
        // The record gets the data text as typed; the parsed value serves only the range test.
        records.push_back(CommandSetFile::make_record(command->command, option->value, row.data));
    }
    return records;
}
