#pragma once
// The watch table: registers of the map, by name or number, read at each
// status poll and shown in decimal and hex. A register whose read fails
// (an exception reply, or no reply) is marked and left out of later polls.
//
// The list lives on the GUI thread; the poll loop on the I/O worker takes a
// copy of what to read (entries_to_read) and reports failures at once
// (mark_failed), so a failing register is read once, however fast the polls.
#include "model/watch_entry.h"

#include <QWidget>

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
    enum Column { NameColumn, FormatColumn, DecimalColumn, HexColumn, StateColumn, ColumnCount };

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
    // Any thread: this entry's read failed; it is not read again.
    void mark_failed(const WatchEntry &entry);

    // GUI thread: a poll's reply data for an entry (no value: failed).
    void show_result(const WatchEntry &entry, const std::optional<QByteArray> &data);

    QTableWidget *table = nullptr;
    QLineEdit *register_edit = nullptr;
    QComboBox *format_box = nullptr;
    QPushButton *add_btn = nullptr;
    QPushButton *remove_btn = nullptr;
    QLabel *message = nullptr;

signals:
    void entries_changed();

private:
    int row_of(const WatchEntry &entry) const;
    void publish();

    std::vector<WatchEntry> rows_; // GUI thread, one a table row
    mutable std::mutex mutex_;
    std::vector<WatchEntry> to_read_;
    std::set<std::pair<std::uint16_t, int>> failed_; // address and format
};
