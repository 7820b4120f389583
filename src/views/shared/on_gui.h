#pragma once
// Hands work from a task's thread back to a window: f runs on the GUI thread
// with the widget, unless the widget is gone by then.
#include <QApplication>
#include <QMetaObject>
#include <QPointer>

#include <utility>

template<typename W, typename F>
void on_gui(const QPointer<W> &widget, F f)
{
    QMetaObject::invokeMethod(
        qApp, [widget, f = std::move(f)]() mutable {
            if (widget)
                f(widget.data());
        },
        Qt::QueuedConnection);
}
