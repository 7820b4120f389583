/*
 * Appends batches of lines to one open file and moves to a numbered next part when a batch would
 * take the file past the limit. The open file is itself the recording state, and listeners follow
 * it through state_changed.
 */
#include "views/log/log_recorder.h"

#include <QDir>
#include <QFileInfo>

LogRecorder::LogRecorder(QObject *parent) : QObject(parent) {}

// For part 2, "trace.txt" becomes "trace.2.txt", "a.tar.gz" becomes "a.tar.2.gz", and "trace"
// without a suffix becomes "trace.2".
QString LogRecorder::part_path(const QString &path, int part)
{
    if (part <= 1)
        return path;
    const QFileInfo info(path);
    const QString number = QString::number(part);
    const QString name = info.suffix().isEmpty()
        ? info.fileName() + u'.' + number
        : info.completeBaseName() + u'.' + number + u'.' + info.suffix();
    return info.dir().filePath(name);
}

bool LogRecorder::open_part(int part, QString *error)
{
    file_.setFileName(part_path(base_path_, part));
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append)) {
        if (error)
            *error = file_.errorString();
        return false;
    }
    part_ = part;
    return true;
}

bool LogRecorder::start(const QString &path, QString *error)
{
    // An earlier recording ends first, so it stays ended even if the new file cannot be opened.
    stop();
    base_path_ = path;
    if (!open_part(1, error))
        return false;
    emit state_changed(true, file_.fileName());
    return true;
}

void LogRecorder::stop()
{
    if (!file_.isOpen())
        return;
    file_.close();
    emit state_changed(false, QString());
}

void LogRecorder::record(const QStringList &lines)
{
    if (!file_.isOpen() || lines.isEmpty())
        return;
    QByteArray bytes;
    for (const QString &line : lines) {
        bytes += line.toUtf8();
        bytes += '\n';
    }
    // A batch is never split between parts. The first test lets a batch larger than the limit go
    // into an empty file.
    if (file_.size() > 0 && file_.size() + bytes.size() > rotation_size_) {
        file_.close();
        QString error;
        if (!open_part(part_ + 1, &error)) {
            emit state_changed(false, QString());
            emit failed(error);
            return;
        }
        emit state_changed(true, file_.fileName());
    }
    // Written through to the system at once: a crash of the program after
    // this call loses nothing of these lines.
    if (file_.write(bytes) != bytes.size() || !file_.flush()) {
        const QString error = file_.errorString();
        // Closed before the signals go out, so a listener that logs the failure finds recording
        // already off.
        file_.close();
        emit state_changed(false, QString());
        emit failed(error);
    }
}
