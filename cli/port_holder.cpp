#include "port_holder.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstring>

namespace {

// The process id written in a lock file: ASCII digits on the first line (the
// UUCP form, and Qt's, which adds the program and host on lines of their
// own) or a binary int (the old form).
qint64 pid_in(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = f.read(256);
    bool ok = false;
    const qint64 pid = bytes.split('\n').value(0).trimmed().toLongLong(&ok);
    if (ok)
        return pid;
    if (bytes.size() == 4) {
        qint32 binary = 0;
        std::memcpy(&binary, bytes.constData(), 4);
        return binary;
    }
    return 0;
}

QString program_of(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(f.readAll()).trimmed();
}

} // namespace

QString PortHolder::describe(const QString &port, const QString &open_error, const QStringList &lock_dirs)
{
    // Qt says "Permission error while locking the device" for a port that
    // another program has locked; any other failure is told as it is.
    if (!open_error.contains(QLatin1String("lock"), Qt::CaseInsensitive))
        return {};
    // Lock files are named after the device: its path under /dev with each
    // "/" made "_" (Qt, for /dev/pts/1 "pts_1"), or its file name (UUCP
    // programs, "ttyUSB0"); a symbolic link is followed too.
    QStringList names;
    for (const QString &path : {port, QFileInfo(port).canonicalFilePath()}) {
        if (path.isEmpty())
            continue;
        QString under_dev = path.startsWith(QLatin1String("/dev/")) ? path.mid(5) : path;
        names << under_dev.replace(u'/', u'_') << QFileInfo(path).fileName();
    }
    names.removeDuplicates();
    for (const QString &dir : lock_dirs) {
        for (const QString &name : names) {
            const QString lock = dir + QStringLiteral("/LCK..") + name;
            if (!QFileInfo::exists(lock))
                continue;
            const qint64 pid = pid_in(lock);
            const QString program = pid > 0 ? program_of(pid) : QString();
            if (!program.isEmpty())
                return QStringLiteral("in use by %1 (process %2, lock file %3)").arg(program).arg(pid).arg(lock);
            if (pid > 0)
                return QStringLiteral("in use by another program (process %1, lock file %2)").arg(pid).arg(lock);
            return QStringLiteral("in use by another program (lock file %1)").arg(lock);
        }
    }
    return QStringLiteral("in use by another program");
}
