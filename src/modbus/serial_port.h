#pragma once
// The serial link on a real QSerialPort. The port is created, used and closed
// on the thread that creates this object (the I/O worker); exchanges asked for
// elsewhere are carried out there (see XQT518NW).
#include "modbus/serial_link.h"

#include <QCoreApplication>
#include <QSerialPort>
#include <QString>

#include <atomic>
#include <memory>

class SerialPort : public SerialLink {
    Q_DECLARE_TR_FUNCTIONS(SerialPort)
public:
    // Opens the port; throws PortError naming the setting the port refused.
    // parity: one of "N", "E", "O", "M", "S"; stopbits: 1, 1.5 or 2.
    // listen_only (the bus monitor): opened for reading only, RTS and DTR
    // dropped (they key the driver of many RS-485 adapters); write_all throws.
    SerialPort(const QString &port, int baudrate, const QString &parity, int bytesize, double stopbits,
               int read_timeout_ms = 200, bool listen_only = false);
    ~SerialPort() override;

    void discard_input() override;
    void write_all(const QByteArray &bytes) override;
    QByteArray read(int n) override;
    void set_read_timeout(int milliseconds) override;
    int read_timeout() const override;
    void close() override;
    bool is_open() const override;
    QObject *thread_context() override;

    QSerialPort *port() { return port_.get(); }

private:
    [[noreturn]] void fail(const QString &what);
    // Refuses line settings that the system's driver did not keep.
    void check_line_settings(const QString &parity, int bytesize, bool two_stop_bits);
    std::unique_ptr<QSerialPort> port_;
    // Set from the GUI thread by the scan while the worker may be reading.
    std::atomic<int> timeout_ms_;
};
