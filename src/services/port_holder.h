#pragma once
// Who holds a serial port that could not be opened because it is locked: the
// program named by the port's UUCP lock file (/var/lock or /run/lock, the
// process id in it), or at least that another program holds it.
#include <QString>
#include <QStringList>

#include <optional>

class PortHolder {
public:
    // What the lock file says; an empty program and pid 0 when it does not.
    struct Holder {
        QString program;
        qint64 pid = 0;
        QString lock_file;
        bool is_this_process() const;
    };
    static QStringList default_lock_dirs() { return {QStringLiteral("/var/lock"), QStringLiteral("/run/lock")}; }

    // The holder, or none when the open failed for another reason than a
    // lock. lock_dirs are where lock files are looked for.
    static std::optional<Holder> find(const QString &port, const QString &open_error,
                                      const QStringList &lock_dirs = default_lock_dirs());
    // "in use by minicom (process 1234, lock file ...)", "in use by another
    // program", or empty when the open failed for another reason than a lock.
    static QString describe(const QString &port, const QString &open_error,
                            const QStringList &lock_dirs = default_lock_dirs());
};
