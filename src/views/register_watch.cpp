/*
 * Keeps a list of registers to watch and shows the latest value of each in a table. rows_ and the
 * table hold the same entries in the same order and change together. publish() copies rows_ to
 * to_read_ under mutex_, entries_to_read() returns that copy without the failed entries, and
 * show_result() brings each answer back to its row. An entry that fails is left out of further
 * reads until it is added again.
 */
#include "views/register_watch.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// An entry is identified by address and format together, so one register can be watched as U16 and
// as I16 in two rows, but not twice in the same format.
std::pair<std::uint16_t, int> key_of(const WatchEntry &e) { return {e.address, static_cast<int>(e.format)}; }
} // namespace

RegisterWatch::RegisterWatch(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto *bar = new QHBoxLayout;
    register_edit = new QLineEdit;
    register_edit->setPlaceholderText(tr("寄存器名称或地址"));
    format_box = new QComboBox;
    // The item data, not the label, is handed to add(); this entry leaves the choice of format to
    // map_format().
    format_box->addItem(tr("自动"), QString());
    for (WatchFormat f : {WatchFormat::U16, WatchFormat::I16, WatchFormat::U32, WatchFormat::I32})
        format_box->addItem(format_name(f), format_name(f));
    add_btn = new QPushButton(tr("添加"));
    remove_btn = new QPushButton(tr("移除"));
    bar->addWidget(register_edit, 1);
    bar->addWidget(format_box);
    bar->addWidget(add_btn);
    bar->addWidget(remove_btn);
    layout->addLayout(bar);

    table = new QTableWidget(0, ColumnCount);
    table->setHorizontalHeaderLabels({tr("寄存器"), tr("格式"), tr("十进制"), tr("十六进制"), tr("状态")});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->horizontalHeader()->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    table->verticalHeader()->setVisible(false);
    layout->addWidget(table, 1);
    message = new QLabel;
    layout->addWidget(message);

    connect(add_btn, &QPushButton::clicked, this,
            [this] { add(register_edit->text(), format_box->currentData().toString()); });
    connect(register_edit, &QLineEdit::returnPressed, add_btn, &QPushButton::click);
    connect(remove_btn, &QPushButton::clicked, this, [this] {
        if (table->currentRow() >= 0)
            remove_row(table->currentRow());
    });
}

bool RegisterWatch::add(const QString &register_text, const QString &format_text)
{
    const auto address = parse_register(register_text);
    // All checks come before the first change, so a false return leaves the list and the table as
    // they were and only sets the message.
    if (!address) {
        message->setText(tr("未知寄存器：%1").arg(register_text.trimmed()));
        return false;
    }
    const auto format = format_text.isEmpty() ? std::optional(map_format(*address)) : format_by_name(format_text);
    if (!format) {
        message->setText(tr("未知格式：%1").arg(format_text));
        return false;
    }
    const WatchEntry entry{*address, *format};
    if (row_of(entry) >= 0) {
        message->setText(tr("已在监视列表中：%1").arg(entry.name()));
        return false;
    }
    message->clear();
    rows_.push_back(entry);
    const int row = table->rowCount();
    table->insertRow(row);
    table->setItem(row, NameColumn, new QTableWidgetItem(entry.name()));
    table->setItem(row, FormatColumn, new QTableWidgetItem(format_name(entry.format)));
    // show_result() dereferences these items, and a cell without one returns null, so they are
    // created empty here.
    for (int column : {DecimalColumn, HexColumn, StateColumn})
        table->setItem(row, column, new QTableWidgetItem);
    {
        // Added again after a removal: read it again.
        std::lock_guard lock(mutex_);
        failed_.erase(key_of(entry));
    }
    // Called after the block above has released mutex_, because publish() locks it too.
    publish();
    return true;
}

void RegisterWatch::remove_row(int row)
{
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return;
    // Erased at the same index in both, so that a row number keeps meaning the same entry. A
    // failure mark may remain; add() clears it.
    rows_.erase(rows_.begin() + row);
    table->removeRow(row);
    publish();
}

std::vector<WatchEntry> RegisterWatch::entries() const { return rows_; }

void RegisterWatch::set_entries(const std::vector<WatchEntry> &entries)
{
    // rows_ is emptied first, or add() would refuse entries that were already listed. Duplicates
    // in the input are dropped there.
    rows_.clear();
    table->setRowCount(0);
    for (const WatchEntry &e : entries)
        add(QString::number(e.address), format_name(e.format));
}

std::vector<WatchEntry> RegisterWatch::entries_to_read() const
{
    // The result is a copy, so the caller can do its slow reads without holding the lock.
    std::lock_guard lock(mutex_);
    std::vector<WatchEntry> out;
    for (const WatchEntry &e : to_read_)
        if (!failed_.count(key_of(e)))
            out.push_back(e);
    return out;
}

void RegisterWatch::mark_failed(const WatchEntry &entry)
{
    std::lock_guard lock(mutex_);
    failed_.insert(key_of(entry));
}

void RegisterWatch::show_result(const WatchEntry &entry, const std::optional<QByteArray> &data)
{
    const int row = row_of(entry);
    if (row < 0)
        return; // removed meanwhile
    // Missing data and data that decode() rejects are treated alike: the numbers are blanked and
    // the entry is not read again.
    const std::optional<std::int64_t> value = data ? entry.decode(*data) : std::nullopt;
    if (!value) {
        mark_failed(entry);
        table->item(row, DecimalColumn)->setText({});
        table->item(row, HexColumn)->setText({});
        table->item(row, StateColumn)->setText(tr("读取失败，已停止读取"));
        table->item(row, StateColumn)->setForeground(Qt::red);
        return;
    }
    table->item(row, DecimalColumn)->setText(QString::number(*value));
    table->item(row, HexColumn)->setText(entry.hex(*value));
    table->item(row, StateColumn)->setText(tr("正常"));
    table->item(row, StateColumn)->setForeground(palette().text());
}

int RegisterWatch::row_of(const WatchEntry &entry) const
{
    const auto it = std::find_if(rows_.begin(), rows_.end(),
                                 [&](const WatchEntry &e) { return key_of(e) == key_of(entry); });
    return it == rows_.end() ? -1 : static_cast<int>(it - rows_.begin());
}

void RegisterWatch::publish()
{
    {
        std::lock_guard lock(mutex_);
        to_read_ = rows_;
    }
    // Emitted after the lock is released, so a directly connected slot can call entries_to_read().
    emit entries_changed();
}
