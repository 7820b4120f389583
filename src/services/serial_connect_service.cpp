#include "services/serial_connect_service.h"

#include "services/bus_monitor.h"

#include "core/errors.h"
#include "modbus/serial_port.h"
#include "modbus/tcp_link.h"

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
    // The bus monitor of this program listens there: a master would talk over
    // the bus it only means to hear.
    if (BusMonitor::is_listening(port))
        throw PortError(QCoreApplication::translate("SerialConnectService", "总线监听正在监听 %1: 请先停止监听再连接")
                            .arg(port)
                            .toStdString());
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
