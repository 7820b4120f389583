#pragma once
// The serial link: lists the system's ports, opens one with the chosen line
// settings and closes it.
#include "modbus/serial_link.h"

#include <QString>
#include <QStringList>

#include <memory>

class SerialConnectService {
public:
    QStringList list_serial_ports() const;
    // Opens the port (read time-out 0.2 s); throws PortError when it cannot be
    // opened or refuses a setting. Replaces any earlier port object. A port
    // named tcp://HOST:PORT is a remote bus behind a serial device server: the
    // line settings are then ignored.
    void connect_serial(const QString &port, int baudrate, const QString &parity, int bytesize, double stopbits);
    // Closes the port; fails when no port was ever opened.
    void disconnect_serial();

    // The current port object (absent before the first connect). Shared with
    // the driver bound to it, so that the old port lives while its driver does.
    // Written and read by the connect and disconnect tasks on the I/O worker;
    // the request service publishes it to other threads with its driver.
    std::shared_ptr<SerialLink> ser;
};
