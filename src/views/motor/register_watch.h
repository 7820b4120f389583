#pragma once
// The watch table: registers of the map, by name or number, read at each
// status poll and shown in decimal and hex, each with an optional trace on
// the plot. A register the node answers with an exception (it has no such
// register) is marked and left out of later polls; one that gets no reply is
// marked too and read again, once, every 10 s until it answers: silence may
// pass, but three attempts at every poll would stretch the status poll and
// hold up every other task.
//
// The list lives on the GUI thread; the poll loop on the I/O worker takes a
// copy of what to read (entries_to_read) and reports exceptions at once
// (mark_failed), so such a register is read once, however fast the polls.
#include "model/watch_entry.h"

#include <QWidget>

#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

class RegisterWatch : public QWidget {
    Q_OBJECT
public:
    enum Column { NameColumn, FormatColumn, DecimalColumn, HexColumn, StateColumn, PlotColumn, ColumnCount };

    explicit RegisterWatch(QWidget *parent = nullptr);

    // Adds a register by name or number with a format ("u16", "i16", "u32",
    // "i32"; empty: the map's own). A bad entry is refused with a line under
    // the table. A register already listed is not added twice.
    bool add(const QString &register_text, const QString &format_text = {});
    void remove_row(int row);
    std::vector<WatchEntry> entries() const;
    void set_entries(const std::vector<WatchEntry> &entries);

    // Any thread: the entries the next poll reads.
    std::vector<WatchEntry> entries_to_read() const;
    // Any thread: this entry's read got an exception; it is not read again.
    void mark_failed(const WatchEntry &entry);
    // Any thread: this entry's read got no reply; it is left out of the polls
    // for the next 10 s, then read with one attempt.
    void mark_silent(const WatchEntry &entry);
    // Any thread: the entry answered; it is read at every poll again.
    void mark_answered(const WatchEntry &entry);
    // Any thread: whether the entry was silent (its reads get one attempt).
    bool was_silent(const WatchEntry &entry) const;
    static constexpr std::chrono::seconds silent_retry{10};
    // Any thread: another node is watched; every register is read again.
    void forget_failures();
    // GUI thread: the values and states shown are emptied (another node).
    void clear_values();

    // GUI thread: a poll's reply data for an entry; without data, the
    // exception code the node answered with, or none for no reply. Returns
    // the decoded value. (The poll has marked an exception already.)
    std::optional<std::int64_t> show_result(const WatchEntry &entry, const std::optional<QByteArray> &data,
                                            std::optional<std::uint8_t> exception = std::nullopt);
    // Whether the entry's trace is on the plot.
    bool plotted(const WatchEntry &entry) const;
    // The name of the entry's trace: the register's, with the format when it
    // is not the map's own (the same register may be watched as u16 and i16).
    static QString trace_name(const WatchEntry &entry);

    QTableWidget *table = nullptr;
    QLineEdit *register_edit = nullptr;
    QComboBox *format_box = nullptr;
    QPushButton *add_btn = nullptr;
    QPushButton *remove_btn = nullptr;
    QLabel *message = nullptr;

signals:
    void entries_changed();
    // The registers whose trace is on, by name, after a change.
    void plotted_changed(const QStringList &names);

private:
    int row_of(const WatchEntry &entry) const;
    void publish();
    void add_row(const WatchEntry &entry);
    void emit_plotted();

    std::vector<WatchEntry> rows_; // GUI thread, one a table row
    mutable std::mutex mutex_;
    std::vector<WatchEntry> to_read_;
    std::set<std::pair<std::uint16_t, int>> failed_; // address and format
    // Silent entries, with when they may be read again.
    std::map<std::pair<std::uint16_t, int>, std::chrono::steady_clock::time_point> silent_;
};
