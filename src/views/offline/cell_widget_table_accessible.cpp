/*
 * Presents a table to assistive technology as a tree of rows and cells. A factory creates the
 * table's interface for a QTableWidget with the agreed object name, and that interface creates row
 * and text cell interfaces on demand. Their registration ids are kept in items_, keyed by row and
 * column, with column -1 standing for the row itself. A cell that holds a widget is represented by
 * the widget's own interface instead. Rows and text cells store positions, not items, so they
 * describe whatever is at that position when asked.
 */
#include "views/offline/cell_widget_table_accessible.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QPointer>
#include <QTableWidget>
#include <QWindow>

namespace {
// A column without a header item gives an empty string.
QString header_text(const QTableWidget *table, int column)
{
    const QTableWidgetItem *header = table->horizontalHeaderItem(column);
    return header ? header->text() : QString();
}

// A cell without a widget: its item's text, read-only.
class TextCellAccessible : public QAccessibleInterface {
public:
    TextCellAccessible(QTableWidget *table, int row, int column) : table_(table), row_(row), column_(column) {}

    // The QPointer turns null when the table is destroyed, and the row test fails once the table
    // has shrunk. Clients may hold an interface beyond either event, so text() and rect() check
    // this first.
    bool isValid() const override { return table_ && row_ < table_->rowCount(); }
    // No QObject stands behind the cell, so it is tracked by its registered id rather than by an
    // object.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return table_ ? table_->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override
    {
        // The cast relies on the table's interface being the one made by the factory below, which
        // is also the one that creates these cells.
        auto *iface = static_cast<CellWidgetTableAccessible *>(QAccessible::queryAccessibleInterface(table_));
        return iface ? iface->child(row_) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    void setText(QAccessible::Text, const QString &) override {}
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.readOnly = true;
        return s;
    }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        if (t == QAccessible::Name) {
            // item() is null for a cell that was never given one, which reads as empty text.
            const QTableWidgetItem *item = table_->item(row_, column_);
            return item ? item->text() : QString();
        }
        // The column's header serves as the description, which tells the listener what the value
        // belongs to.
        if (t == QAccessible::Description)
            return header_text(table_, column_);
        return {};
    }
    QRect rect() const override
    {
        if (!isValid())
            return {};
        // visualRect is in viewport coordinates, while accessibility clients expect screen
        // coordinates. A cell at (10, 20) in a viewport placed at (100, 200) on screen is reported
        // at (110, 220).
        const QRect r = table_->visualRect(table_->model()->index(row_, column_));
        return QRect(table_->viewport()->mapToGlobal(r.topLeft()), r.size());
    }

private:
    QPointer<QTableWidget> table_;
    int row_, column_;
};

// One row: its cells as children.
class RowAccessible : public QAccessibleInterface {
public:
    RowAccessible(QTableWidget *table, int row) : table_(table), row_(row) {}

    bool isValid() const override { return table_ && row_ < table_->rowCount(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return table_ ? table_->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(table_); }
    // Zero for a row that is gone, which also makes the loops in indexOfChild and childAt end at
    // once.
    int childCount() const override { return isValid() ? table_->columnCount() : 0; }
    QAccessibleInterface *child(int index) const override
    {
        if (!isValid() || index < 0 || index >= table_->columnCount())
            return nullptr;
        // Goes through the table's interface so that it decides between the widget's interface and
        // a cached text cell.
        auto *iface = static_cast<CellWidgetTableAccessible *>(QAccessible::queryAccessibleInterface(table_));
        return iface ? iface->cell(row_, index) : nullptr;
    }
    // Comparing pointers works because repeated requests for a cell return the same registered
    // interface.
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        for (int column = 0; column < childCount(); ++column)
            if (this->child(column) == child)
                return column;
        return -1;
    }
    // x and y are screen coordinates, as are the rectangles that rect() returns.
    QAccessibleInterface *childAt(int x, int y) const override
    {
        for (int column = 0; column < childCount(); ++column)
            if (QAccessibleInterface *cell = child(column); cell && cell->rect().contains(x, y))
                return cell;
        return nullptr;
    }
    QAccessible::Role role() const override { return QAccessible::Row; }
    void setText(QAccessible::Text, const QString &) override {}
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.selectable = true;
        // Follows the table's current row, not its selection model.
        s.selected = isValid() && table_->currentRow() == row_;
        return s;
    }
    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name || !isValid())
            return {};
        return QCoreApplication::translate("CellWidgetTableAccessible", "第 %1 行").arg(row_);
    }
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QModelIndex first = table_->model()->index(row_, 0);
        const QModelIndex last = table_->model()->index(row_, table_->columnCount() - 1);
        // The union of the first and last cell also covers the columns between them.
        const QRect r = table_->visualRect(first).united(table_->visualRect(last));
        return QRect(table_->viewport()->mapToGlobal(r.topLeft()), r.size());
    }

private:
    QPointer<QTableWidget> table_;
    int row_;
};

// Qt asks with the class names up the inheritance chain, so a subclass of QTableWidget with this
// object name matches as well. Null leaves the object to other factories. The name must be set
// before the first query, because Qt then caches the interface it got.
QAccessibleInterface *cell_widget_table_factory(const QString &class_name, QObject *object)
{
    if (class_name == QLatin1String("QTableWidget")
        && object->objectName() == QLatin1String(CellWidgetTableAccessible::table_object_name))
        return new CellWidgetTableAccessible(static_cast<QTableWidget *>(object));
    return nullptr;
}
} // namespace

CellWidgetTableAccessible::CellWidgetTableAccessible(QTableWidget *table)
    : QAccessibleWidget(table, QAccessible::Table)
{
}

// Registration handed the row and cell interfaces to Qt's cache, so they are removed by id there,
// not with delete.
CellWidgetTableAccessible::~CellWidgetTableAccessible()
{
    for (const QAccessible::Id id : std::as_const(items_))
        QAccessible::deleteAccessibleInterface(id);
}

// The static local makes repeated calls harmless: the factory is installed on the first one only.
void CellWidgetTableAccessible::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(cell_widget_table_factory);
        return true;
    }();
    Q_UNUSED(installed);
}

QTableWidget *CellWidgetTableAccessible::table() const { return static_cast<QTableWidget *>(widget()); }

// Key {5, -1} is row 5 and {5, 2} its text cell in column 2. The first request creates and
// registers the interface, later ones look up its id. Entries stay when the table shrinks and
// become valid again if it grows back.
QAccessibleInterface *CellWidgetTableAccessible::cached(int row, int column) const
{
    auto found = items_.constFind({row, column});
    if (found == items_.constEnd()) {
        QAccessibleInterface *item = column < 0 ? static_cast<QAccessibleInterface *>(new RowAccessible(table(), row))
                                                : new TextCellAccessible(table(), row, column);
        found = items_.insert({row, column}, QAccessible::registerAccessibleInterface(item));
    }
    return QAccessible::accessibleInterface(*found);
}

// Using the widget's own interface keeps its role, value and actions available to the client. The
// lookup is repeated on each call, so a widget added later replaces the text cell.
QAccessibleInterface *CellWidgetTableAccessible::cell(int row, int column) const
{
    if (QWidget *widget = table()->cellWidget(row, column))
        return QAccessible::queryAccessibleInterface(widget);
    return cached(row, column);
}

// Only rows are direct children; cells are reached through them.
int CellWidgetTableAccessible::childCount() const { return table()->rowCount(); }

QAccessibleInterface *CellWidgetTableAccessible::child(int index) const
{
    // The range check keeps cached from creating entries for rows that do not exist.
    if (index < 0 || index >= table()->rowCount())
        return nullptr;
    return cached(index, -1);
}

// Searches by id among the row entries and skips text cells, which are children of a row. A cached
// row 4 in a table now holding 3 rows gives -1, in step with childCount.
int CellWidgetTableAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    if (!child)
        return -1;
    // uniqueId takes a non-const pointer, hence the cast.
    const QAccessible::Id id = QAccessible::uniqueId(const_cast<QAccessibleInterface *>(child));
    for (auto it = items_.constBegin(); it != items_.constEnd(); ++it)
        if (it.value() == id && it.key().second < 0)
            return it.key().first < table()->rowCount() ? it.key().first : -1;
    return -1;
}
