#include "views/main_window/station_chooser.h"

#include <QEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QTimer>

StationChooser::StationChooser(QListWidget *list) : QObject(list), list_(list)
{
    // The viewport takes the mouse: it keeps the grab from the press to the
    // release, wherever the pointer goes meanwhile.
    list_->viewport()->installEventFilter(this);
    connect(list_, &QListWidget::itemSelectionChanged, this, &StationChooser::selection_changed);
}

bool StationChooser::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == list_->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            pressing_ = true;
            break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent *>(event)->buttons() == Qt::NoButton && pressing_) {
                pressing_ = false;
                // After the list has handled the release itself: the
                // highlight is then final.
                QTimer::singleShot(0, this, &StationChooser::gesture_ended);
            }
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void StationChooser::selection_changed()
{
    if (pressing_)
        return; // the release decides
    const QList<QListWidgetItem *> selected = list_->selectedItems();
    if (selected.size() == 1)
        emit chosen(selected.first());
}

void StationChooser::gesture_ended()
{
    if (pressing_)
        return; // a new press began before this ran: its release decides
    const QList<QListWidgetItem *> selected = list_->selectedItems();
    if (selected.size() == 1)
        emit chosen(selected.first());
    else
        emit nothing_chosen();
}
