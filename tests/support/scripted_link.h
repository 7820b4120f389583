#pragma once
// An in-memory serial link for the timing cases a real line cannot produce on
// demand (bytes that arrive only after a read has timed out). Each read() call
// takes the next scripted arrival: its in_time bytes land before the read
// takes from the input, its late bytes only after the read has returned.
#include "modbus/serial_link.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QThread>

#include <deque>
#include <functional>

class ScriptedLink : public SerialLink {
public:
    struct Arrival {
        QByteArray in_time;
        QByteArray late;
    };

    std::deque<Arrival> arrivals;
    QByteArray input;             // bytes waiting to be read
    QList<QByteArray> written;
    QStringList calls;            // "discard", "write", "read 7", in order
    QList<QThread *> threads;     // the thread of each call
    QObject *context = nullptr;   // returned by thread_context()
    // When set, each request written is answered at once by what this
    // returns for it (index counts the requests from 0); a PortError it
    // throws is the link failing under that write.
    std::function<QByteArray(int index, const QByteArray &request)> answer;

    void discard_input() override;
    void write_all(const QByteArray &bytes) override;
    QByteArray read(int n) override;
    void set_read_timeout(int milliseconds) override { timeout_ms_ = milliseconds; }
    int read_timeout() const override { return timeout_ms_; }
    void close() override { open_ = false; }
    bool is_open() const override { return open_; }
    QObject *thread_context() override { return context; }

private:
    int timeout_ms_ = 200;
    bool open_ = true;
};
