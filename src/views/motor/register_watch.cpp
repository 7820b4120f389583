/*
 * Keeps a list of watched registers on the GUI thread, with one table row per entry at the same
 * index, and shares it with a poll on another thread through a mutex-guarded copy. Edits come
 * through add, remove_row, set_entries or the plot check box, and publish then copies the list and
 * announces it. The poll takes entries_to_read, which leaves out failed entries and those still in
 * their silent period, and reports back through the mark functions. Results return on the GUI
 * thread to show_result, which finds the row again by address and format.
 */
#include "views/motor/register_watch.h"

#include "model/frame_decoder.h"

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
// The plot flag is left out, so switching a trace keeps the entry's failure and silence marks,
// while one address watched in two formats counts as two entries.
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
    table->setHorizontalHeaderLabels({tr("寄存器"), tr("格式"), tr("十进制"), tr("十六进制"), tr("状态"), tr("曲线")});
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
    connect(table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        const int row = item->row();
        // Texts written by show_result and clear_values also fire itemChanged; only the check box
        // column may go further.
        if (item->column() != PlotColumn || row < 0 || row >= static_cast<int>(rows_.size()))
            return;
        const bool on = item->checkState() == Qt::Checked;
        // A change of the check cell that leaves its state alone must not publish the list again.
        if (rows_[row].plotted == on)
            return;
        rows_[row].plotted = on;
        publish();
        emit_plotted();
    });
}

bool RegisterWatch::add(const QString &register_text, const QString &format_text)
{
    const auto address = parse_register(register_text);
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
    // A second row with the same key would never be updated, because row_of stops at the first
    // match.
    if (row_of(entry) >= 0) {
        message->setText(tr("已在监视列表中：%1").arg(entry.name()));
        return false;
    }
    message->clear();
    add_row(entry);
    publish();
    return true;
}

void RegisterWatch::add_row(const WatchEntry &entry)
{
    const QSignalBlocker quiet(table); // no itemChanged while the row is built
    // Record and table row are both appended, so a row number is valid as an index into rows_ and
    // the reverse.
    rows_.push_back(entry);
    const int row = table->rowCount();
    table->insertRow(row);
    table->setItem(row, NameColumn, new QTableWidgetItem(entry.name()));
    table->setItem(row, FormatColumn, new QTableWidgetItem(format_name(entry.format)));
    for (int column : {DecimalColumn, HexColumn, StateColumn})
        table->setItem(row, column, new QTableWidgetItem);
    auto *plot = new QTableWidgetItem;
    plot->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    plot->setCheckState(entry.plotted ? Qt::Checked : Qt::Unchecked);
    plot->setToolTip(tr("在曲线中显示此寄存器"));
    table->setItem(row, PlotColumn, plot);
    // Added again after a removal: read it again.
    std::lock_guard lock(mutex_);
    // Callers publish after this, so the poll does not meet the newly listed entry with its old
    // mark.
    failed_.erase(key_of(entry));
}

void RegisterWatch::remove_row(int row)
{
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return;
    // Read before the erase, after which this index belongs to the next entry or to none.
    const bool plotted = rows_[row].plotted;
    rows_.erase(rows_.begin() + row);
    table->removeRow(row);
    publish();
    if (plotted)
        emit_plotted();
}

std::vector<WatchEntry> RegisterWatch::entries() const { return rows_; }

// Replaces the whole list. When a key occurs twice, the first entry wins, along with its plot
// flag. Listeners get one change and one list of traces at the end, also when the new list is
// empty.
void RegisterWatch::set_entries(const std::vector<WatchEntry> &entries)
{
    rows_.clear();
    table->setRowCount(0);
    for (const WatchEntry &e : entries)
        if (row_of(e) < 0)
            add_row(e);
    publish();
    emit_plotted();
}

bool RegisterWatch::plotted(const WatchEntry &entry) const
{
    const int row = row_of(entry);
    return row >= 0 && rows_[row].plotted;
}

QString RegisterWatch::trace_name(const WatchEntry &entry)
{
    if (entry.format == map_format(entry.address))
        return entry.name();
    // At most one format of an address matches the map, so the others carry theirs and the traces
    // of one register stay distinct.
    return QStringLiteral("%1 (%2)").arg(entry.name(), format_name(entry.format));
}

void RegisterWatch::emit_plotted()
{
    QStringList names;
    for (const WatchEntry &e : rows_)
        if (e.plotted)
            names << trace_name(e);
    emit plotted_changed(names);
}

void RegisterWatch::forget_failures()
{
    std::lock_guard lock(mutex_);
    failed_.clear();
    silent_.clear();
}

void RegisterWatch::clear_values()
{
    for (int row = 0; row < table->rowCount(); ++row)
        for (int column : {DecimalColumn, HexColumn, StateColumn})
            table->item(row, column)->setText({});
}

std::vector<WatchEntry> RegisterWatch::entries_to_read() const
{
    std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    std::vector<WatchEntry> out;
    for (const WatchEntry &e : to_read_) {
        if (failed_.count(key_of(e)))
            continue;
        const auto silent = silent_.find(key_of(e));
        // Silence at 100 s gives a deadline of 110 s: skipped at 109 s, read from 110 s on. The
        // expired record stays in the map, so was_silent still answers true for this retry until
        // mark_answered removes it.
        if (silent != silent_.end() && silent->second > now)
            continue;
        out.push_back(e);
    }
    return out;
}

void RegisterWatch::mark_silent(const WatchEntry &entry)
{
    std::lock_guard lock(mutex_);
    // Each further silence overwrites the deadline, so the wait starts anew from now.
    silent_[key_of(entry)] = std::chrono::steady_clock::now() + silent_retry;
}

void RegisterWatch::mark_answered(const WatchEntry &entry)
{
    std::lock_guard lock(mutex_);
    silent_.erase(key_of(entry));
}

bool RegisterWatch::was_silent(const WatchEntry &entry) const
{
    std::lock_guard lock(mutex_);
    return silent_.count(key_of(entry)) != 0;
}

void RegisterWatch::mark_failed(const WatchEntry &entry)
{
    std::lock_guard lock(mutex_);
    // The mark holds until forget_failures runs or add_row lists the entry again.
    failed_.insert(key_of(entry));
}

std::optional<std::int64_t> RegisterWatch::show_result(const WatchEntry &entry, const std::optional<QByteArray> &data,
                                                       std::optional<std::uint8_t> exception)
{
    // Rows may have moved or gone since the poll took its copy, so the row is looked up by key and
    // not carried along.
    const int row = row_of(entry);
    if (row < 0)
        return std::nullopt; // removed meanwhile
    const std::optional<std::int64_t> value = data ? entry.decode(*data) : std::nullopt;
    QTableWidgetItem *state = table->item(row, StateColumn);
    if (!value) {
        table->item(row, DecimalColumn)->setText({});
        table->item(row, HexColumn)->setText({});
        if (exception) {
            // Two hex digits padded with zero: code 2 reads 02, code 11 reads 0b.
            state->setText(tr("异常应答 %1: %2，已停止读取")
                               .arg(*exception, 2, 16, QChar(u'0'))
                               .arg(FrameDecoder::exception_name(*exception)));
        } else {
            state->setText(tr("无应答, 每 10 秒再试一次"));
        }
        state->setForeground(Qt::red);
        return std::nullopt;
    }
    table->item(row, DecimalColumn)->setText(QString::number(*value));
    table->item(row, HexColumn)->setText(entry.hex(*value));
    state->setText(tr("正常"));
    state->setForeground(palette().text());
    return value;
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
        // The lock ends before the signal: a directly connected slot that calls entries_to_read
        // would otherwise lock the same non-recursive mutex twice on one thread.
        std::lock_guard lock(mutex_);
        to_read_ = rows_;
    }
    emit entries_changed();
}
