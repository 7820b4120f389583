#pragma once
// Who holds a serial port that could not be opened because it is locked: the
// program named by the port's UUCP lock file (/var/lock or /run/lock, the
// process id in it), or at least that another program holds it.
#include <QString>
#include <QStringList>

class PortHolder {
public:
    // "in use by minicom (process 1234)", "in use by another program", or
    // empty when the open failed for another reason than a lock. lock_dirs
    // are where lock files are looked for.
    static QString describe(const QString &port, const QString &open_error,
                            const QStringList &lock_dirs = {QStringLiteral("/var/lock"), QStringLiteral("/run/lock")});
};
