#pragma once
// zorvctl run by a test as a process: its exit code and output, the value at
// a path of a JSON document, and the files a command reads.
#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>

namespace zorvctl_process {

struct Run {
    int code = -1; // -1: crashed or did not end within a minute
    QString out;
    QString err;
};

// The program beside the tests (ZORV_BIN_DIR).
QString program();
// Runs zorvctl with ZORV_PORT set to port and waits for its end. With a
// file size limit (bytes; what `ulimit -f` sets, in blocks) the process
// starts with SIGXFSZ at its default, as a shell would start it.
Run run(const QString &port, const QStringList &args, qint64 file_size_limit = 0);
// The value at a path of keys and indices ("results/0/values/0") of a JSON document.
QJsonValue at(const QString &json, const QString &path);
void write_file(const QString &path, const QByteArray &bytes);
// A command set file: the header, then the count and records given in hex.
QByteArray command_set(const char *hex);

} // namespace zorvctl_process
