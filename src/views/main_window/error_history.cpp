/*
 * Keeps a bounded list of timed failures and announces each addition.
 */
#include "views/main_window/error_history.h"

void ErrorHistory::add(const QString &message, const QDateTime &when)
{
    entries_.append({when, message});
    // The oldest entries sit in front and go first; listeners are told only after the trimming.
    if (entries_.size() > kept)
        entries_.remove(0, entries_.size() - kept);
    emit changed();
}

QStringList ErrorHistory::lines() const
{
    QStringList out;
    for (auto it = entries_.crbegin(); it != entries_.crend(); ++it)
        out << it->when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral("  ") + it->message;
    return out;
}
