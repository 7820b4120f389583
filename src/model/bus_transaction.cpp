#include "model/bus_transaction.h"

#include "core/csv_field.h"
#include "model/frame_decoder.h"
#include "modbus/modbus_rtu.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QStringList>

namespace rtu = modbus_rtu;

namespace {
std::uint8_t byte_at(const QByteArray &b, int i) { return static_cast<std::uint8_t>(b.at(i)); }

QString hex(const QByteArray &bytes) { return QString::fromLatin1(bytes.toHex(' ').toUpper()); }
} // namespace

QString status_key(TransactionStatus status)
{
    switch (status) {
    case TransactionStatus::Ok: return QStringLiteral("ok");
    case TransactionStatus::NoReply: return QStringLiteral("no_reply");
    case TransactionStatus::Exception: return QStringLiteral("exception");
    case TransactionStatus::CrcError: return QStringLiteral("crc_error");
    case TransactionStatus::Invalid: return QStringLiteral("invalid_reply");
    case TransactionStatus::Broadcast: return QStringLiteral("broadcast");
    case TransactionStatus::Unanswerable: return QStringLiteral("unpaired");
    }
    return {};
}

QString status_text(TransactionStatus status)
{
    switch (status) {
    case TransactionStatus::Ok: return BusTransaction::tr("正常");
    case TransactionStatus::NoReply: return BusTransaction::tr("无应答");
    case TransactionStatus::Exception: return BusTransaction::tr("异常");
    case TransactionStatus::CrcError: return BusTransaction::tr("CRC 错误");
    case TransactionStatus::Invalid: return BusTransaction::tr("应答不符");
    case TransactionStatus::Broadcast: return BusTransaction::tr("广播");
    case TransactionStatus::Unanswerable: return BusTransaction::tr("无请求的帧");
    }
    return {};
}

QString BusTransaction::register_text() const
{
    return address < 0 ? QString()
                       : frame_values::address_text(frame_values::space_of(function), static_cast<std::uint16_t>(address));
}

QString BusTransaction::reply_text() const
{
    if (reply_ms < 0)
        return {};
    return (reply_estimated ? QStringLiteral("≈") : QString()) + QString::number(reply_ms, 'f', 1);
}

QString BusTransaction::values_text() const
{
    if (status == TransactionStatus::Exception)
        return tr("异常") + QStringLiteral(" %1: ").arg(exception_code, 2, 16, QChar(u'0')).toUpper()
            + FrameDecoder::exception_name(static_cast<std::uint8_t>(exception_code));
    return frame_values::text(values);
}

QString BusTransaction::csv_header()
{
    return QStringLiteral("number,time,node,function,register,address,count,values,status,exception,reply_ms,reply_estimated,"
                          "request,reply");
}

QString BusTransaction::csv_line() const
{
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count());
    QStringList f;
    f << QString::number(number) << when.toString(Qt::ISODateWithMs) << QString::number(node)
      << QString::number(function) << csv_field(register_text()) << (address < 0 ? QString() : QString::number(address))
      << QString::number(count) << csv_field(frame_values::text(values)) << status_key(status)
      << (exception_code ? QString::number(exception_code) : QString())
      << (reply_ms < 0 ? QString() : QString::number(reply_ms, 'f', 3))
      << (reply_ms < 0 ? QString() : reply_estimated ? QStringLiteral("true") : QStringLiteral("false")) << hex(request)
      << hex(reply);
    return f.join(u',');
}

// --- pairing ---------------------------------------------------------------

void TransactionPairer::reset()
{
    pending_.reset();
    next_number_ = 1;
    noise_frames_ = 0;
    noise_bytes_ = 0;
}

void TransactionPairer::describe_request(BusTransaction &t, const QByteArray &r)
{
    t.node = r.size() > 0 ? byte_at(r, 0) : -1;
    t.function = r.size() > 1 ? (byte_at(r, 1) & ~rtu::exception_flag) : -1;
    if (r.size() < 8)
        return;
    switch (t.function) {
    case 1: case 2: case 3: case 4: case 15: case 16: case 23: // function 23: its read half
        t.address = rtu::u16_at(r, 2);
        t.count = rtu::u16_at(r, 4);
        break;
    case 5: case 6:
        t.address = rtu::u16_at(r, 2);
        t.count = 1;
        break;
    default:
        break;
    }
}

bool TransactionPairer::answers(const Pending &p, const RtuFrame &reply) const
{
    const QByteArray &request = p.frame.bytes;
    if (!reply.may_be_reply || reply.bytes.size() < 2 || request.size() < 2 || request.at(0) == 0)
        return false;
    if (reply.bytes.at(0) != request.at(0) || (byte_at(reply.bytes, 1) & ~rtu::exception_flag) != byte_at(request, 1))
        return false;
    // A write of one coil or register is echoed: the same bytes again later
    // than the echo window are the master asking again (the earliest they
    // may have begun decides); other bytes of the node and function are a
    // wrong echo only within the window, and else the master's next write.
    const int f = byte_at(request, 1);
    if ((f != 5 && f != rtu::fn_write_single) || (byte_at(reply.bytes, 1) & rtu::exception_flag))
        return true;
    if (reply.bytes == request)
        return reply.earliest_start_us - p.frame.end_us <= echo_window_us_;
    return reply.start_us - p.frame.end_us <= echo_window_us_;
}

void TransactionPairer::emit_request_only(const Pending &p, TransactionStatus status)
{
    BusTransaction t;
    t.number = next_number_++;
    t.time = p.wall;
    describe_request(t, p.frame.bytes);
    t.request = p.frame.bytes;
    t.status = status;
    if (status == TransactionStatus::Broadcast)
        t.values = frame_values::of(t.request);
    sink_(std::move(t));
}

void TransactionPairer::emit_unpaired(const RtuFrame &frame, std::chrono::system_clock::time_point wall,
                                      TransactionStatus status)
{
    // Its node and function only: a damaged frame's register cannot be
    // trusted, and a reply without its request names none. A damaged frame
    // is shown as what was sent, a lone reply as what came back; a frame
    // that fits no length names no node either.
    BusTransaction t;
    t.number = next_number_++;
    t.time = wall;
    if (!frame.damaged)
        describe_request(t, frame.bytes);
    t.address = -1;
    t.count = 0;
    (status == TransactionStatus::CrcError ? t.request : t.reply) = frame.bytes;
    t.status = status;
    sink_(std::move(t));
}

void TransactionPairer::complete(const Pending &p, const RtuFrame &reply)
{
    BusTransaction t;
    t.number = next_number_++;
    t.time = p.wall;
    describe_request(t, p.frame.bytes);
    t.request = p.frame.bytes;
    t.reply = reply.bytes;
    // Where the reads do not show the gap (both frames in one read, bytes
    // dated back from a read), it is at least what a line keeps between
    // frames, t3.5.
    const std::int64_t gap = reply.start_us - p.frame.end_us;
    t.reply_estimated = reply.first_read == p.frame.last_read || p.frame.end_estimated || reply.start_estimated;
    t.reply_ms = static_cast<double>(std::max<std::int64_t>(t.reply_estimated ? min_gap_us_ : 0, gap)) / 1000.0;
    if (!reply.crc_ok) {
        t.status = TransactionStatus::CrcError;
    } else if (byte_at(reply.bytes, 1) & rtu::exception_flag) {
        t.status = TransactionStatus::Exception;
        t.exception_code = byte_at(reply.bytes, 2);
    } else if (proper_reply(t.request, t.reply)) {
        t.status = TransactionStatus::Ok;
        t.values = frame_values::of(t.request, t.reply);
    } else {
        t.status = TransactionStatus::Invalid;
    }
    sink_(std::move(t));
}

bool TransactionPairer::proper_reply(const QByteArray &request, const QByteArray &reply)
{
    if (reply.size() >= 2 && (byte_at(reply, 1) & rtu::exception_flag))
        return reply.size() == rtu::exception_reply_size;
    if (reply.size() != rtu::reply_length(request))
        return false;
    const int f = byte_at(request, 1);
    if (f == 5 || f == rtu::fn_write_single)
        return reply == request;
    if (f == 15 || f == rtu::fn_write_many)
        return reply.left(6) == request.left(6);
    return byte_at(reply, 2) == reply.size() - 5;
}

// Where in damaged bytes the reply to request lies: the request's node and
// function beginning a reply of the length the request calls for, with less
// than a frame's worth of bytes (noise) on either side; -1 where none does.
static int reply_at(const QByteArray &request, const QByteArray &d, int *length)
{
    for (int k = 0; k < RtuFramer::min_frame && k + 1 < d.size(); ++k) {
        if (d.at(k) != request.at(0) || (byte_at(d, k + 1) & ~rtu::exception_flag) != byte_at(request, 1))
            continue;
        *length = (byte_at(d, k + 1) & rtu::exception_flag) ? rtu::exception_reply_size : rtu::reply_length(request);
        const qsizetype rest = d.size() - k - *length;
        if (*length > 0 && rest >= 0 && rest < RtuFramer::min_frame)
            return k;
    }
    return -1;
}

bool TransactionPairer::looks_like_reply(const QByteArray &request, const QByteArray &damaged)
{
    int length = 0;
    return reply_at(request, damaged, &length) >= 0;
}

RtuFrame TransactionPairer::damaged_reply(const QByteArray &request, const RtuFrame &damaged)
{
    // Noise next to the reply makes one damaged frame with it: the bytes
    // around the reply are noise.
    int length = 0;
    const int k = reply_at(request, damaged.bytes, &length);
    if (k < 0)
        return damaged;
    RtuFrame reply = damaged;
    reply.bytes = damaged.bytes.mid(k, length);
    noise_bytes_ += static_cast<std::uint64_t>(damaged.bytes.size() - length);
    return reply;
}

void TransactionPairer::close_pending()
{
    if (!pending_)
        return;
    if (pending_->echo)
        complete_with(*pending_, *pending_->echo);
    else if (pending_->damaged)
        complete(*pending_, damaged_reply(pending_->frame.bytes, *pending_->damaged));
    else
        emit_request_only(*pending_, TransactionStatus::NoReply);
    pending_.reset();
}

void TransactionPairer::complete_with(const Pending &p, const RtuFrame &reply)
{
    // A right reply after a damaged frame shows that frame to be noise.
    if (p.damaged) {
        ++noise_frames_;
        noise_bytes_ += static_cast<std::uint64_t>(p.damaged->bytes.size());
    }
    complete(p, reply);
}

std::int64_t TransactionPairer::least_gap_us(const RtuFrame &before, const RtuFrame &after) const
{
    if (after.first_read == before.last_read)
        return min_gap_us_;
    return std::max(min_gap_us_, after.earliest_start_us - before.end_us);
}

bool TransactionPairer::asked_again(const RtuFrame &frame) const
{
    // The frame taken for the echo, then its very bytes again within the
    // window (their CRC spoilt or not): that frame was a request of its own
    // with this echo, and the request before had no reply. A wrong echo is
    // never echoed; a right one is followed so soon by its like only from a
    // master that writes the same value over and over, and then the echo is
    // the nearer one.
    const Pending &p = *pending_;
    const RtuFrame &echo = *p.echo;
    // Its echo, spoilt or not: the same node, function, register and value.
    const bool its_echo = frame.bytes.size() == rtu::write_reply_size && frame.bytes.first(6) == echo.bytes.first(6);
    if (!its_echo || frame.earliest_start_us - echo.end_us > echo_window_us_)
        return false;
    return echo.bytes != p.frame.bytes || least_gap_us(echo, frame) < least_gap_us(p.frame, echo);
}

void TransactionPairer::add(const RtuFrame &frame, std::chrono::system_clock::time_point wall)
{
    if (pending_ && pending_->echo) {
        if (asked_again(frame)) {
            Pending first = *pending_;
            const Pending again{*first.echo, first.echo_wall, std::nullopt, std::nullopt, {}};
            first.echo.reset();
            pending_ = first;
            close_pending();
            complete(again, frame);
            return;
        }
        close_pending();
    }
    if (pending_ && frame.earliest_start_us - pending_->frame.end_us > timeout_us_)
        close_pending();
    if (!frame.crc_ok) {
        // While a request waits: its reply, spoilt (whatever node its first
        // byte names). One that begins with the node and function asked, of
        // the length asked, is the reply at once; other damaged bytes are,
        // unless a right reply follows.
        if (pending_ && !pending_->damaged) {
            if (looks_like_reply(pending_->frame.bytes, frame.bytes)) {
                complete(*pending_, damaged_reply(pending_->frame.bytes, frame));
                pending_.reset();
                return;
            }
            pending_->damaged = frame;
            return;
        }
        emit_unpaired(frame, wall, TransactionStatus::CrcError);
        return;
    }
    // After a damaged frame only a proper reply shows it to be noise; anything
    // else (the next request of the node, say) follows the damaged reply.
    if (pending_ && answers(*pending_, frame) && (!pending_->damaged || proper_reply(pending_->frame.bytes, frame.bytes))) {
        // The echo of a write of one coil or register (right or wrong) waits
        // for the next frame: its bytes again may show it was a request.
        const int f = byte_at(pending_->frame.bytes, 1);
        if ((f == 5 || f == rtu::fn_write_single) && !(byte_at(frame.bytes, 1) & rtu::exception_flag)) {
            pending_->echo = frame;
            pending_->echo_wall = wall;
            return;
        }
        complete_with(*pending_, frame);
        pending_.reset();
        return;
    }
    // The master asked again (or asked another node) before any answer.
    close_pending();
    if (!frame.may_be_request) {
        emit_unpaired(frame, wall, TransactionStatus::Unanswerable);
        return;
    }
    Pending p{frame, wall, std::nullopt, std::nullopt, {}};
    if (frame.bytes.at(0) == 0) {
        emit_request_only(p, TransactionStatus::Broadcast);
        return;
    }
    pending_ = std::move(p);
}

void TransactionPairer::tick(std::int64_t settled_us)
{
    if (pending_ && pending_->echo && settled_us - pending_->echo->end_us > echo_window_us_)
        close_pending();
    if (pending_ && settled_us - pending_->frame.end_us > timeout_us_)
        close_pending();
}

void TransactionPairer::finish() { close_pending(); }
