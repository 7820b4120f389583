#pragma once
// A scripted Modbus peer on a real pseudo-terminal: the test opens the slave
// side (path()) with a real SerialPort, and a thread of the peer answers every
// request frame on the master side with what the responder returns.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

// A piece of a reply, written after a pause (counted from the piece before).
struct ReplyChunk {
    int delay_ms = 0;
    QByteArray bytes;
};
using Reply = std::vector<ReplyChunk>;

namespace frames {
QByteArray from_hex(const char *spaced_hex);
QString to_hex(const QByteArray &bytes); // "01 03 20 28"
QByteArray with_crc(QByteArray frame);
// The normal reply to a read: node, 3, byte count, data, CRC.
QByteArray read_reply(int node, const QByteArray &data);
QByteArray exception_reply(int node, int function, int code);
// The normal reply to a write: the first six bytes of the request, CRC.
QByteArray write_echo(const QByteArray &request);
// A request in a short readable form, registers by name: "1 R MOTOR_POSITION 2"
// (read 2 registers), "1 W WORK_MODE 5" (write one register), "1 M MAX_SPEED
// FFFFFF38" (write several).
QString describe(const QByteArray &request);
QStringList describe(const QList<QByteArray> &requests);
} // namespace frames

class PtyPeer {
public:
    using Responder = std::function<Reply(const QByteArray &request)>;

    PtyPeer(); // throws std::runtime_error when no pseudo-terminal can be had
    ~PtyPeer();
    PtyPeer(const PtyPeer &) = delete;
    PtyPeer &operator=(const PtyPeer &) = delete;

    QString path() const { return path_; }
    void set_responder(Responder responder);
    // Request frames received, whole, in order of arrival.
    QList<QByteArray> frames() const;
    void clear_frames();

private:
    void run();
    void take_frames(QByteArray &pending);

    int master_ = -1;
    int slave_ = -1; // kept open so that the master never sees a hang-up
    QString path_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    Responder responder_;
    QList<QByteArray> frames_;
    std::thread thread_;
};

// A Modbus slave holding a bank of registers (every register 0 until set):
// function 3 reads, 6 and 16 write, anything else gets exception 1. Frames for
// another node or with a bad CRC get no reply, and so does any frame that
// touches a silenced register.
class RegisterBank {
public:
    explicit RegisterBank(int node = 1) : node_(node) {}
    void set(std::uint16_t address, std::uint16_t word);
    // Bytes in line order over consecutive registers (padded with a zero byte).
    void set_bytes(std::uint16_t address, const QByteArray &bytes);
    std::uint16_t get(std::uint16_t address) const;
    void silence(std::uint16_t address);
    Reply answer(const QByteArray &request);
    PtyPeer::Responder responder()
    {
        return [this](const QByteArray &request) { return answer(request); };
    }

private:
    int node_;
    mutable std::mutex mutex_;
    std::map<std::uint16_t, std::uint16_t> words_;
    std::set<std::uint16_t> silent_;
};
