/*
 * Skips repaints that would show the same slider and answers the others from a cached pixmap where
 * it can. sliderChange compares the present look with the one last painted, and paintEvent redraws
 * the pixmap when the scene differs.
 */
#include "views/log/log_scroll_bar.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

LogScrollBar::LogScrollBar(Qt::Orientation orientation, QWidget *parent) : QScrollBar(orientation, parent) {}

LogScrollBar::Look LogScrollBar::look() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
            value() == minimum(), value() == maximum()};
}

LogScrollBar::Scene LogScrollBar::scene() const
{
    return {look(), size(), devicePixelRatio(), palette().cacheKey(), isEnabled(), isActiveWindow()};
}

void LogScrollBar::sliderChange(SliderChange change)
{
    // Compared with the last painted look, not the last change, so steps too small to see add up
    // until the slider moves a pixel.
    if ((change == SliderRangeChange || change == SliderValueChange) && painted_once_ && look() == painted_)
        return; // nothing to see has changed
    QScrollBar::sliderChange(change);
}

void LogScrollBar::paintEvent(QPaintEvent *event)
{
    // render below calls paintEvent again for the pixmap; this branch lets the style draw it and
    // ends the recursion.
    if (rendering_) {
        QScrollBar::paintEvent(event);
        return;
    }
    painted_ = look();
    painted_once_ = true;
    // Hover and a pressed arrow or slider change the picture in ways the
    // scene does not hold: drawn by the style then, as QScrollBar does.
    if (underMouse() || isSliderDown()) {
        picture_ = QPixmap();
        ++styled_paints_;
        QScrollBar::paintEvent(event);
        return;
    }
    const Scene now = scene();
    if (picture_.isNull() || !(picture_scene_ == now)) {
        picture_ = QPixmap(size() * now.ratio);
        picture_.setDevicePixelRatio(now.ratio);
        picture_.fill(Qt::transparent);
        rendering_ = true;
        render(&picture_, QPoint(), QRegion(), RenderFlag::DrawChildren);
        rendering_ = false;
        picture_scene_ = now;
        ++styled_paints_;
    }
    QPainter painter(this);
    // The source rectangle is in the pixmap's device pixels: at ratio 2, a rectangle starting at y
    // 10 is copied from y 20.
    painter.drawPixmap(event->rect(), picture_, QRectF(QPointF(event->rect().topLeft()) * now.ratio,
                                                       QSizeF(event->rect().size()) * now.ratio));
}
