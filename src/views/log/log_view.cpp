/*
 * Shows the log in rows of one fixed height and controls what enters it. Messages and frames go to
 * the recorder at once while it runs, and into pending_; a timed flush measures them, gives them
 * to the model as one batch and scrolls to the end unless paused. Saving, copying everything and
 * changing the filter or decoding flush first, so that they work on current rows. Rows are placed
 * by arithmetic on row_height_ and the scroll bars, and widths are sums of cached character
 * advances. Setters reached from both actions and code block the action's signals while they set
 * its check mark.
 */
#include "core/whole_file.h"
#include "views/log/log_view.h"

#include "views/shared/app_settings.h"

#include "views/shared/file_dialog.h"
#include "views/log/log_model.h"
#include "views/log/log_recorder.h"
#include "views/log/log_view_accessible.h"
#include "views/log/log_scroll_bar.h"
#include "views/shared/message_box.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QHelpEvent>
#include <QScrollBar>
#include <QToolTip>
#include <QStyle>

#include <algorithm>

namespace {
// QCommonStyle leaves this much beside an item's text; using the same sum keeps the decoded text
// and the width estimates in step with it.
int text_margin(const QWidget *widget)
{
    return widget->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
}

// A request's trace line: the decoded texts start to the right of it.
const QString widest_request = QStringLiteral("00:00:00.000 >>> 01 03 20 28 00 01 0F C2");
const QColor decoded_color(0x15, 0x65, 0xC0);
// What is typed into the filter box is applied once typing pauses this long.
constexpr int filter_delay = 200; // ms

// Hyphens separate the time's parts because Windows does not allow a colon in a file name.
QString suggested_file(const QString &stem)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    return QDir::home().filePath(stem + stamp + QStringLiteral(".txt"));
}
} // namespace

LogView::LogView(QWidget *parent)
    : QAbstractItemView(parent), model_(new LogModel(this)), recorder_(new LogRecorder(this))
{
    setVerticalScrollBar(new LogScrollBar(Qt::Vertical, this));
    setHorizontalScrollBar(new LogScrollBar(Qt::Horizontal, this));
    setModel(model_);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setTextElideMode(Qt::ElideNone);
    setAutoScroll(true);
    // Rows do not wrap: the layout gives the view at least the width of a
    // request's trace line, and all the room there is when nothing stands beside it.
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    flush_timer_.setSingleShot(true);
    flush_timer_.setTimerType(Qt::PreciseTimer);
    connect(&flush_timer_, &QTimer::timeout, this, &LogView::flush);
    filter_timer_.setSingleShot(true);
    connect(&filter_timer_, &QTimer::timeout, this, [this] { set_filter(typed_filter_); });
    // The check mark follows the recorder and not the click, so it is also right after a failed
    // write. Moving to the next part arrives here too, as on with a new path.
    connect(recorder_, &LogRecorder::state_changed, this, [this](bool on, const QString &path) {
        const QSignalBlocker block(record_action_);
        record_action_->setChecked(on);
        emit recording_changed(on, path);
    });
    connect(recorder_, &LogRecorder::failed, this, &LogView::on_recorder_failed);
    // Must come before the saved settings are applied, since set_decoding and set_hides_polling
    // use the actions at once.
    create_actions();
    // row_at divides by the row height and the width sums read the advance table, so both are
    // filled before any row is laid out.
    measure_font();
    // As the user left them last time.
    if (AppSettings::log_decoded())
        set_decoding(true);
    if (AppSettings::log_hides_polling())
        set_hides_polling(true);
    LogViewAccessible::install();
}

void LogView::create_actions()
{
    save_action_ = new QAction(tr("保存日志…"), this);
    connect(save_action_, &QAction::triggered, this, &LogView::save_log);
    copy_all_action_ = new QAction(tr("全部复制"), this);
    connect(copy_all_action_, &QAction::triggered, this, &LogView::copy_all);
    pause_action_ = new QAction(tr("暂停"), this);
    pause_action_->setCheckable(true);
    connect(pause_action_, &QAction::toggled, this, &LogView::set_paused);
    decode_action_ = new QAction(tr("解码"), this);
    decode_action_->setCheckable(true);
    connect(decode_action_, &QAction::toggled, this, &LogView::set_decoding);
    hide_polling_action_ = new QAction(tr("隐藏轮询帧"), this);
    hide_polling_action_->setCheckable(true);
    hide_polling_action_->setToolTip(tr("隐藏存活检查、状态监控、曲线和寄存器监视自动发出的帧"));
    connect(hide_polling_action_, &QAction::toggled, this, &LogView::set_hides_polling);
    record_action_ = new QAction(tr("记录到文件…"), this);
    record_action_->setCheckable(true);
    // Connected to triggered, which setChecked does not emit: a check mark set from code never
    // opens the file dialog.
    connect(record_action_, &QAction::triggered, this, &LogView::toggle_recording);
}

QList<QAction *> LogView::menu_actions() const
{
    return {save_action_, copy_all_action_, pause_action_, decode_action_, hide_polling_action_, record_action_};
}

QLineEdit *LogView::make_filter_box(QWidget *parent)
{
    auto *box = new QLineEdit(parent);
    box->setPlaceholderText(tr("过滤日志…"));
    box->setClearButtonEnabled(true);
    // Set before the connection is made, so filling in the present filter does not start the
    // timer.
    box->setText(model_->filter());
    connect(box, &QLineEdit::textChanged, this, [this](const QString &text) {
        typed_filter_ = text;
        // Starting a running timer begins its wait anew, so the filter is applied once after the
        // last keystroke and not for every letter.
        filter_timer_.start(filter_delay);
    });
    return box;
}

// Splits a message into rows, records them and queues them. "a\r\nb\rc" gives the three rows a, b
// and c; a message of white space only gives one empty row.
void LogView::append_message(const QString &message)
{
    const QString text = message.trimmed();
    QStringList rows;
    if (!text.contains(u'\n') && !text.contains(u'\r')) {
        rows.append(text);
    } else {
        // One row per line; "\r\n" and a lone "\r" end a line as "\n" does.
        QString unified = text;
        // The pairs must be replaced first: turning each "\r" into "\n" beforehand would make two
        // line ends of one "\r\n" and leave an empty row.
        unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
        rows = unified.split(u'\n');
    }
    if (recorder_->recording())
        recorder_->record(rows);
    for (const QString &row : std::as_const(rows))
        pending_.append(LogEntry(row));
    schedule_flush();
}

void LogView::append_frame(const TraceFrame &frame)
{
    // Recording happens here and not in flush, so neither the filter, the pause nor a clear before
    // the next flush keeps a line out of the file.
    if (recorder_->recording())
        recorder_->record({log_line(frame)});
    pending_.append(LogEntry(frame));
    schedule_flush();
}

void LogView::append_entry(const LogEntry &entry)
{
    if (entry.is_frame())
        append_frame(entry.frame());
    else
        append_message(std::get<QString>(entry.value));
}

// Keeps flushes at least min_flush_interval apart while letting a lone line through at once. The
// first entry, or one after a long silence, waits 0 ms; one that comes 30 ms after a flush waits
// the interval less 30. While the timer runs, further entries simply join the batch.
void LogView::schedule_flush()
{
    if (!flush_timer_.isActive()) {
        const qint64 since = since_flush_.isValid() ? since_flush_.elapsed() : min_flush_interval;
        flush_timer_.start(static_cast<int>(std::max<qint64>(0, min_flush_interval - since)));
    }
}

void LogView::flush()
{
    // flush is also called directly; stopping the timer cancels the run that was due for the same
    // entries.
    flush_timer_.stop();
    if (pending_.isEmpty())
        return;
    since_flush_.start();
    const QFontMetrics fm = fontMetrics();
    // Measured before the append, because the insertion runs updateGeometries, which takes the
    // horizontal range from widest_.
    for (const LogEntry &entry : std::as_const(pending_))
        note_width(entry.text(), fm);
    QList<LogEntry> batch;
    // pending_ is emptied before the model announces the rows, so an entry added meanwhile starts
    // a new batch and is neither lost nor appended twice.
    batch.swap(pending_);
    model_->append_entries(batch); // rowsInserted updates the scroll ranges
    if (!paused_)
        scrollToBottom();
}

// Gives the rows as shown: filtered, and with their decoded texts. lines() in contrast gives every
// stored line without them.
QStringList LogView::shown_lines()
{
    flush();
    QStringList out;
    const int rows = model_->rowCount();
    out.reserve(rows);
    for (int row = 0; row < rows; ++row)
        out.append(model_->shown_text(row));
    return out;
}

void LogView::save_log()
{
    const QString path = FileDialog::get_save_file_name(this, tr("保存日志"), suggested_file(QStringLiteral("log-")),
                                                        tr("文本文件 (*.txt);;所有文件 (*)"));
    if (path.isEmpty())
        return;
    QString error;
    if (save_to(path, &error)) {
        FileDialog::remember(path);
        emit saved(tr("日志已保存到 %1").arg(QDir::toNativeSeparators(path)));
    } else
        MessageBox::warning(this, tr("保存日志"),
                            tr("无法写入 {file}: {error}")
                                .replace(QStringLiteral("{file}"), QDir::toNativeSeparators(path))
                                .replace(QStringLiteral("{error}"), error));
}

bool LogView::save_to(const QString &path, QString *error)
{
    flush();
    // Replaced whole or left as it was; written in pieces, so that a long
    // session's text is never held whole.
    WholeFileWriter file(path);
    QByteArray piece;
    const int rows = model_->rowCount();
    for (int row = 0; row < rows; ++row) {
        piece += model_->shown_text(row).toUtf8();
        piece += '\n';
        // Writes out at 1 MiB and at the last row, so no remainder is left after the loop. With no
        // rows nothing is written, yet commit still runs.
        if (piece.size() >= 1024 * 1024 || row + 1 == rows) {
            if (!file.write(piece))
                break;
            piece.clear();
        }
    }
    // A failed write only ends the loop; whether the save succeeded is judged here, by an empty
    // reason.
    const QString reason = file.commit();
    if (!reason.isEmpty() && error)
        *error = reason;
    return reason.isEmpty();
}

void LogView::copy_all() { QApplication::clipboard()->setText(shown_lines().join(u'\n')); }

// Pausing stops only the following of the newest line: entries are still flushed into the model
// and recorded. Resuming flushes what waits and jumps to the end.
void LogView::set_paused(bool paused)
{
    if (paused == paused_)
        return;
    paused_ = paused;
    // Without the blocker, setChecked would emit toggled and call this method again.
    const QSignalBlocker block(pause_action_);
    pause_action_->setChecked(paused);
    if (!paused_) {
        flush();
        scrollToBottom();
    }
}

void LogView::set_filter(const QString &text)
{
    // A direct call overrides what was typed; a timer left running would put the typed text back a
    // moment later.
    filter_timer_.stop();
    typed_filter_ = text;
    if (text == model_->filter())
        return;
    // Waiting entries go in under the old filter, and the reset then judges them together with all
    // the others.
    flush();
    model_->set_filter(text); // a reset: the rows are others
    // The number of rows has changed, so the scroll range must be set before scrolling to the end:
    // a scroll bar holds its value within its range.
    updateGeometries();
    if (!paused_)
        scrollToBottom();
    viewport()->update();
}

void LogView::set_hides_polling(bool on)
{
    const QSignalBlocker block(hide_polling_action_);
    hide_polling_action_->setChecked(on);
    // The check mark and the saved setting are brought up to date even when the model already has
    // this state; only the costly part below is skipped.
    AppSettings::set_log_hides_polling(on);
    if (on == model_->hides_polling())
        return;
    flush();
    model_->set_hides_polling(on); // a reset: the rows are others
    updateGeometries();
    if (!paused_)
        scrollToBottom();
    viewport()->update();
}

void LogView::set_decoding(bool on)
{
    const QSignalBlocker block(decode_action_);
    decode_action_->setChecked(on);
    AppSettings::set_log_decoded(on);
    if (on == model_->decoding())
        return;
    flush();
    // With a filter set this is a model reset, as the matching rows may change; without one only
    // the decoded texts are announced as changed.
    model_->set_decoding(on);
    updateGeometries();
    if (!paused_)
        scrollToBottom();
    viewport()->update();
}

void LogView::toggle_recording(bool on)
{
    if (!on) {
        stop_recording();
        return;
    }
    const QString path = FileDialog::get_save_file_name(this, tr("记录到文件"),
                                                        suggested_file(QStringLiteral("log-record-")),
                                                        tr("文本文件 (*.txt);;所有文件 (*)"));
    // The click has already flipped the check mark. When the dialog is cancelled or the file
    // cannot be opened, it is set back to what the recorder is really doing.
    if (path.isEmpty() || !start_recording(path)) {
        const QSignalBlocker block(record_action_);
        record_action_->setChecked(recorder_->recording());
    }
}

bool LogView::start_recording(const QString &path)
{
    QString error;
    // The recorder ends any recording in progress before it tries the new file, so a failure here
    // leaves none running.
    if (recorder_->start(path, &error)) {
        FileDialog::remember(path);
        return true;
    }
    MessageBox::warning(this, tr("记录到文件"),
                        tr("无法打开 {file}: {error}")
                            .replace(QStringLiteral("{file}"), QDir::toNativeSeparators(path))
                            .replace(QStringLiteral("{error}"), error));
    return false;
}

void LogView::stop_recording() { recorder_->stop(); }

// The recorder has closed its file before this signal, so the message appears in the view and is
// not sent back to the file that failed.
void LogView::on_recorder_failed(const QString &error)
{
    append_message(tr("日志记录已停止: {error}").replace(QStringLiteral("{error}"), error));
}

QString LogView::recording_status() const
{
    if (!recorder_->recording())
        return {};
    return tr("记录到 {file}").replace(QStringLiteral("{file}"), QDir::toNativeSeparators(recorder_->current_path()));
}

// Drops waiting entries along with the stored ones, and stops the timer that was to flush them. A
// recording goes on untouched.
void LogView::clear()
{
    flush_timer_.stop();
    pending_.clear();
    model_->clear();
    widest_ = 0;
    updateGeometries();
    viewport()->update();
}

void LogView::setPlaceholderText(const QString &text)
{
    placeholder_ = text;
    viewport()->update();
}

// Counts waiting entries and lines hidden by the filter too, so it can exceed the number of rows.
int LogView::line_count() const { return model_->stored_count() + static_cast<int>(pending_.size()); }

// Being const it cannot flush, so it reads the stored lines and then adds the waiting entries,
// which come later in the log's order.
QStringList LogView::lines() const
{
    QStringList out;
    const int rows = model_->stored_count();
    out.reserve(rows + pending_.size());
    for (int row = 0; row < rows; ++row)
        out.append(model_->stored_line(row));
    for (const LogEntry &entry : pending_)
        out.append(entry.text());
    return out;
}

// Selection ranges come in the order they were made and may overlap. Sorting and removing repeats
// gives each row once, in log order: picking row 5 and then row 2 copies row 2 first.
QString LogView::selected_text() const
{
    QList<int> rows;
    for (const QItemSelectionRange &range : selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.append(row);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QStringList out;
    out.reserve(rows.size());
    for (int row : rows)
        out.append(model_->shown_text(row));
    return out.join(u'\n');
}

QRect LogView::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != model_)
        return {};
    // In viewport coordinates: row 10 at a height of 20, scrolled down by 150, lies at y 50. The
    // width is the full scrollable one, so a selected row is marked along its whole length.
    return QRect(-horizontalOffset(), index.row() * row_height_ - verticalOffset(), content_width(), row_height_);
}

// Works in content pixels, as the bar's value does. With rows of 20 in a viewport of 200, row 30
// has its top at 600 and sits at the bottom for the value 420. Values past either end are held to
// the range by the bar.
void LogView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid())
        return;
    QScrollBar *bar = verticalScrollBar();
    const int top = index.row() * row_height_;
    const int height = viewport()->height();
    switch (hint) {
    case PositionAtTop:
        bar->setValue(top);
        break;
    case PositionAtBottom:
        bar->setValue(top + row_height_ - height);
        break;
    case PositionAtCenter:
        bar->setValue(top + row_height_ / 2 - height / 2);
        break;
    case EnsureVisible:
        // Moves only as far as needed: a row above the view goes to the top edge, one below it to
        // the bottom edge, and a visible row causes no scrolling.
        if (top < bar->value())
            bar->setValue(top);
        else if (top + row_height_ > bar->value() + height)
            bar->setValue(top + row_height_ - height);
        break;
    }
}

// The result may lie past the last row, as when the rows do not fill the view; callers must check
// or clamp it.
int LogView::row_at(int viewport_y) const { return (viewport_y + verticalOffset()) / row_height_; }

QModelIndex LogView::indexAt(const QPoint &point) const
{
    // Integer division rounds towards zero, so at the top of the log a point just above the
    // viewport would otherwise be taken for row 0.
    if (point.y() < 0)
        return {};
    const int row = row_at(point.y());
    return row < model_->rowCount() ? model_->index(row) : QModelIndex();
}

QModelIndex LogView::moveCursor(CursorAction action, Qt::KeyboardModifiers)
{
    const int rows = model_->rowCount();
    if (rows == 0)
        return {};
    const QModelIndex current = currentIndex();
    // With no current row the count starts at -1: moving down then reaches row 0, and moving up is
    // sent to the last row below. The clamp at the end handles steps beyond either end.
    int row = current.isValid() ? current.row() : -1;
    // At least one row, so that the page keys still move in a view lower than a single row.
    const int page = std::max(1, viewport()->height() / row_height_);
    switch (action) {
    case MoveUp:
    case MovePrevious:
        row = row < 0 ? rows - 1 : row - 1;
        break;
    case MoveDown:
    case MoveNext:
        row += 1;
        break;
    case MovePageUp:
        row -= page;
        break;
    case MovePageDown:
        row += page;
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = rows - 1;
        break;
    case MoveLeft:
    case MoveRight:
        return current;
    }
    return model_->index(std::clamp(row, 0, rows - 1));
}

int LogView::horizontalOffset() const { return horizontalScrollBar()->value(); }
int LogView::verticalOffset() const { return verticalScrollBar()->value(); }

// Only the vertical extent counts, as whole rows are selected. Both ends are clamped, so a drag
// into the empty space below the last row selects up to that row.
void LogView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    const int rows = model_->rowCount();
    if (rows == 0)
        return;
    const QRect r = rect.normalized();
    const int first = std::clamp(row_at(r.top()), 0, rows - 1);
    const int last = std::clamp(row_at(r.bottom()), 0, rows - 1);
    selectionModel()->select(QItemSelection(model_->index(first), model_->index(last)), command);
}

QRegion LogView::visualRegionForSelection(const QItemSelection &selection) const
{
    QRegion region;
    for (const QItemSelectionRange &range : selection) {
        if (!range.isValid())
            continue;
        const QRect top = visualRect(model_->index(range.top()));
        const QRect bottom = visualRect(model_->index(range.bottom()));
        // Clipped to just outside the viewport: a selection of many thousand rows would otherwise
        // give a region far larger than can be painted.
        region += top.united(bottom).intersected(viewport()->rect().adjusted(-1, -1, 1, 1));
    }
    return region;
}

int LogView::content_width() const
{
    return std::max(viewport()->width(), widest_ + 2 * text_margin(this) + 2);
}

// Wide enough for one request line with its margins, the frame and a vertical scroll bar, so such
// a line needs no horizontal scrolling.
QSize LogView::sizeHint() const
{
    const int text = fontMetrics().horizontalAdvance(QStringLiteral("00:00:00.000 >>> 01 03 20 28 00 01 0F C2"));
    const int chrome = 2 * frameWidth() + 2 * text_margin(this) + 2
        + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return {text + chrome, QAbstractItemView::sizeHint().height()};
}

void LogView::updateGeometries()
{
    const int rows = model_->rowCount();
    const QSize area = viewport()->size();
    QScrollBar *vbar = verticalScrollBar();
    // A view showing its newest line keeps showing it when its height changes
    // (for instance when the horizontal scroll bar appears).
    // A paused view stays where it is.
    const bool at_bottom = !paused_ && vbar->value() >= vbar->maximum();
    vbar->setSingleStep(row_height_);
    vbar->setPageStep(area.height());
    // The range counts pixels: 100 rows of 20 in a viewport of 500 give a maximum of 1500. Whether
    // the view stood at the end had to be read before this, since a new maximum makes the old
    // value look scrolled up.
    vbar->setRange(0, std::max(0, rows * row_height_ - area.height()));
    if (at_bottom)
        vbar->setValue(vbar->maximum());
    QScrollBar *hbar = horizontalScrollBar();
    hbar->setSingleStep(std::max(1, ascii_advance_['0'] * 2));
    hbar->setPageStep(area.width());
    // The same sum as in content_width; if the two differed, the end of the widest line could not
    // be reached, or there would be blank space after it.
    hbar->setRange(0, std::max(0, widest_ + 2 * text_margin(this) + 2 - area.width()));
    QAbstractItemView::updateGeometries();
}

void LogView::scrollContentsBy(int dx, int dy)
{
    // Areas still waiting for a repaint are shifted first, so that they go on matching the
    // contents once the pixels have moved.
    scrollDirtyRegion(dx, dy);
    viewport()->scroll(dx, dy);
}

void LogView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    QAbstractItemView::rowsInserted(parent, start, end);
    // Scroll ranges come first: a view at its end moves with them, and the rectangles of the new
    // rows below must be taken at the final offset.
    updateGeometries();
    if (start == 0) {
        viewport()->update(); // the first rows take the placeholder's place
        return;
    }
    // Only the new rows that land inside the visible area are painted: the
    // rows already shown were moved by the scroll (a copy of their pixels),
    // and painting the whole view again for every line made the cost of a
    // line grow with the height of the view.
    const QRect added = visualRect(model_->index(start)).united(visualRect(model_->index(end)));
    const QRect shown = added.intersected(viewport()->rect());
    if (!shown.isEmpty())
        viewport()->update(shown);
}

// Paints only the rows that touch the area asked for, so the cost does not depend on the length of
// the log. Unscrolled, with rows of 20, an area from y 45 to y 90 needs rows 2 to 4.
void LogView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const int rows = model_->rowCount();
    if (rows == 0) {
        if (!placeholder_.isEmpty()) {
            painter.setPen(palette().color(QPalette::PlaceholderText));
            const int margin = text_margin(this);
            painter.drawText(viewport()->rect().adjusted(margin, margin, -margin, -margin),
                             Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, placeholder_);
        }
        return;
    }
    const QRect area = event->rect();
    const int first = std::max(0, row_at(area.top()));
    const int last = std::min(rows - 1, row_at(area.bottom()));
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const bool focus = hasFocus() && currentIndex().isValid();
    const QModelIndex current = currentIndex();
    const QPalette::ColorGroup group = !isEnabled() ? QPalette::Disabled
        : isActiveWindow()                          ? QPalette::Active
                                                    : QPalette::Inactive;
    const QStyle::State base = option.state;
    const bool decoding = model_->decoding();
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model_->index(row);
        option.rect = visualRect(index);
        // One option serves all the rows, so its state is put back each time; otherwise the
        // selected or focused look would carry over to the rows below.
        option.state = base;
        if (selectionModel()->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (focus && index == current)
            option.state |= QStyle::State_HasFocus;
        option.palette.setCurrentColorGroup(group);
        itemDelegateForIndex(index)->paint(&painter, option, index);
        // Drawn after the delegate, whose background would otherwise cover the text.
        if (decoding)
            paint_decoded(painter, option, row);
    }
}

void LogView::paint_decoded(QPainter &painter, const QStyleOptionViewItem &option, int row)
{
    const QString meaning = model_->decoded(row);
    if (meaning.isEmpty())
        return;
    const QFontMetrics fm = fontMetrics();
    // Counted from the start of the line's text, not from the edge of the row; the margin is added
    // when drawing.
    const int x = decoded_x(model_->line(row), fm);
    const int margin = text_margin(this);
    painter.setPen(option.state & QStyle::State_Selected ? option.palette.color(QPalette::HighlightedText)
                                                         : decoded_color);
    painter.drawText(QRect(option.rect.left() + margin + x, option.rect.top(), option.rect.width(), row_height_),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, meaning);
    // The scrolling width learns of decoded texts as they are painted: a row
    // not painted yet is out of sight anyway.
    const int width = x + text_width(meaning, fm);
    if (width > widest_) {
        widest_ = width;
        // Changing the scroll ranges can show a scroll bar and resize the viewport, which must not
        // happen in the middle of a paint. The update is queued instead, and the flag keeps it to
        // one however many rows widen the view; it reads widest_ only when it runs.
        if (!geometry_queued_) {
            geometry_queued_ = true;
            QMetaObject::invokeMethod(this, [this] {
                geometry_queued_ = false;
                updateGeometries();
            }, Qt::QueuedConnection);
        }
    }
}

void LogView::keyPressEvent(QKeyEvent *event)
{
    if (event == QKeySequence::Copy) {
        const QString text = selected_text();
        // Copying with nothing selected leaves the clipboard as it was, but the key still counts
        // as handled.
        if (!text.isEmpty())
            QApplication::clipboard()->setText(text);
        event->accept();
        return;
    }
    QAbstractItemView::keyPressEvent(event);
}

// Measures again with the new font. Only the plain lines are gone through here; the widths of
// decoded texts are learned again when their rows are painted.
void LogView::changeEvent(QEvent *event)
{
    QAbstractItemView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // What was measured so far belongs to the old font: measure again.
        measure_font();
        widest_ = 0;
        const QFontMetrics fm = fontMetrics();
        const int rows = model_->rowCount();
        for (int row = 0; row < rows; ++row)
            note_width(model_->line(row), fm);
        updateGeometries();
        viewport()->update();
    }
}

// The advance table has to be filled before decoded_column_ is worked out, since text_width reads
// it.
void LogView::measure_font()
{
    const QFontMetrics fm = fontMetrics();
    for (int c = 0; c < 128; ++c)
        ascii_advance_[static_cast<std::size_t>(c)] = fm.horizontalAdvance(QChar(c));
    // Never below 1, because row_at and moveCursor divide by it.
    row_height_ = std::max(1, fm.height() + 2);
    decoded_column_ = text_width(widest_request, fm) + text_width(QStringLiteral("    "), fm);
}

int LogView::text_width(const QString &text, const QFontMetrics &fm) const
{
    // Summing per-character advances is much cheaper than laying the text out
    // and close enough for the scrolling width (kerning only narrows text).
    int width = 0;
    for (const QChar c : text)
        width += c.unicode() < 128 ? ascii_advance_[c.unicode()] : fm.horizontalAdvance(c);
    return width;
}

// Meanings line up in one column unless a line is too long for it. If each character were 7 pixels
// wide, the column would be at 308 (40 characters and 4 spaces), while a 50-character line would
// put its meaning at 364.
int LogView::decoded_x(const QString &line, const QFontMetrics &fm) const
{
    return std::max(decoded_column_, text_width(line, fm) + 2 * ascii_advance_[' ']);
}

// The width only grows here; clear and a change of font or style set it back to 0.
void LogView::note_width(const QString &line, const QFontMetrics &fm)
{
    widest_ = std::max(widest_, text_width(line, fm));
}

bool LogView::viewportEvent(QEvent *event)
{
    // A line wider than the view shows whole in its tooltip (the horizontal
    // scroll bar reaches it too).
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = indexAt(help->pos());
        const QString line = index.isValid() ? index.data(Qt::DisplayRole).toString() : QString();
        // Only the line's own text is measured and shown, without its decoded meaning. A line that
        // fits, or a place without a row, hides any tooltip still open.
        if (!line.isEmpty() && text_width(line, fontMetrics()) + 2 * text_margin(this) > viewport()->width())
            QToolTip::showText(help->globalPos(), line, viewport());
        else
            QToolTip::hideText();
        return true;
    }
    return QAbstractItemView::viewportEvent(event);
}
