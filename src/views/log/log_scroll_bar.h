#pragma once
// The log view's vertical scroll bar. A long log grows by a line at a time:
// with thousands of lines the slider does not move by a single pixel when a
// line is added, yet a plain QScrollBar paints itself again for every change
// of range or value, and that repaint was most of what a line cost on a long
// log. This one repaints only when what it shows changes: the slider's place
// and size, and whether it stands at either end (the arrows' state).
#include <QScrollBar>

class LogScrollBar : public QScrollBar {
    Q_OBJECT
public:
    explicit LogScrollBar(Qt::Orientation orientation, QWidget *parent = nullptr);

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Look {
        QRect slider;
        bool at_minimum = false;
        bool at_maximum = false;
        bool operator==(const Look &) const = default;
    };
    Look look() const;

    Look painted_;
    bool painted_once_ = false;
};
