/*
 * Keeps one log file for the whole process behind a mutex: opening replaces it, and each error
 * record is written to it and flushed. Records that arrive while no file is open are dropped
 * without notice. The fallback opener tries the working folder first, then the state folder.
 */
#include "core/app_log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>

namespace {
std::mutex log_mutex;
QFile *log_file = nullptr;
} // namespace

namespace AppLog {

bool open(const QString &path)
{
    std::lock_guard lock(log_mutex);
    // Deleting the QFile closes it, so a second open of the same path renames a finished file.
    delete log_file;
    log_file = nullptr;
    // The previous run's records stay readable as app.log.1: after a crash
    // the restart to look at them must not empty them.
    if (QFileInfo::exists(path)) {
        const QString previous = path + QStringLiteral(".1");
        // QFile::rename does not overwrite an existing target, so the older copy has to go first.
        QFile::remove(previous);
        QFile::rename(path, previous);
    }
    log_file = new QFile(path);
    if (!log_file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        delete log_file;
        log_file = nullptr;
        return false;
    }
    return true;
}

bool open_where_writable()
{
    if (open(QStringLiteral("app.log")))
        return true;
    const QString folder = state_folder();
    QDir().mkpath(folder);
    return open(folder + QStringLiteral("/app.log"));
}

QString state_folder()
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is treated as unset.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/zorvmodbus");
}

QString path()
{
    std::lock_guard lock(log_mutex);
    return log_file ? QFileInfo(log_file->fileName()).absoluteFilePath() : QString();
}

QString format_record(const QString &message, const QDateTime &when)
{
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss,zzz")) + QStringLiteral(" - ERROR - ") + message;
}

void error(const QString &message)
{
    QString flat = message;
    // A line break in the message would split its record over several lines.
    flat.replace(u'\n', u' ').replace(u'\r', u' ');
    const QByteArray line = (format_record(flat, QDateTime::currentDateTime()) + u'\n').toUtf8();
    std::lock_guard lock(log_mutex);
    if (!log_file)
        return;
    log_file->write(line);
    log_file->flush();
}

} // namespace AppLog
