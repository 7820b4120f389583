/*
 * Draws a two-colour light with a third, unknown look, and keeps its spoken description in step.
 * Mouse and Space input go through setState() like calls from code, and each change of state ends
 * in describe_state(), which reads current_state and the name.
 */
#include "views/shared/status_light.h"

#include <QKeyEvent>
#include <QMouseEvent>

StatusLight::StatusLight(bool clickable, QWidget *parent) : QLabel(parent), clickable_(clickable)
{
    setFixedSize(16, 16);
    if (clickable_) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
    // current_state is still empty here, so this call draws the off look; a new light is off, not
    // unknown.
    setState(0);
}

void StatusLight::set_name(const QString &name)
{
    name_ = name;
    setAccessibleName(name);
    describe_state();
}

QString StatusLight::state_text() const
{
    const QString state = !current_state ? tr("未知") : *current_state ? tr("开") : tr("关");
    return tr("%1: %2").arg(name_, state);
}

void StatusLight::describe_state()
{
    // The constructor sets a state before any name exists; set_name() describes it later.
    if (name_.isEmpty())
        return;
    const QString text = state_text();
    setAccessibleDescription(text);
    setToolTip(text);
}

void StatusLight::setState(int state)
{
    const bool on = state != 0;
    // An empty optional equals neither true nor false, so leaving the unknown state always
    // redraws.
    if (current_state == on)
        return;
    setStyleSheet(QStringLiteral("background-color: %1; border-radius: 8px; border: 1px solid black;")
                      .arg(on ? QStringLiteral("#00FF00") : QStringLiteral("gray")));
    // Must come before describe_state(), which builds its text from it.
    current_state = on;
    describe_state();
}

void StatusLight::setUnknown()
{
    if (!current_state)
        return;
    setStyleSheet(QStringLiteral("background-color: transparent; border-radius: 8px; border: 1px dashed gray;"));
    current_state.reset();
    describe_state();
}

void StatusLight::mousePressEvent(QMouseEvent *event)
{
    if (clickable_ && event->button() == Qt::LeftButton) {
        // Toggled before the signal, so a slot reads the new state from is_on(). An unknown light
        // counts as off and turns on.
        setState(!is_on());
        emit clicked();
    }
    QLabel::mousePressEvent(event);
}

void StatusLight::keyPressEvent(QKeyEvent *event)
{
    // Auto-repeat is left out so that holding Space toggles once.
    if (clickable_ && event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        setState(!is_on());
        emit clicked();
        return;
    }
    QLabel::keyPressEvent(event);
}
