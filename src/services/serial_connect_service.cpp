#include "services/serial_connect_service.h"

#include "core/errors.h"
#include "services/serial_port.h"
#include "services/tcp_link.h"

#include <QCoreApplication>
#include <QSerialPortInfo>

QStringList SerialConnectService::list_serial_ports() const
{
    QStringList names;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        names << info.systemLocation();
    return names;
}

void SerialConnectService::connect_serial(const QString &port, int baudrate, const QString &parity, int bytesize,
                                          double stopbits)
{
    // Opening throws on failure, so the earlier port object stays in place then.
    // A remote bus (tcp://HOST:PORT) takes no line settings: its device
    // server owns them.
    if (TcpLink::is_tcp_name(port))
        ser = std::make_shared<TcpLink>(port, 200);
    else
        ser = std::make_shared<SerialPort>(port, baudrate, parity, bytesize, stopbits, 200);
}

void SerialConnectService::disconnect_serial()
{
    if (!ser)
        throw PortError(QCoreApplication::translate("SerialConnectService", "串口从未打开").toStdString());
    ser->close();
}
