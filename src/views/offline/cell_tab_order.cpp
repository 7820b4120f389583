/*
 * Moves the keyboard focus through a table's cell widgets by filtering the events of the table and
 * of each widget passed to watch. eventFilter turns Tab keys into calls of move, which collects
 * the enabled cell widgets anew for each key, so added rows and disabled widgets need no notice. A
 * key is consumed only when move returns true; otherwise Qt handles it as usual.
 */
#include "views/offline/cell_tab_order.h"

#include <QKeyEvent>
#include <QTableWidget>

#include <algorithm>

CellTabOrder::CellTabOrder(QTableWidget *table) : QObject(table), table_(table)
{
    // Tab moves the focus through the cells' widgets, not the current cell.
    table_->setTabKeyNavigation(false);
    // The table is also this object's parent, so the filter is deleted with it and table_ stays
    // valid until then.
    table_->installEventFilter(this);
}

void CellTabOrder::watch(QWidget *cell_widget)
{
    cell_widget->setFocusPolicy(Qt::StrongFocus);
    cell_widget->installEventFilter(this);
}

QList<QWidget *> CellTabOrder::cell_widgets() const
{
    QList<QWidget *> widgets;
    for (int row = 0; row < table_->rowCount(); ++row)
        for (int column = 0; column < table_->columnCount(); ++column)
            if (QWidget *widget = table_->cellWidget(row, column); widget && widget->isEnabled())
                widgets << widget;
    return widgets;
}

// The focus chain is a ring, so the search ends when it comes back to the table. In that case the
// focus stays where it is.
void CellTabOrder::leave_forward()
{
    // The next control after the table that takes Tab, outside the table.
    QWidget *next = table_->nextInFocusChain();
    while (next && next != table_
           && (table_->isAncestorOf(next) || !(next->focusPolicy() & Qt::TabFocus) || !next->isVisible()
               || !next->isEnabled()))
        next = next->nextInFocusChain();
    if (next && next != table_)
        next->setFocus(Qt::TabFocusReason);
}

bool CellTabOrder::move(QWidget *from, bool forward)
{
    const QList<QWidget *> widgets = cell_widgets();
    if (from == table_) {
        if (!forward || widgets.isEmpty())
            return false; // the usual order
        // currentRow() is -1 without a current cell, hence the max with 0. If the current row has
        // no enabled widget, the rows below are tried.
        for (int row = std::max(0, table_->currentRow()); row < table_->rowCount(); ++row)
            for (int column = 0; column < table_->columnCount(); ++column)
                if (QWidget *widget = table_->cellWidget(row, column); widget && widget->isEnabled()) {
                    widget->setFocus(Qt::TabFocusReason);
                    return true;
                }
        // Reached when the enabled widgets are all above the current row.
        widgets.first()->setFocus(Qt::TabFocusReason);
        return true;
    }
    // A widget that is disabled or no longer in a cell is not found, and its key goes the usual
    // way.
    const qsizetype at = widgets.indexOf(from);
    if (at < 0)
        return false;
    if (forward && at + 1 < widgets.size())
        widgets[at + 1]->setFocus(Qt::TabFocusReason);
    else if (!forward && at > 0)
        widgets[at - 1]->setFocus(Qt::BacktabFocusReason);
    else if (forward)
        leave_forward();
    else
        table_->setFocus(Qt::BacktabFocusReason);
    return true;
}

// Shift+Tab can arrive as Backtab or as Tab with Shift, so both mean backward. Ctrl and Alt
// combinations pass through.
bool CellTabOrder::eventFilter(QObject *watched, QEvent *event)
{
    auto *widget = qobject_cast<QWidget *>(watched);
    if (widget && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        if (plain && key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier))
            return move(widget, true);
        if (plain && (key->key() == Qt::Key_Backtab || key->key() == Qt::Key_Tab))
            return move(widget, false);
    }
    // Only the row is compared: moving from column 0 to 3 of the same row leaves the current cell
    // alone.
    if (widget && widget != table_ && event->type() == QEvent::FocusIn) {
        for (int row = 0; row < table_->rowCount(); ++row)
            for (int column = 0; column < table_->columnCount(); ++column)
                if (table_->cellWidget(row, column) == widget && table_->currentRow() != row)
                    table_->setCurrentCell(row, column);
    }
    return QObject::eventFilter(watched, event);
}
