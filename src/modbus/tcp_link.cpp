#include "modbus/tcp_link.h"

#include "core/errors.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QUrl>

namespace {
const QString scheme = QStringLiteral("tcp://");
} // namespace

bool TcpLink::is_tcp_name(const QString &name)
{
    // Looks at the prefix alone, so a name that passes here may still be rejected by parse.
    return name.trimmed().startsWith(scheme, Qt::CaseInsensitive);
}

std::optional<TcpLink::Address> TcpLink::parse(const QString &name)
{
    if (!is_tcp_name(name))
        return std::nullopt;
    const QUrl url(name.trimmed(), QUrl::StrictMode);
    // QUrl gives port -1 when none is written, so the port is mandatory. A lone "/" as path is
    // tolerated; user info, a longer path, a query or a fragment is refused.
    if (!url.isValid() || url.host().isEmpty() || url.port() < 1 || !url.userInfo().isEmpty() ||
        !(url.path().isEmpty() || url.path() == u"/") || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    return Address{url.host(), static_cast<quint16>(url.port())};
}

TcpLink::TcpLink(const QString &name, int read_timeout_ms, int connect_timeout_ms)
    : socket_(std::make_unique<QTcpSocket>()), name_(name.trimmed()), timeout_ms_(read_timeout_ms)
{
    const std::optional<Address> address = parse(name);
    if (!address)
        throw PortError(tr("无效的网络地址: %1 (应为 tcp://主机:端口)").arg(name_).toStdString());
    socket_->connectToHost(address->host, address->port);
    if (!socket_->waitForConnected(connect_timeout_ms)) {
        // The reason is taken before abort. A time-out gets its own text in seconds: 2500 ms shows
        // as 2.5.
        const QString reason = socket_->error() == QAbstractSocket::SocketTimeoutError
                                   ? tr("%1 秒内未连上").arg(connect_timeout_ms / 1000.0)
                                   : socket_->errorString();
        socket_->abort();
        throw PortError(tr("无法连接 %1: %2").arg(name_, reason).toStdString());
    }
    // Frames are small and each waits for its answer: send them at once.
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
}

TcpLink::~TcpLink()
{
    socket_->abort();
}

void TcpLink::lost()
{
    socket_->abort();
    throw PortError(tr("与 %1 的连接已断开").arg(name_).toStdString());
}

void TcpLink::check_connected()
{
    if (socket_->state() != QAbstractSocket::ConnectedState) {
        // A closed socket was never lost during this call, so it gets the plain "not connected"
        // text; one still open has just been hung up on.
        if (!socket_->isOpen())
            throw PortError(tr("%1 未连接").arg(name_).toStdString());
        lost();
    }
}

void TcpLink::discard_input()
{
    check_connected();
    // Take in whatever the system holds, then drop it with Qt's buffer.
    socket_->waitForReadyRead(0);
    socket_->readAll();
    // The wait above may be what notices a hang-up, hence the second check.
    check_connected();
}

void TcpLink::write_all(const QByteArray &bytes)
{
    check_connected();
    if (socket_->write(bytes) != bytes.size())
        lost();
    while (socket_->bytesToWrite() > 0) {
        if (!socket_->waitForBytesWritten(1000)) {
            // A time-out while still connected just waits again.
            if (socket_->state() != QAbstractSocket::ConnectedState)
                lost();
        }
    }
}

QByteArray TcpLink::read(int n)
{
    // Tests isOpen and not check_connected, which would throw away bytes buffered before a
    // hang-up.
    if (!socket_->isOpen())
        throw PortError(tr("%1 未连接").arg(name_).toStdString());
    QByteArray out;
    QDeadlineTimer deadline(timeout_ms_);
    while (out.size() < n) {
        if (socket_->bytesAvailable() == 0) {
            // The bytes that came before a hang-up are still read; then the
            // hang-up is a failure, not silence.
            if (socket_->state() != QAbstractSocket::ConnectedState)
                lost();
            const qint64 left = deadline.remainingTime();
            if (left <= 0)
                break;
            // A failed wait on a live connection goes round to the deadline check; bytes that
            // arrived together with a hang-up are read first.
            if (!socket_->waitForReadyRead(int(left)) && socket_->state() != QAbstractSocket::ConnectedState &&
                socket_->bytesAvailable() == 0)
                lost();
            continue;
        }
        out += socket_->read(n - out.size());
    }
    return out;
}

void TcpLink::set_read_timeout(int milliseconds) { timeout_ms_ = milliseconds; }

int TcpLink::read_timeout() const { return timeout_ms_; }

void TcpLink::close()
{
    if (socket_->isOpen())
        socket_->disconnectFromHost();
    // Drops whatever the orderly disconnect left unfinished, so close does not wait for the other
    // side.
    socket_->abort();
}

// Turns false on a hang-up, even while read could still return buffered bytes.
bool TcpLink::is_open() const { return socket_->state() == QAbstractSocket::ConnectedState; }

QObject *TcpLink::thread_context() { return socket_.get(); }
