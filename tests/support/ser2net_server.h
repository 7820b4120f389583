#pragma once
// Debian's ser2net run by a test: bridges a serial device (the simulated
// bus's pseudo-terminal) to a TCP port on 127.0.0.1 in raw mode, as a serial
// device server in a test rack does.
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class Ser2NetServer {
public:
    // Whether the program is installed.
    static bool available();
    // Starts ser2net on a free port and waits until it accepts connections.
    // Returns an error text, empty on success.
    QString start(const QString &device);
    ~Ser2NetServer();

    int port() const { return port_; }
    QString url() const;
    // Ends the process (a device server going away); waits for its end.
    void stop();

private:
    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
};
