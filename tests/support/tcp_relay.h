#pragma once
// A stand-in for a serial device server: listens on 127.0.0.1 and relays the
// bytes of one TCP client to a serial device (the simulated bus's
// pseudo-terminal) and back, unchanged, on a thread of its own.
#include <QString>

#include <atomic>
#include <thread>

class TcpRelay {
public:
    // Opens the device and starts listening on a free port of 127.0.0.1.
    // Throws std::runtime_error.
    explicit TcpRelay(const QString &device);
    ~TcpRelay();
    TcpRelay(const TcpRelay &) = delete;
    TcpRelay &operator=(const TcpRelay &) = delete;

    int port() const { return port_; }
    // "tcp://127.0.0.1:PORT"
    QString url() const;
    // Closes the client's connection and the listener, like a device server
    // that goes away. Waits until the relay's thread has ended.
    void stop();

private:
    void run();

    int device_ = -1;
    int listener_ = -1;
    int port_ = 0;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};
