/*
 * Runs ser2net as a child process that bridges a serial device to a loopback TCP port. start()
 * finds the program, picks a port, writes a configuration into the temporary folder and then
 * probes the port until something accepts or the process ends. stop() ends the process, and the
 * destructor calls it too.
 */
#include "support/ser2net_server.h"

#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace {
QString program()
{
    return QStandardPaths::findExecutable(QStringLiteral("ser2net"),
                                          {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin"),
                                           QStringLiteral("/usr/bin"), QStringLiteral("/sbin")});
}

int free_port()
{
    // Port 0 lets the system choose; the probe closes on return, which frees the number for
    // ser2net to bind.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}
} // namespace

bool Ser2NetServer::available() { return !program().isEmpty(); }

QString Ser2NetServer::url() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(port_); }

QString Ser2NetServer::start(const QString &device)
{
    if (!available())
        return QStringLiteral("ser2net is not installed");
    port_ = free_port();
    if (port_ == 0)
        return QStringLiteral("no free port");
    const QString config = dir_.filePath(QStringLiteral("ser2net.yaml"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write the configuration");
    // Raw TCP, the line settings set by the server, modem lines ignored (a
    // pseudo-terminal has none).
    file.write(QStringLiteral("connection: &bus\n"
                              "  accepter: tcp,127.0.0.1,%1\n"
                              "  connector: serialdev,%2,9600n81,local\n"
                              "  options:\n"
                              "    kickolduser: true\n")
                   .arg(port_)
                   .arg(device)
                   .toUtf8());
    // Closed first so that buffered text is in the file before ser2net reads it.
    file.close();
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(program(), {QStringLiteral("-n"), QStringLiteral("-c"), config, QStringLiteral("-P"),
                               dir_.filePath(QStringLiteral("ser2net.pid"))});
    if (!process_.waitForStarted(5000))
        return QStringLiteral("ser2net did not start: ") + process_.errorString();
    const bool listening = QTest::qWaitFor(
        [this] {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, quint16(port_));
            const bool up = probe.waitForConnected(200);
            probe.abort();
            // A process that has exited also ends the wait, so a failed start is reported without
            // using up the 10 seconds. The state check below tells the two apart.
            return up || process_.state() != QProcess::Running;
        },
        10000);
    if (!listening || process_.state() != QProcess::Running)
        return QStringLiteral("ser2net does not listen on port %1").arg(port_);
    return {};
}

void Ser2NetServer::stop()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    // A polite request comes first; kill() follows only if the process is still there after 5
    // seconds.
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

Ser2NetServer::~Ser2NetServer() { stop(); }
