/*
 * Opens a serial port with its line settings and offers blocking reads and writes on it.
 * Construction does the whole set-up: the arguments are checked, the port is opened, each setting
 * is applied, and speed and framing are read back where the system allows it. The exchange methods
 * then share that one QSerialPort and the read time-out. A failure the port reports goes through
 * fail, which closes it, so later exchanges throw that the port is not open.
 */
#include "modbus/serial_port.h"

#include "core/errors.h"
#include "modbus/line_speed.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#ifdef Q_OS_LINUX
#include <termios.h>
#endif

namespace {
// The match is exact: a lower-case "e" throws like an unknown letter.
QSerialPort::Parity parity_of(const QString &letter)
{
    if (letter == u"N")
        return QSerialPort::NoParity;
    if (letter == u"E")
        return QSerialPort::EvenParity;
    if (letter == u"O")
        return QSerialPort::OddParity;
    if (letter == u"M")
        return QSerialPort::MarkParity;
    if (letter == u"S")
        return QSerialPort::SpaceParity;
    throw PortError(SerialPort::tr("不支持的校验位: %1").arg(letter).toStdString());
}
} // namespace

SerialPort::SerialPort(const QString &port, int baudrate, const QString &parity, int bytesize, double stopbits,
                       int read_timeout_ms, bool listen_only)
    : port_(std::make_unique<QSerialPort>()), timeout_ms_(read_timeout_ms)
{
    if (port.isEmpty())
        throw PortError(tr("未选择串口").toStdString());
    // Checked before the cast to DataBits below, and check_line_settings relies on the same range
    // to index its table.
    if (bytesize < 5 || bytesize > 8)
        throw PortError(tr("不支持的数据位: %1").arg(bytesize).toStdString());
    QSerialPort::StopBits stop;
    if (stopbits == 1.0)
        stop = QSerialPort::OneStop;
    else if (stopbits == 2.0)
        stop = QSerialPort::TwoStop;
    else if (stopbits == 1.5) {
#ifdef Q_OS_LINUX
        // The Linux serial driver has no 1.5 stop bits: QSerialPort would accept
        // the setting and send one stop bit. Refuse it instead of lying.
        throw PortError(tr("此系统的串口驱动不支持 1.5 停止位").toStdString());
#else
        stop = QSerialPort::OneAndHalfStop;
#endif
    } else
        throw PortError(tr("不支持的停止位: %1").arg(stopbits).toStdString());

    port_->setPortName(port);
    if (!port_->open(listen_only ? QIODevice::ReadOnly : QIODevice::ReadWrite))
        fail(tr("无法打开串口 %1").arg(port));
    if (listen_only) {
        // Not every port has modem lines (a pseudo-terminal has none): a port
        // without them keys nothing, so a refusal here is no failure.
        port_->setRequestToSend(false);
        port_->setDataTerminalReady(false);
        port_->clearError();
    }
    // The settings are applied to the open port, so that a refusal by the driver shows here at
    // once; on a closed one QSerialPort would just store them.
    if (!port_->setBaudRate(baudrate))
        fail(tr("串口不支持波特率 %1").arg(baudrate));
    // QSerialPort reports the rate it asked for; the driver may run at another.
    if (const std::optional<long> actual = line_speed(int(port_->handle())); actual && !speed_matches(*actual, baudrate)) {
        port_->close();
        throw PortError(tr("串口不支持波特率 %1 (实际为 %2)").arg(baudrate).arg(*actual).toStdString());
    }
    // parity_of may throw with the port already open. The destructor does not run for a half-built
    // object, but port_ is destroyed and QSerialPort closes itself.
    if (!port_->setParity(parity_of(parity)))
        fail(tr("串口不支持校验位 %1").arg(parity));
    if (!port_->setDataBits(static_cast<QSerialPort::DataBits>(bytesize)))
        fail(tr("串口不支持数据位 %1").arg(bytesize));
    if (!port_->setStopBits(stop))
        fail(tr("串口不支持停止位 %1").arg(stopbits));
    if (!port_->setFlowControl(QSerialPort::NoFlowControl))
        fail(tr("串口不支持关闭流控"));
#ifdef Q_OS_LINUX
    // Comes last, since each setter above rewrites the line settings that are read back here.
    check_line_settings(parity, bytesize, stop == QSerialPort::TwoStop);
#endif
}

#ifdef Q_OS_LINUX
void SerialPort::check_line_settings(const QString &parity, int bytesize, bool two_stop_bits)
{
    // Some serial drivers take a setting without complaint and keep another
    // (a pseudo-terminal drops odd, mark and space parity): read the line
    // settings back and refuse what did not take, rather than talk wrongly.
    termios tio{};
    // Settings that cannot be read back are accepted as the setters left them.
    if (::tcgetattr(port_->handle(), &tio) != 0)
        return;
    auto refuse = [this](const QString &what) {
        port_->close();
        throw PortError(what.toStdString());
    };
    // PARENB turns parity on, PARODD picks odd, and CMSPAR makes the bit constant: mark is odd
    // plus sticky, space is sticky alone. If "O" was asked for and the driver dropped PARODD, odd
    // is false and the port is refused.
    const bool enabled = tio.c_cflag & PARENB;
    const bool odd = tio.c_cflag & PARODD;
    const bool sticky = tio.c_cflag & CMSPAR;
    bool parity_kept = false;
    if (parity == u"N")
        parity_kept = !enabled;
    else if (parity == u"E")
        parity_kept = enabled && !odd && !sticky;
    else if (parity == u"O")
        parity_kept = enabled && odd && !sticky;
    else if (parity == u"M")
        parity_kept = enabled && odd && sticky;
    else if (parity == u"S")
        parity_kept = enabled && !odd && sticky;
    if (!parity_kept)
        refuse(tr("串口不支持校验位 %1").arg(parity));
    // Indexed by bytesize - 5, so 8 data bits compare with sizes[3], CS8. CSIZE masks out the
    // other flags.
    static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    if ((tio.c_cflag & CSIZE) != sizes[bytesize - 5])
        refuse(tr("串口不支持数据位 %1").arg(bytesize));
    // One flag tells one stop bit from two; 1.5 was already refused in the constructor on this
    // system.
    if (bool(tio.c_cflag & CSTOPB) != two_stop_bits)
        refuse(tr("串口不支持停止位 %1").arg(two_stop_bits ? 2 : 1));
}
#endif

SerialPort::~SerialPort()
{
    if (port_->isOpen())
        port_->close();
}

void SerialPort::fail(const QString &what)
{
    // Read before close, which resets the device's error text.
    const QString reason = port_->errorString();
    if (port_->isOpen())
        port_->close();
    throw PortError((what + QStringLiteral(": ") + reason).toStdString());
}

void SerialPort::discard_input()
{
    if (!port_->isOpen())
        throw PortError(tr("串口未打开").toStdString());
    // Take in whatever the system holds, then drop it together with Qt's buffer.
    port_->waitForReadyRead(0);
    port_->clear(QSerialPort::Input);
    port_->readAll();
    // On a quiet line the zero wait above ends in a time-out error, which must not be taken for a
    // failure of the next exchange.
    port_->clearError();
}

void SerialPort::write_all(const QByteArray &bytes)
{
    if (!port_->isOpen())
        throw PortError(tr("串口未打开").toStdString());
    // A port opened for listening ends here too: the write is refused, and fail closes the port.
    if (port_->write(bytes) != bytes.size())
        fail(tr("串口写入失败"));
    // A second without progress is no failure: the time-out is cleared and the wait goes on until
    // Qt's buffer is empty or the port reports another error.
    while (port_->bytesToWrite() > 0) {
        if (!port_->waitForBytesWritten(1000)) {
            if (port_->error() == QSerialPort::TimeoutError) {
                port_->clearError();
                continue;
            }
            fail(tr("串口写入失败"));
        }
    }
}

QByteArray SerialPort::read(int n)
{
    if (!port_->isOpen())
        throw PortError(tr("串口未打开").toStdString());
    QByteArray out;
    // One deadline covers the whole call, not each wait: with 200 ms set and 5 of 8 bytes in after
    // 50 ms, the remaining 3 have 150 ms. Bytes already buffered are taken before the deadline is
    // looked at, so they are returned even with a time-out of 0.
    QDeadlineTimer deadline(timeout_ms_);
    while (out.size() < n) {
        if (port_->bytesAvailable() == 0) {
            const qint64 left = deadline.remainingTime();
            if (left <= 0)
                break;
            if (!port_->waitForReadyRead(int(left))) {
                const auto error = port_->error();
                if (error == QSerialPort::TimeoutError || error == QSerialPort::NoError) {
                    port_->clearError();
                    continue; // the deadline check ends the loop
                }
                fail(tr("串口读取失败"));
            }
        }
        // Takes no more than is missing; surplus bytes stay buffered for the next read.
        out += port_->read(n - out.size());
    }
    return out;
}

// read loads the value once at its start, so a change made during a read takes effect with the
// next one.
void SerialPort::set_read_timeout(int milliseconds) { timeout_ms_ = milliseconds; }

int SerialPort::read_timeout() const { return timeout_ms_; }

void SerialPort::close()
{
    if (port_->isOpen())
        port_->close();
}

bool SerialPort::is_open() const { return port_->isOpen(); }

QObject *SerialPort::thread_context() { return port_.get(); }
