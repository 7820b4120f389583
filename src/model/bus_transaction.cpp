#include "model/bus_transaction.h"

#include "core/csv_field.h"
#include "modbus/modbus_rtu.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QStringList>

namespace rtu = modbus_rtu;

namespace {
QString tr(const char *text) { return QCoreApplication::translate("BusTransaction", text); }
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
    case TransactionStatus::Ok: return tr("正常");
    case TransactionStatus::NoReply: return tr("无应答");
    case TransactionStatus::Exception: return tr("异常");
    case TransactionStatus::CrcError: return tr("CRC 错误");
    case TransactionStatus::Invalid: return tr("应答不符");
    case TransactionStatus::Broadcast: return tr("广播");
    case TransactionStatus::Unanswerable: return tr("无请求的帧");
    }
    return {};
}

QString BusTransaction::register_text() const
{
    return address < 0 ? QString() : FrameDecoder::register_text(static_cast<std::uint16_t>(address));
}

QString BusTransaction::values_text() const
{
    if (status == TransactionStatus::Exception)
        return tr("异常") + QStringLiteral(" %1: ").arg(exception_code, 2, 16, QChar(u'0')).toUpper()
            + FrameDecoder::exception_name(static_cast<std::uint8_t>(exception_code));
    return FrameDecoder::values_text(values);
}

QString BusTransaction::csv_header()
{
    return QStringLiteral("number,time,node,function,register,address,count,values,status,exception,reply_ms,request,reply");
}

QString BusTransaction::csv_line() const
{
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count());
    QStringList f;
    f << QString::number(number) << when.toString(Qt::ISODateWithMs) << QString::number(node)
      << QString::number(function) << csv_field(register_text()) << (address < 0 ? QString() : QString::number(address))
      << QString::number(count) << csv_field(FrameDecoder::values_text(values)) << status_key(status)
      << (exception_code ? QString::number(exception_code) : QString())
      << (reply_ms < 0 ? QString() : QString::number(reply_ms, 'f', 3)) << hex(request) << hex(reply);
    return f.join(u',');
}

// --- pairing ---------------------------------------------------------------

void TransactionPairer::describe_request(BusTransaction &t, const QByteArray &r)
{
    t.node = r.size() > 0 ? byte_at(r, 0) : -1;
    t.function = r.size() > 1 ? (byte_at(r, 1) & ~rtu::exception_flag) : -1;
    if (r.size() < 8)
        return;
    switch (t.function) {
    case 1: case 2: case 3: case 4: case 15: case 16: case 23:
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
    if (t.function == 23 && r.size() >= 10) // the registers written
        t.count = rtu::u16_at(r, 4);
}

bool TransactionPairer::answers(const QByteArray &request, const RtuFrame &reply)
{
    if (!reply.may_be_reply || reply.bytes.size() < 2 || request.size() < 2 || request.at(0) == 0)
        return false;
    return reply.bytes.at(0) == request.at(0)
        && (byte_at(reply.bytes, 1) & ~rtu::exception_flag) == byte_at(request, 1);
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
        t.values = FrameDecoder::register_values(t.request);
    sink_(std::move(t));
}

void TransactionPairer::emit_unpaired(const RtuFrame &frame, std::chrono::system_clock::time_point wall,
                                      TransactionStatus status)
{
    // Its node and function only: a damaged frame's register cannot be
    // trusted, and a reply without its request names none. A damaged frame
    // is shown as what was sent, a lone reply as what came back.
    BusTransaction t;
    t.number = next_number_++;
    t.time = wall;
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
    t.reply_ms = (reply.end_us - p.frame.end_us) / 1000.0;
    if (!reply.crc_ok) {
        t.status = TransactionStatus::CrcError;
    } else if (byte_at(reply.bytes, 1) & rtu::exception_flag) {
        t.status = TransactionStatus::Exception;
        t.exception_code = byte_at(reply.bytes, 2);
    } else {
        const auto f = static_cast<std::uint8_t>(t.function);
        bool good = true;
        if (f == rtu::fn_read || f == 4)
            good = reply.bytes.size() == rtu::read_reply_size(t.count) && byte_at(reply.bytes, 2) == 2 * t.count;
        else if (f == 1 || f == 2)
            good = byte_at(reply.bytes, 2) == (t.count + 7) / 8;
        else if (f == 5 || f == rtu::fn_write_single)
            good = reply.bytes == t.request;
        else if (f == 15 || f == rtu::fn_write_many)
            good = reply.bytes.size() == 8 && reply.bytes.left(6) == t.request.left(6);
        t.status = good ? TransactionStatus::Ok : TransactionStatus::Invalid;
        if (good)
            t.values = FrameDecoder::register_values(t.request, t.reply);
    }
    sink_(std::move(t));
}

void TransactionPairer::add(const RtuFrame &frame, std::chrono::system_clock::time_point wall)
{
    if (pending_ && frame.end_us - pending_->frame.end_us > timeout_us_) {
        emit_request_only(*pending_, TransactionStatus::NoReply);
        pending_.reset();
    }
    if (!frame.crc_ok) {
        // A wrong CRC from the node asked: its reply, spoilt.
        if (pending_ && pending_->frame.bytes.at(0) != 0 && frame.bytes.at(0) == pending_->frame.bytes.at(0)) {
            complete(*pending_, frame);
            pending_.reset();
            return;
        }
        emit_unpaired(frame, wall, TransactionStatus::CrcError);
        return;
    }
    if (pending_ && answers(pending_->frame.bytes, frame)) {
        complete(*pending_, frame);
        pending_.reset();
        return;
    }
    if (pending_) {
        // The master asked again (or asked another node) before any answer.
        emit_request_only(*pending_, TransactionStatus::NoReply);
        pending_.reset();
    }
    if (!frame.may_be_request) {
        emit_unpaired(frame, wall, TransactionStatus::Unanswerable);
        return;
    }
    Pending p{frame, wall};
    if (frame.bytes.at(0) == 0) {
        emit_request_only(p, TransactionStatus::Broadcast);
        return;
    }
    pending_ = std::move(p);
}

void TransactionPairer::tick(std::int64_t now_us)
{
    if (pending_ && now_us - pending_->frame.end_us > timeout_us_) {
        emit_request_only(*pending_, TransactionStatus::NoReply);
        pending_.reset();
    }
}

void TransactionPairer::finish()
{
    if (pending_) {
        emit_request_only(*pending_, TransactionStatus::NoReply);
        pending_.reset();
    }
}
