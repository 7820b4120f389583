/*
 * Relays raw bytes between a serial device and one TCP client at a time on 127.0.0.1. The
 * constructor opens the device, listens and starts a thread; run() then polls a wake pipe, the
 * device and either the listener or the current client. stop() writes to the pipe to end a poll
 * that has no timeout, joins the thread and closes the descriptors.
 */
#include "support/tcp_relay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>

namespace {
// Writes all bytes; false when the other end is gone.
bool write_all(int fd, const char *data, ssize_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}
} // namespace

TcpRelay::TcpRelay(const QString &device)
{
    device_ = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    if (device_ < 0)
        throw std::runtime_error("relay: cannot open the device");
    termios tio{};
    if (::tcgetattr(device_, &tio) == 0) {
        cfmakeraw(&tio);
        ::tcsetattr(device_, TCSANOW, &tio);
    }
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 makes the system choose one; getsockname() below reads back which.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(listener_, 1) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length) != 0 ||
        ::pipe2(wake_, O_CLOEXEC) != 0) {
        // A throwing constructor never runs the destructor, so the descriptors are closed here.
        stop();
        throw std::runtime_error("relay: cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { run(); });
}

TcpRelay::~TcpRelay() { stop(); }

QString TcpRelay::url() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(port_); }

void TcpRelay::stop()
{
    // The exchange lets only the first call write the wake byte. Descriptors are closed after the
    // join, as run() still uses them, and set to -1 so that a repeated call skips them.
    if (!stopping_.exchange(true) && wake_[1] >= 0)
        (void)!::write(wake_[1], "x", 1);
    if (thread_.joinable())
        thread_.join();
    for (int *fd : {&device_, &listener_, &wake_[0], &wake_[1]}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

void TcpRelay::run()
{
    int client = -1;
    char buffer[512];
    while (!stopping_) {
        // While a client is connected, a second one waits in the backlog.
        pollfd fds[3] = {{wake_[0], POLLIN, 0}, {client >= 0 ? client : listener_, POLLIN, 0}, {device_, POLLIN, 0}};
        // Without a client only the first two entries are polled: device input that nobody reads
        // would otherwise end every poll at once and spin the loop.
        if (::poll(fds, client >= 0 ? 3 : 2, -1) < 0)
            continue;
        if (fds[0].revents)
            break;
        if (client < 0) {
            if (fds[1].revents & POLLIN) {
                client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                const int one = 1;
                if (client >= 0)
                    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                // Bytes the device sent while nobody listened are dropped.
                tcflush(device_, TCIFLUSH);
            }
            continue;
        }
        // Tests for any event, not only POLLIN, so a hang-up or error also reaches read(), whose 0
        // or -1 then drops the client.
        if (fds[1].revents) {
            const ssize_t n = ::read(client, buffer, sizeof buffer);
            if (n <= 0 || !write_all(device_, buffer, n)) {
                ::close(client);
                client = -1;
                continue;
            }
        }
        if (fds[2].revents & POLLIN) {
            const ssize_t n = ::read(device_, buffer, sizeof buffer);
            if (n > 0 && !write_all(client, buffer, n)) {
                ::close(client);
                client = -1;
            }
        }
    }
    if (client >= 0)
        ::close(client);
}
