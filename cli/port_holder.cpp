#include "port_holder.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstring>

namespace {

// The process id written in a lock file: ten ASCII digits (the usual form) or
// a binary int (the old one).
qint64 pid_in(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = f.read(64);
    bool ok = false;
    const qint64 pid = bytes.trimmed().toLongLong(&ok);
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
    // The device's own name, as lock files are named after it.
    const QString device = QFileInfo(QFileInfo(port).canonicalFilePath().isEmpty() ? port : QFileInfo(port).canonicalFilePath()).fileName();
    for (const QString &dir : lock_dirs) {
        const QString lock = dir + QStringLiteral("/LCK..") + device;
        if (!QFileInfo::exists(lock))
            continue;
        const qint64 pid = pid_in(lock);
        const QString name = pid > 0 ? program_of(pid) : QString();
        if (!name.isEmpty())
            return QStringLiteral("in use by %1 (process %2, lock file %3)").arg(name).arg(pid).arg(lock);
        if (pid > 0)
            return QStringLiteral("in use by another program (process %1, lock file %2)").arg(pid).arg(lock);
        return QStringLiteral("in use by another program (lock file %1)").arg(lock);
    }
    return QStringLiteral("in use by another program");
}
