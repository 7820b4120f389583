#pragma once
// Tab and Shift+Tab through the cell widgets of a table, row by row and left
// to right, as through any form: Tab on the table enters its current row's
// first cell widget, Tab on the last cell widget leaves the table for the next
// control of the window, Shift+Tab on the first goes back to the table. A cell
// widget that takes the focus makes its cell current, so that the row buttons
// act on the row being edited.
#include <QObject>

class QTableWidget;
class QWidget;

class CellTabOrder : public QObject {
    Q_OBJECT
public:
    // Follows table: installed on the table and on each cell widget given to watch().
    explicit CellTabOrder(QTableWidget *table);
    void watch(QWidget *cell_widget);

    // The cell widgets in walking order.
    QList<QWidget *> cell_widgets() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool move(QWidget *from, bool forward);
    void leave_forward();
    QTableWidget *table_;
};
