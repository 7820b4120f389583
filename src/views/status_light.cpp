/*
 * Draws the light through style sheets and redraws only when current_state changes. A left press
 * on a clickable light goes through setState() as well.
 */
#include "views/status_light.h"

#include <QMouseEvent>

StatusLight::StatusLight(bool clickable, QWidget *parent) : QLabel(parent), clickable_(clickable)
{
    setFixedSize(16, 16);
    if (clickable_)
        setCursor(Qt::PointingHandCursor);
    // current_state starts empty, so this is not skipped as a repeat and the light begins as off.
    setState(0);
}

void StatusLight::setState(int state)
{
    const bool on = state != 0;
    if (current_state == on)
        return;
    setStyleSheet(QStringLiteral("background-color: %1; border-radius: 8px; border: 1px solid black;")
                      .arg(on ? QStringLiteral("#00FF00") : QStringLiteral("gray")));
    current_state = on;
}

void StatusLight::setUnknown()
{
    if (!current_state)
        return;
    setStyleSheet(QStringLiteral("background-color: transparent; border-radius: 8px; border: 1px dashed gray;"));
    current_state.reset();
}

void StatusLight::mousePressEvent(QMouseEvent *event)
{
    if (clickable_ && event->button() == Qt::LeftButton) {
        // The state changes before clicked() is emitted, so slots see the new one; unknown turns
        // to on.
        setState(!is_on());
        emit clicked();
    }
    QLabel::mousePressEvent(event);
}
