/*
 * Presents the log view to assistive tools as a list with one child per exposed row. A factory
 * registered with Qt creates the list interface for a view, which works out the exposed rows
 * afresh from the scroll position on each query. Line items are created the first time they are
 * asked for and cached by model row. An item keeps only its view and row number, so its text,
 * place and state come from the model and view at the time of the call.
 */
#include "views/log/log_view_accessible.h"

#include "views/log/log_view.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QPointer>
#include <QScrollBar>
#include <QWindow>

#include <algorithm>

namespace {
// One line of the log view, found by its model row.
class LogLineAccessible : public QAccessibleInterface {
public:
    LogLineAccessible(LogView *view, int row) : view_(view), row_(row) {}

    // A row can vanish while its item is still held, for instance when the model is cleared or
    // filtered, and the guarded pointer turns null once the view is destroyed. The methods that
    // read the model check this first.
    bool isValid() const override { return view_ && row_ < view_->model()->rowCount(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(view_); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    void setText(QAccessible::Text, const QString &) override {}

    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name || !isValid())
            return {};
        return view_->model()->index(row_, 0).data(Qt::DisplayRole).toString();
    }

    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect r = view_->visualRect(view_->model()->index(row_, 0));
        // Accessibility rectangles are in screen coordinates, while visualRect answers in those of
        // the viewport.
        return QRect(view_->viewport()->mapToGlobal(r.topLeft()), r.size());
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.selectable = true;
        s.readOnly = true;
        if (!isValid())
            return s;
        s.selected = view_->selectionModel()->isRowSelected(row_, QModelIndex());
        const QRect r = view_->visualRect(view_->model()->index(row_, 0));
        // The newest line is exposed even when scrolled away, so a child can lie outside the
        // viewport and has to say so.
        s.invisible = s.offscreen = !view_->viewport()->rect().intersects(r);
        return s;
    }

private:
    QPointer<LogView> view_;
    int row_;
};

QAccessibleInterface *log_view_factory(const QString &class_name, QObject *object)
{
    if (class_name == QLatin1String("LogView"))
        if (auto *view = qobject_cast<LogView *>(object))
            return new LogViewAccessible(view);
    return nullptr;
}
} // namespace

LogViewAccessible::LogViewAccessible(LogView *view) : QAccessibleWidget(view, QAccessible::List) {}

LogViewAccessible::~LogViewAccessible()
{
    // The items belong to Qt's accessibility cache, and this class holds only their ids, so they
    // must be deleted by id.
    for (const QAccessible::Id id : std::as_const(lines_))
        QAccessible::deleteAccessibleInterface(id);
}

void LogViewAccessible::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(log_view_factory);
        return true;
    }();
    Q_UNUSED(installed);
}

LogView *LogViewAccessible::view() const { return static_cast<LogView *>(widget()); }

QList<int> LogViewAccessible::exposed_rows() const
{
    const LogView *v = view();
    const int rows = v->model()->rowCount();
    QList<int> exposed;
    if (rows == 0)
        return exposed;
    const int height = std::max(1, v->row_height());
    const int top = v->verticalScrollBar()->value();
    const int first = std::clamp(top / height, 0, rows - 1);
    // The last pixel in sight is top + height - 1, so a row starting just below the edge is left
    // out. With rows of 20, top 50 and a viewport of 100, first is 2 and last is 149 / 20 = 7.
    const int last = std::clamp((top + std::max(1, v->viewport()->height()) - 1) / height, first, rows - 1);
    for (int row = first; row <= last; ++row)
        exposed << row;
    if (last != rows - 1)
        exposed << rows - 1; // the newest line, wherever the view is scrolled
    return exposed;
}

int LogViewAccessible::childCount() const { return int(exposed_rows().size()); }

QAccessibleInterface *LogViewAccessible::child(int index) const
{
    const QList<int> rows = exposed_rows();
    if (index < 0 || index >= rows.size())
        return nullptr;
    const int row = rows[index];
    auto found = lines_.constFind(row);
    if (found == lines_.constEnd()) {
        auto *line = new LogLineAccessible(view(), row);
        // Registering hands the item to the cache, and later calls for the same row find the same
        // id.
        found = lines_.insert(row, QAccessible::registerAccessibleInterface(line));
    }
    return QAccessible::accessibleInterface(*found);
}

int LogViewAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    if (!child)
        return -1;
    const QAccessible::Id id = QAccessible::uniqueId(const_cast<QAccessibleInterface *>(child));
    const int row = lines_.key(id, -1);
    // A cached item whose row is no longer exposed gives -1, as does an unknown one.
    return row < 0 ? -1 : int(exposed_rows().indexOf(row));
}

QString LogViewAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
        return QCoreApplication::translate("LogView", "日志");
    return QAccessibleWidget::text(t);
}
