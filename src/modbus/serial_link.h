#pragma once
// What the driver needs of a serial port: exactly these operations. Failures
// of the port throw PortError with the port's own error text.
#include <QByteArray>
#include <QObject>

class SerialLink {
public:
    virtual ~SerialLink() = default;
    // Drops every byte that arrived and was not read yet.
    virtual void discard_input() = 0;
    // Writes all bytes and waits until they have left.
    virtual void write_all(const QByteArray &bytes) = 0;
    // Reads up to n bytes; returns as soon as n bytes are in, or with what
    // arrived when the read time-out has run out.
    virtual QByteArray read(int n) = 0;
    virtual void set_read_timeout(int milliseconds) = 0;
    virtual int read_timeout() const = 0;
    virtual void close() = 0;
    virtual bool is_open() const = 0;
    // The object whose thread must carry out every exchange (the port's owner
    // thread); null when any thread may.
    virtual QObject *thread_context() { return nullptr; }
};
