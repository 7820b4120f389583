#pragma once
// The offline program being edited: one row per command, as the editor shows
// it, and its check against the catalogue before it goes to the controller.
#include "model/command_set_file.h"
#include "device/offline_config.h"

#include <QList>
#include <QString>

#include <optional>
#include <vector>

// The first command of that display name / letter in the catalogue, or none.
const SubCommand *find_command_by_name(const OfflineConfig &catalogue, const QString &command_name);
const SubCommand *find_command_by_letter(const OfflineConfig &catalogue, const QString &letter);

class OfflineProgram {
public:
    // A row as the editor shows it: the names in its selectors and the text
    // of its data field, which may hold anything while the user types.
    struct Row {
        QString command;
        QString option;
        QString data;
        // The program's length when the row's data was last filled in: an
        // option limited by the program's length (maximum -1) shows it as its
        // upper limit, and keeps it when rows come and go later.
        int length_when_filled = 0;

        friend bool operator==(const Row &, const Row &) = default;
    };

    // What keeps a program from the controller.
    enum class Fault {
        None,
        // More rows than the controller's buffer holds.
        TooManyRows,
        // A command or option that is not in the catalogue or does not fit its
        // byte of the command word (a letter of one character up to code 255,
        // an option 0..255).
        Command,
        // A data value that is not a whole number within the option's limits
        // (a maximum of -1 sets no limit of its own; nothing above 65535 fits).
        Value,
    };
    // The first row that keeps the program back; for too many rows, the first
    // row beyond the controller's capacity.
    struct BadRow {
        int row = 0;
        Fault fault = Fault::None;
    };
    // The commands of a program that can go, or its first bad row.
    struct Checked {
        std::vector<OfflineCmd> commands;
        std::optional<BadRow> bad_row;
    };

    int size() const { return int(rows_.size()); }
    bool empty() const { return rows_.isEmpty(); }
    const Row &row(int r) const { return rows_[r]; }
    const QList<Row> &rows() const { return rows_; }

    void add(const Row &row) { rows_.append(row); }
    // Row operations outside the program do nothing and return false.
    bool remove(int r);
    // Swaps rows a and b.
    bool move(int a, int b);
    void clear() { rows_.clear(); }
    void set_command(int r, const QString &command_name);
    void set_option(int r, const QString &option_name);
    void set_data(int r, const QString &text);
    void set_length_when_filled(int r, int length);

    // The option a row's selectors stand for, or none.
    static const OfflineOption *option_of(const Row &row, const OfflineConfig &catalogue);
    static Fault check(const Row &row, const OfflineConfig &catalogue);
    // The command that a row stands for at position number, or none when the
    // row has a fault.
    static std::optional<OfflineCmd> command_of(const Row &row, int number, const OfflineConfig &catalogue);
    // The most rows the controller holds: the catalogue's MaxCmdCount, within
    // what the buffer's pointer can address.
    static int capacity(const OfflineConfig &catalogue);

    // Every row as the command the controller stores at its position, or the
    // first reason not to send anything.
    Checked to_program(const OfflineConfig &catalogue) const;
    // Every row as a record of a command set file. Unlike the transfer, the
    // data is not held to the option's limits. Throws RangeError for the first
    // row whose command or option is not in the catalogue, or that does not fit
    // a record.
    std::vector<CommandRecord> to_records(const OfflineConfig &catalogue) const;

private:
    bool holds(int r) const { return r >= 0 && r < size(); }

    QList<Row> rows_;
};
