/*
 * Runs zorvctl as a child process and hands back its exit code and both output streams, decoded as
 * UTF-8. The port travels in the environment, not among the arguments. The other helpers prepare
 * input files and pick single values out of JSON text.
 */
#include "support/zorvctl_process.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>
#include <sys/resource.h>

namespace zorvctl_process {

QString program()
{
    return qEnvironmentVariable("ZORV_BIN_DIR", QStringLiteral(".")) + QStringLiteral("/zorvctl");
}

Run run(const QString &port, const QStringList &args, qint64 file_size_limit)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZORV_PORT"), port);
    p.setProcessEnvironment(env);
    if (file_size_limit > 0)
        p.setChildProcessModifier([file_size_limit] {
            const rlimit limit{rlim_t(file_size_limit), rlim_t(file_size_limit)};
            setrlimit(RLIMIT_FSIZE, &limit);
            // An ignored signal stays ignored across exec, so the default is restored in the
            // child; a write past the limit can then end it, which gives code -1.
            std::signal(SIGXFSZ, SIG_DFL);
        });
    p.start(program(), args);
    Run r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QJsonValue at(const QString &json, const QString &path)
{
    QJsonValue v = QJsonDocument::fromJson(json.toUtf8()).object();
    for (const QString &key : path.split(u'/')) {
        bool index = false;
        const int i = key.toInt(&index);
        // A numeric key is taken as an array index: "results/0" gives element 0 of results. A
        // missing key or index gives an Undefined value.
        v = index ? v.toArray().at(i) : v.toObject().value(key);
    }
    return v;
}

void write_file(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QByteArray command_set(const char *hex)
{
    QByteArray bytes("zorv command set file");
    // 21 characters of text and 43 zero bytes make a header of 64 bytes.
    bytes.append(64 - bytes.size(), '\0');
    return bytes + QByteArray::fromHex(hex);
}

} // namespace zorvctl_process
