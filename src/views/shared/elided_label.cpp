/*
 * Keeps the full text apart from the shown one and cuts it anew whenever the text or the width
 * changes.
 */
#include "views/shared/elided_label.h"

#include <QResizeEvent>

#include <algorithm>

ElidedLabel::ElidedLabel(QWidget *parent, Qt::TextElideMode mode) : QLabel(parent), mode_(mode)
{
    // The layout ignores the hinted width, so a long text cannot widen the window.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setTextFormat(Qt::PlainText);
}

void ElidedLabel::set_full_text(const QString &text)
{
    if (text == full_)
        return;
    full_ = text;
    setToolTip(text);
    fit();
}

QSize ElidedLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

QSize ElidedLabel::sizeHint() const { return {fontMetrics().horizontalAdvance(full_) + 8, QLabel::sizeHint().height()}; }

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    fit();
}

void ElidedLabel::fit()
{
    // Always cut from the full text, so widening brings letters back.
    setText(fontMetrics().elidedText(full_, mode_, std::max(0, contentsRect().width())));
}
