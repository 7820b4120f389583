#pragma once
// The serial link carried over TCP: the same RTU frames, CRC included, sent to
// a serial device server (ser2net in raw mode, an RS-485-to-Ethernet converter
// in "TCP server" mode) that puts them on its bus. The device server owns the
// line settings. Like SerialPort, the socket is created, used and closed on
// the thread that creates this object (the I/O worker).
#include "modbus/serial_link.h"

#include <QCoreApplication>
#include <QString>
#include <QTcpSocket>

#include <atomic>
#include <memory>
#include <optional>

class TcpLink : public SerialLink {
    Q_DECLARE_TR_FUNCTIONS(TcpLink)
public:
    struct Address {
        QString host;
        quint16 port = 0;
    };
    // "tcp://HOST:PORT" (any case for the scheme): whether a port name means a
    // remote bus, and its host and port when the name is well formed.
    static bool is_tcp_name(const QString &name);
    static std::optional<Address> parse(const QString &name);

    // Connects; throws PortError when the name is malformed, the connection is
    // refused or does not come within connect_timeout_ms.
    explicit TcpLink(const QString &name, int read_timeout_ms = 200, int connect_timeout_ms = 3000);
    ~TcpLink() override;

    void discard_input() override;
    void write_all(const QByteArray &bytes) override;
    QByteArray read(int n) override;
    void set_read_timeout(int milliseconds) override;
    int read_timeout() const override;
    void close() override;
    bool is_open() const override;
    QObject *thread_context() override;

private:
    // Throws the plain "connection lost" failure (closing the socket first).
    [[noreturn]] void lost();
    void check_connected();
    std::unique_ptr<QTcpSocket> socket_;
    QString name_;
    // Set from the GUI thread by the scan while the worker may be reading.
    std::atomic<int> timeout_ms_;
};
