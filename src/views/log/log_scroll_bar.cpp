#include "views/log/log_scroll_bar.h"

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

void LogScrollBar::sliderChange(SliderChange change)
{
    if ((change == SliderRangeChange || change == SliderValueChange) && painted_once_ && look() == painted_)
        return; // nothing to see has changed
    QScrollBar::sliderChange(change);
}

void LogScrollBar::paintEvent(QPaintEvent *event)
{
    painted_ = look();
    painted_once_ = true;
    QScrollBar::paintEvent(event);
}
