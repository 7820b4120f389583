#pragma once
// The log view's scroll bars. A long log grows by a line at a time:
// with thousands of lines the slider does not move by a single pixel when a
// line is added, yet a plain QScrollBar paints itself again for every change
// of range or value (QAbstractSlider::setRange asks for a repaint itself), and
// that repaint was most of what a line cost on a long log. This one repaints
// only when what it shows changes: the slider's place and size, and whether it
// stands at either end (the arrows' state). A repaint that Qt asks for anyway
// copies the picture last drawn, as long as nothing else it shows (size,
// palette, hover, a pressed control) can differ. The horizontal bar, shown
// when decoded lines are wider than the view, is repainted with every
// scrolled line too, and copies its picture the same way.
#include <QPixmap>
#include <QScrollBar>

class LogScrollBar : public QScrollBar {
    Q_OBJECT
public:
    explicit LogScrollBar(Qt::Orientation orientation, QWidget *parent = nullptr);

    // Paints drawn by the style since construction (a test sees the copies).
    int styled_paints() const { return styled_paints_; }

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
    // What else the picture depends on; a copy is used only while it holds.
    struct Scene {
        Look look;
        QSize size;
        qreal ratio = 1;
        qint64 palette = 0;
        bool enabled = false;
        bool active = false;
        bool operator==(const Scene &) const = default;
    };
    Scene scene() const;

    Look painted_;
    bool painted_once_ = false;
    QPixmap picture_;
    Scene picture_scene_;
    bool rendering_ = false;
    int styled_paints_ = 0;
};
