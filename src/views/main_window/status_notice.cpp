/*
 * Shows one message at a time in a label and clears it by a single-shot timer. Both public calls
 * meet in show_message, which keeps the full text so that fit_text can cut it anew at each resize.
 */
#include "views/main_window/status_notice.h"

#include <QResizeEvent>
#include <QTimer>

StatusNotice::StatusNotice(QWidget *parent) : QLabel(parent), timer_(new QTimer(this))
{
    setObjectName(QStringLiteral("status_notice"));
    setTextFormat(Qt::PlainText);
    // Takes the room the status bar has left and never asks for more: the
    // text is cut to fit, the tooltip holds it whole.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &StatusNotice::clear_message);
}

void StatusNotice::show_failure(const QString &message) { show_message(message, true); }

void StatusNotice::show_success(const QString &message) { show_message(message, false); }

void StatusNotice::show_message(const QString &message, bool failure)
{
    message_ = message;
    failure_ = failure;
    setStyleSheet(failure ? QStringLiteral("color: #c62828; font-weight: bold;") : QStringLiteral("color: #2e7d32;"));
    setToolTip(message);
    fit_text();
    // Starting a running timer restarts it: a second message 6 s after the first stays its full 10
    // s.
    timer_->start(shown_ms);
}

void StatusNotice::clear_message()
{
    message_.clear();
    failure_ = false;
    setToolTip(QString());
    clear();
}

void StatusNotice::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    fit_text();
}

void StatusNotice::fit_text()
{
    // Cut from message_, not from the label's text, so widening the bar brings back what was
    // elided.
    const QString first_line = message_.section(u'\n', 0, 0);
    setText(fontMetrics().elidedText(first_line, Qt::ElideRight, std::max(0, contentsRect().width())));
}
