#pragma once
// What assistive tools see of a table whose cells hold widgets (the offline
// program's command, option and data cells): one row item per table row, and
// under it each cell, the cell's own widget where it has one (a combo box or
// field to operate like any other) or a read-only text item. Qt's table
// interface shows only the cells' items, so such widgets were not reachable.
// A QTableWidget gets this interface when its objectName is table_object_name.
#include <QAccessibleWidget>
#include <QHash>

class QTableWidget;

class CellWidgetTableAccessible : public QAccessibleWidget {
public:
    static inline const char *const table_object_name = "cell_widget_table";

    explicit CellWidgetTableAccessible(QTableWidget *table);
    ~CellWidgetTableAccessible() override;

    // Installs the factory (once).
    static void install();

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;

    QTableWidget *table() const;
    // The interface of a row's cell: its widget's or a text item's.
    QAccessibleInterface *cell(int row, int column) const;

private:
    QAccessibleInterface *cached(int row, int column) const; // column -1: the row item
    mutable QHash<QPair<int, int>, QAccessible::Id> items_;
};
