/*
 * Answers Modbus RTU requests over a pseudo-terminal and formats frames for tests. PtyPeer's
 * thread collects bytes from the master side, cuts them into requests by function code, records
 * each one and writes back whatever the responder returns. RegisterBank can be that responder: it
 * checks node and CRC, then reads or writes its words. The test and the peer thread share the
 * recorded frames, the responder and the bank's registers, each guarded by its owner's mutex.
 * Framing itself checks no CRC, so damaged requests are recorded too.
 */
#include "support/pty_peer.h"

#include "modbus/modbus_rtu.h"
#include "device/register_names.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace frames {

QByteArray from_hex(const char *spaced_hex) { return QByteArray::fromHex(QByteArray(spaced_hex).replace(' ', "")); }

QString to_hex(const QByteArray &bytes) { return QString::fromLatin1(bytes.toHex(' ').toUpper()); }

QByteArray with_crc(QByteArray frame) { return modbus_rtu::with_crc(std::move(frame)); }

QByteArray read_reply(int node, const QByteArray &data) { return modbus_rtu::read_reply(std::uint8_t(node), data); }

QByteArray exception_reply(int node, int function, int code)
{
    return modbus_rtu::exception_reply(std::uint8_t(node), std::uint8_t(function), std::uint8_t(code));
}

QByteArray write_echo(const QByteArray &request) { return modbus_rtu::write_reply(request); }

static std::uint16_t word_at(const QByteArray &b, int i) { return modbus_rtu::u16_at(b, i); }

QString describe(const QByteArray &request)
{
    // Eight bytes is the shortest request decoded here: node, function, two words and the CRC.
    if (request.size() < 8)
        return QStringLiteral("? ") + to_hex(request);
    const int node = std::uint8_t(request.at(0));
    const int function = std::uint8_t(request.at(1));
    const int address = word_at(request, 2);
    // Registers by their names in the map; a number for one outside it.
    const QString reg = register_name(std::uint16_t(address)).isEmpty() ? QString::number(address)
                                                                         : register_name(std::uint16_t(address));
    switch (function) {
    case 3:
        return QStringLiteral("%1 R %2 %3").arg(node).arg(reg).arg(word_at(request, 4));
    case 6:
        return QStringLiteral("%1 W %2 %3").arg(node).arg(reg).arg(word_at(request, 4));
    case 16:
        // Skips the 7 bytes before the data and drops the 2 CRC bytes: a 13-byte request for two
        // registers leaves 4 data bytes, shown as 8 hex digits.
        return QStringLiteral("%1 M %2 %3")
            .arg(node)
            .arg(reg)
            .arg(QString::fromLatin1(request.mid(7, request.size() - 9).toHex().toUpper()));
    default:
        return QStringLiteral("? ") + to_hex(request);
    }
}

QStringList describe(const QList<QByteArray> &requests)
{
    QStringList out;
    for (const QByteArray &r : requests)
        out << describe(r);
    return out;
}

} // namespace frames

PtyPeer::PtyPeer()
{
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
        throw std::runtime_error("no pseudo-terminal available");
    path_ = QString::fromLocal8Bit(ptsname(master_));
    // Raw from the start: no echo, no line editing, even before the port under
    // test sets its own mode.
    slave_ = ::open(ptsname(master_), O_RDWR | O_NOCTTY);
    if (slave_ < 0)
        throw std::runtime_error("cannot open the pseudo-terminal's slave side");
    termios tio{};
    tcgetattr(slave_, &tio);
    cfmakeraw(&tio);
    tcsetattr(slave_, TCSANOW, &tio);
    // Started last, once both ends are open and raw, since run() uses master_ straight away.
    thread_ = std::thread([this] { run(); });
}

PtyPeer::~PtyPeer()
{
    // When idle, run() sees the flag within about 20 ms. The join comes before the closes so that
    // the thread cannot touch a closed descriptor.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    if (slave_ >= 0)
        ::close(slave_);
    if (master_ >= 0)
        ::close(master_);
}

void PtyPeer::set_responder(Responder responder)
{
    std::lock_guard lock(mutex_);
    responder_ = std::move(responder);
}

QList<QByteArray> PtyPeer::frames() const
{
    std::lock_guard lock(mutex_);
    return frames_;
}

void PtyPeer::clear_frames()
{
    std::lock_guard lock(mutex_);
    frames_.clear();
}

void PtyPeer::run()
{
    QByteArray pending;
    while (!stop_) {
        pollfd pfd{master_, POLLIN, 0};
        if (poll(&pfd, 1, 20) <= 0 || !(pfd.revents & POLLIN))
            continue;
        char buffer[512];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0)
            continue;
        pending.append(buffer, int(n));
        take_frames(pending);
    }
}

// Leaves an incomplete request in pending for the next read, and takes several requests in one go
// when they arrived together.
void PtyPeer::take_frames(QByteArray &pending)
{
    while (pending.size() >= 2) {
        const int function = std::uint8_t(pending.at(1));
        qsizetype length = pending.size(); // an unknown function: all that came
        if (function == 3 || function == 6)
            length = 8;
        else if (function == 16) {
            if (pending.size() < 7)
                return;
            // Seven bytes up to and including the byte count, the data, then 2 CRC bytes: a count
            // of 4 gives 13.
            length = 9 + std::uint8_t(pending.at(6));
        }
        if (pending.size() < length)
            return;
        const QByteArray request = pending.first(length);
        pending.remove(0, length);
        Responder responder;
        {
            // The responder is copied here and called after the lock is released, so it may sleep
            // or call back into frames() and set_responder() without a deadlock.
            std::lock_guard lock(mutex_);
            frames_ << request;
            responder = responder_;
        }
        if (!responder)
            continue;
        for (const ReplyChunk &chunk : responder(request)) {
            // Pauses add up: chunks with delays 0, 50 and 30 go out at about 0, 50 and 80 ms.
            // Further requests wait meanwhile, as this is the reading thread.
            if (chunk.delay_ms > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(chunk.delay_ms));
            qsizetype written = 0;
            while (written < chunk.bytes.size()) {
                const ssize_t w = ::write(master_, chunk.bytes.constData() + written, chunk.bytes.size() - written);
                if (w <= 0)
                    break;
                written += w;
            }
        }
    }
}

void RegisterBank::set(std::uint16_t address, std::uint16_t word)
{
    std::lock_guard lock(mutex_);
    words_[address] = word;
}

void RegisterBank::set_bytes(std::uint16_t address, const QByteArray &bytes)
{
    // Bytes 01 02 03 at address 10 become 0x0102 in register 10 and 0x0300 in register 11.
    for (qsizetype i = 0; i < bytes.size(); i += 2) {
        const std::uint8_t hi = std::uint8_t(bytes.at(i));
        const std::uint8_t lo = i + 1 < bytes.size() ? std::uint8_t(bytes.at(i + 1)) : 0;
        set(std::uint16_t(address + i / 2), std::uint16_t((hi << 8) | lo));
    }
}

std::uint16_t RegisterBank::get(std::uint16_t address) const
{
    std::lock_guard lock(mutex_);
    const auto it = words_.find(address);
    return it == words_.end() ? 0 : it->second;
}

void RegisterBank::silence(std::uint16_t address)
{
    std::lock_guard lock(mutex_);
    silent_.insert(address);
}

Reply RegisterBank::answer(const QByteArray &request)
{
    // Recomputing the CRC over all but the last two bytes must rebuild the very same frame.
    if (request.size() < 8 || frames::with_crc(request.first(request.size() - 2)) != request)
        return {};
    if (std::uint8_t(request.at(0)) != node_)
        return {};
    const int function = std::uint8_t(request.at(1));
    const std::uint16_t address = frames::word_at(request, 2);
    // For function 6, bytes 4 and 5 hold the value, not a count, so exactly one register is
    // touched.
    const int count = function == 6 ? 1 : frames::word_at(request, 4);
    {
        // Checked before any write, so a request touching a silenced register changes nothing. The
        // lock ends with this block because get() and set() take the same non-recursive mutex.
        std::lock_guard lock(mutex_);
        for (int i = 0; i < count; ++i)
            if (silent_.count(std::uint16_t(address + i)))
                return {};
    }
    switch (function) {
    case 3: {
        QByteArray data;
        for (int i = 0; i < count; ++i) {
            const std::uint16_t w = get(std::uint16_t(address + i));
            data.append(char(w >> 8));
            data.append(char(w & 0xFF));
        }
        return {{0, frames::read_reply(node_, data)}};
    }
    case 6:
        set(address, frames::word_at(request, 4));
        return {{0, request}};
    case 16:
        for (int i = 0; i < count; ++i)
            set(std::uint16_t(address + i), frames::word_at(request, 7 + 2 * i));
        return {{0, frames::write_echo(request)}};
    default:
        return {{0, frames::exception_reply(node_, function, 1)}};
    }
}
