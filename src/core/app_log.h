#pragma once
// The error log app.log: begun empty at every start, the previous run's file
// kept as app.log.1; error records only, one line
// each ("2024-03-05 14:07:09,042 - ERROR - message"), written under a mutex from
// any thread and flushed at once.
#include <QDateTime>
#include <QString>

namespace AppLog {
// Opens the log file empty, the file that was there renamed with ".1" added
// (replacing the one before). Returns false when it cannot be opened.
bool open(const QString &path = QStringLiteral("app.log"));
// Opens app.log in the working folder when it can be written there, else in
// the user's state folder (state_folder()). Returns false when neither opens.
bool open_where_writable();
// $XDG_STATE_HOME/zorvmodbus, by default ~/.local/state/zorvmodbus.
QString state_folder();
// The absolute path of the open log file, or an empty text.
QString path();
void error(const QString &message);
// The record line for a message at the given time (exposed for tests).
QString format_record(const QString &message, const QDateTime &when);
} // namespace AppLog
