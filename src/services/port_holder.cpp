#include "services/port_holder.h"

#include <QCoreApplication>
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

bool PortHolder::Holder::is_this_process() const { return pid > 0 && pid == QCoreApplication::applicationPid(); }

std::optional<PortHolder::Holder> PortHolder::find(const QString &port, const QString &open_error,
                                                   const QStringList &lock_dirs)
{
    // Qt says "Permission error while locking the device" for a port that
    // another program has locked; any other failure is told as it is.
    if (!open_error.contains(QLatin1String("lock"), Qt::CaseInsensitive))
        return std::nullopt;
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
            Holder holder;
            holder.lock_file = lock;
            holder.pid = pid_in(lock);
            holder.program = holder.pid > 0 ? program_of(holder.pid) : QString();
            return holder;
        }
    }
    return Holder{};
}

QString PortHolder::describe(const QString &port, const QString &open_error, const QStringList &lock_dirs)
{
    const auto holder = find(port, open_error, lock_dirs);
    if (!holder)
        return {};
    if (holder->lock_file.isEmpty())
        return QStringLiteral("in use by another program");
    if (!holder->program.isEmpty())
        return QStringLiteral("in use by %1 (process %2, lock file %3)").arg(holder->program).arg(holder->pid).arg(holder->lock_file);
    if (holder->pid > 0)
        return QStringLiteral("in use by another program (process %1, lock file %2)").arg(holder->pid).arg(holder->lock_file);
    return QStringLiteral("in use by another program (lock file %1)").arg(holder->lock_file);
}
