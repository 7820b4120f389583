/*
 * Collects appended messages as single lines, passes them to a LogModel in batches, and lays out,
 * scrolls and paints the rows by arithmetic on one row height. append_message fills pending_ and
 * arms the timer; flush measures the batch, inserts it and scrolls to the end, and the insertion
 * reaches rowsInserted, which sets the scroll ranges and repaints. Placing, hit testing and
 * painting share row_height_ and the scroll bar values, taken as pixels, while widest_ gives the
 * horizontal range. Both measures belong to the current font and are taken again when the font or
 * style changes.
 */
#include "views/log_view.h"

#include "views/log_model.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace {
// The same margin QStyledItemDelegate leaves beside an item's text, so widths reckoned here agree
// with what the delegate paints.
int text_margin(const QWidget *widget)
{
    return widget->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
}
} // namespace

LogView::LogView(QWidget *parent) : QAbstractItemView(parent), model_(new LogModel(this))
{
    setModel(model_);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // The offsets are read straight from the scroll bars as pixels, so both directions have to
    // scroll per pixel.
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setTextElideMode(Qt::ElideNone);
    setAutoScroll(true);
    // Rows do not wrap: the layout gives the view at least the width of a
    // request's trace line, and all the room there is when nothing stands beside it.
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    // Single shot: each batch arms the timer anew, and an idle view has no timer running.
    flush_timer_.setSingleShot(true);
    flush_timer_.setTimerType(Qt::PreciseTimer);
    connect(&flush_timer_, &QTimer::timeout, this, &LogView::flush);
    measure_font();
}

void LogView::append_message(const QString &message)
{
    const QString text = message.trimmed();
    if (!text.contains(u'\n') && !text.contains(u'\r')) {
        pending_.append(text);
    } else {
        // One row per line; "\r\n" and a lone "\r" end a line as "\n" does.
        QString unified = text;
        // "\r\n" goes first; replacing the lone "\r" before it would turn one line end into two
        // and add an empty row.
        unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
        pending_.append(unified.split(u'\n'));
    }
    // A running timer is left alone, since restarting it on every message would let a steady flood
    // put the flush off for ever. The wait is what remains of the interval: 5 ms after the last
    // flush it is 15 ms, and after 300 ms, or before the first flush, it is 0, so the line goes in
    // on the next turn of the event loop.
    if (!flush_timer_.isActive()) {
        const qint64 since = since_flush_.isValid() ? since_flush_.elapsed() : min_flush_interval;
        flush_timer_.start(static_cast<int>(std::max<qint64>(0, min_flush_interval - since)));
    }
}

void LogView::flush()
{
    // A direct call may come while the timer still runs; the lines it was waiting for go in now.
    flush_timer_.stop();
    if (pending_.isEmpty())
        return;
    since_flush_.start();
    const QFontMetrics fm = fontMetrics();
    // Widths are noted before the insertion because rowsInserted sets the horizontal range from
    // widest_ while append_lines is still running.
    for (const QString &line : std::as_const(pending_))
        note_width(line, fm);
    QStringList batch;
    // pending_ is emptied before the model grows, so that line_count() or lines(), called from a
    // slot during the insertion, does not count the batch twice.
    batch.swap(pending_);
    model_->append_lines(batch); // rowsInserted updates the scroll ranges
    scrollToBottom();
}

void LogView::clear()
{
    // Without stopping the timer and dropping the waiting lines, a batch from before the call
    // would appear in the emptied view.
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

int LogView::line_count() const { return model_->rowCount() + static_cast<int>(pending_.size()); }

QStringList LogView::lines() const
{
    QStringList out;
    const int rows = model_->rowCount();
    out.reserve(rows + pending_.size());
    for (int row = 0; row < rows; ++row)
        out.append(model_->line(row));
    out.append(pending_);
    return out;
}

QString LogView::selected_text() const
{
    // Selection ranges need not be in row order: choosing row 7 and then row 2 has to give 2, 7.
    // Sorting restores the order, and unique, which drops only neighbouring equals, relies on it.
    QList<int> rows;
    for (const QItemSelectionRange &range : selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.append(row);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QStringList out;
    out.reserve(rows.size());
    for (int row : rows)
        out.append(model_->line(row));
    return out.join(u'\n');
}

QRect LogView::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != model_)
        return {};
    // Viewport coordinates. The rectangle spans the whole content width, not just the line's text,
    // so a selected row is highlighted from edge to edge.
    return QRect(-horizontalOffset(), index.row() * row_height_ - verticalOffset(), content_width(), row_height_);
}

// The bar clamps values outside its range, so the targets need no check near either end.
// EnsureVisible moves as little as possible: with rows of 18 pixels and a viewport of 300, row 50
// ends at 918, and a bar at 0 moves to 618.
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
        if (top < bar->value())
            bar->setValue(top);
        else if (top + row_height_ > bar->value() + height)
            bar->setValue(top + row_height_ - height);
        break;
    }
}

// May return a row past the last one, so callers check or clamp the result. The division cannot
// fail, as measure_font keeps row_height_ at 1 or more.
int LogView::row_at(int viewport_y) const { return (viewport_y + verticalOffset()) / row_height_; }

QModelIndex LogView::indexAt(const QPoint &point) const
{
    // Division rounds towards zero, so at offset 0 a point 5 pixels above the viewport would
    // otherwise count as row 0.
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
    // With no current row, -1 lets a step down land on row 0, while a step up starts from the last
    // row. Steps beyond either end are clamped below.
    int row = current.isValid() ? current.row() : -1;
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

void LogView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    const int rows = model_->rowCount();
    if (rows == 0)
        return;
    const QRect r = rect.normalized();
    // A rubber band reaching above the first row or below the last one is clamped to the rows that
    // exist.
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
        // A range holds consecutive rows of equal height, so uniting its first and last rectangles
        // covers it without visiting the rows between. Clipping to just around the viewport keeps
        // the region small for long selections.
        const QRect top = visualRect(model_->index(range.top()));
        const QRect bottom = visualRect(model_->index(range.bottom()));
        region += top.united(bottom).intersected(viewport()->rect().adjusted(-1, -1, 1, 1));
    }
    return region;
}

int LogView::content_width() const
{
    // The same sum as the horizontal range in updateGeometries, so scrolling fully to the right
    // reaches the end of a row. With a margin of 3 and a widest line of 600, the content is 608
    // wide, and a viewport of 400 scrolls by 208.
    return std::max(viewport()->width(), widest_ + 2 * text_margin(this) + 2);
}

QSize LogView::sizeHint() const
{
    // The sample is a trace line with eight bytes; the frame, margins and vertical scroll bar are
    // added so that none of them covers its end.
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
    const bool at_bottom = vbar->value() >= vbar->maximum();
    vbar->setSingleStep(row_height_);
    vbar->setPageStep(area.height());
    vbar->setRange(0, std::max(0, rows * row_height_ - area.height()));
    if (at_bottom)
        vbar->setValue(vbar->maximum());
    QScrollBar *hbar = horizontalScrollBar();
    hbar->setSingleStep(std::max(1, ascii_advance_['0'] * 2));
    hbar->setPageStep(area.width());
    hbar->setRange(0, std::max(0, widest_ + 2 * text_margin(this) + 2 - area.width()));
    QAbstractItemView::updateGeometries();
}

void LogView::scrollContentsBy(int dx, int dy)
{
    scrollDirtyRegion(dx, dy);
    viewport()->scroll(dx, dy);
}

void LogView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    QAbstractItemView::rowsInserted(parent, start, end);
    // Comes before visualRect below, since a view at the bottom may scroll here and the new rows'
    // places depend on that offset.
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
    // Only rows touching the exposed area are painted, so the cost does not depend on how many
    // lines are held.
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
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model_->index(row);
        option.rect = visualRect(index);
        // The option object is reused for all rows; starting from base keeps one row's selection
        // or focus flag from carrying over to the next.
        option.state = base;
        if (selectionModel()->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (focus && index == current)
            option.state |= QStyle::State_HasFocus;
        option.palette.setCurrentColorGroup(group);
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

void LogView::keyPressEvent(QKeyEvent *event)
{
    // Handled here because the base class copies only the current item. With no text selected the
    // clipboard keeps what it had.
    if (event == QKeySequence::Copy) {
        const QString text = selected_text();
        if (!text.isEmpty())
            QApplication::clipboard()->setText(text);
        event->accept();
        return;
    }
    QAbstractItemView::keyPressEvent(event);
}

void LogView::changeEvent(QEvent *event)
{
    QAbstractItemView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // What was measured so far belongs to the old font: measure again.
        measure_font();
        // widest_ otherwise only grows, so it is reset before the rows are measured, and
        // measure_font has to come first because note_width reads its table. This goes through
        // every row; waiting lines are measured when they are flushed.
        widest_ = 0;
        const QFontMetrics fm = fontMetrics();
        const int rows = model_->rowCount();
        for (int row = 0; row < rows; ++row)
            note_width(model_->line(row), fm);
        updateGeometries();
        viewport()->update();
    }
}

void LogView::measure_font()
{
    const QFontMetrics fm = fontMetrics();
    for (int c = 0; c < 128; ++c)
        ascii_advance_[static_cast<std::size_t>(c)] = fm.horizontalAdvance(QChar(c));
    // Two pixels of space per row, and never 0, because row_at and moveCursor divide by this
    // height.
    row_height_ = std::max(1, fm.height() + 2);
}

void LogView::note_width(const QString &line, const QFontMetrics &fm)
{
    // Summing per-character advances is much cheaper than laying the text out
    // and close enough for the scrolling width (kerning only narrows text).
    int width = 0;
    // Trace lines are mostly ASCII and cost one table lookup per character; other characters are
    // measured one UTF-16 unit at a time.
    for (const QChar c : line)
        width += c.unicode() < 128 ? ascii_advance_[c.unicode()] : fm.horizontalAdvance(c);
    widest_ = std::max(widest_, width);
}
