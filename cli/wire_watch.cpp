/*
 * Reads the frames back out of the log lines and pairs each request with the reply after it, to
 * collect the writes that failed. log_message() hands direction and bytes to follow(), which holds
 * the last request until a write's reply has been judged. Failures pile up until
 * take_write_failures() is called. The mutex guards this state, so logging and reading may happen
 * on different threads.
 */
#include "wire_watch.h"

#include "model/modbus_rtu.h"
#include "model/register_names.h"

#include <cstdio>

namespace rtu = modbus_rtu;

void WireWatch::log_message(const QString &message)
{
    if (print_) {
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        std::fflush(stderr);
    }
    // A frame line: "HH:mm:ss.zzz >>> 01 03 20 28 00 01 0F C2".
    const QStringList parts = message.split(u' ');
    // The second word decides whether a line is a frame. The bytes are everything from the third
    // word on; fromHex() skips the spaces between them.
    if (parts.size() >= 2 && (parts[1] == QLatin1String(">>>") || parts[1] == QLatin1String("<<<")))
        follow(parts[1], QByteArray::fromHex(message.section(u' ', 2).toLatin1()));
}

void WireWatch::follow(const QString &direction, const QByteArray &bytes)
{
    std::lock_guard lock(mutex_);
    if (direction == QLatin1String(">>>")) {
        request_ = bytes;
        ++requests_;
        return;
    }
    // Node, function, address and one more 16-bit field make 6 bytes. A shorter request, or none
    // waiting, leaves nothing to match the reply against.
    if (request_.size() < 6)
        return;
    const auto function = static_cast<std::uint8_t>(request_[1]);
    if (function != rtu::fn_write_single && function != rtu::fn_write_many)
        return;
    const int node = static_cast<std::uint8_t>(request_[0]);
    const std::uint16_t address = rtu::u16_at(request_, 2);
    const QString name = register_name(address);
    const QString where = QStringLiteral("register %1%2").arg(address).arg(name.isEmpty() ? QString() : " (" + name + ")");
    const rtu::WriteOutcome outcome = rtu::classify_write_reply(request_, bytes);
    switch (outcome.kind) {
    case rtu::WriteReply::Echo:
        break;
    case rtu::WriteReply::None:
        if (!silence_expected_)
            failures_ << QStringLiteral("node %1 did not answer the write of %2").arg(node).arg(where);
        break;
    case rtu::WriteReply::Exception:
        // Told even while silence is expected, since a node that refuses has answered.
        failures_ << QStringLiteral("node %1 refused the write of %2 (exception %3)")
                         .arg(node)
                         .arg(where)
                         .arg(outcome.exception_code);
        break;
    case rtu::WriteReply::Invalid:
        if (!silence_expected_)
            failures_ << QStringLiteral("node %1 gave an invalid reply to the write of %2").arg(node).arg(where);
        break;
    }
    // The write is settled, so a further reply line cannot count it a second time.
    request_.clear();
}

QStringList WireWatch::take_write_failures()
{
    std::lock_guard lock(mutex_);
    // Taken and emptied under one lock, so a failure logged meanwhile is neither lost nor handed
    // out twice.
    return std::exchange(failures_, {});
}

void WireWatch::expect_silence(bool expected)
{
    std::lock_guard lock(mutex_);
    silence_expected_ = expected;
}

int WireWatch::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}
