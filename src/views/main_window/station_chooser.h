#pragma once
// Turns every way of choosing in the station list (a click, a press dragged
// to another row or out of the list, the arrow keys, an assistive tool) into
// one choice: the entry the list shows as selected when the gesture ends.
// While a mouse button is held the highlight may wander; nothing is chosen
// until the release. A gesture that ends with nothing selected asks for the
// previous choice to be shown again.
#include <QObject>

class QListWidget;
class QListWidgetItem;

class StationChooser : public QObject {
    Q_OBJECT
public:
    explicit StationChooser(QListWidget *list);

    // True between a mouse press in the list and its release.
    bool gesture_in_progress() const { return pressing_; }

signals:
    // The entry highlighted when the choice was made (also the same entry again).
    void chosen(QListWidgetItem *item);
    // A gesture ended with no entry highlighted.
    void nothing_chosen();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void selection_changed();
    void gesture_ended();

    QListWidget *list_;
    bool pressing_ = false;
};
