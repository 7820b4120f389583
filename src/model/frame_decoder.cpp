/*
 * Turns trace lines of Modbus RTU traffic into short texts. parse_trace_line splits a line into
 * direction and bytes; decode checks length and CRC, then passes the frame with a head of node and
 * function letter to decode_request or decode_reply. decode_line remembers the last sent frame in
 * request_ to name the registers of the reply, so lines must be fed in trace order. The helpers
 * index into the bytes unchecked and rely on their callers having compared the lengths.
 */
#include "model/frame_decoder.h"

#include "modbus/exchange.h"
#include "modbus/modbus_rtu.h"
#include "device/register_format.h"
#include "device/register_names.h"
#include "device/xqt518nw_address.h"

#include <QCoreApplication>
#include <QStringList>

namespace rtu = modbus_rtu;

namespace {

// Free functions have no class context, so this looks texts up under the same context name as the
// class.
QString tr(const char *text) { return QCoreApplication::translate("FrameDecoder", text); }

int hex_digit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

// The cast keeps bytes from 0x80 up positive where char is signed: 0xF7 reads as 247, not -9.
std::uint8_t byte_at(const QByteArray &bytes, int index) { return static_cast<std::uint8_t>(bytes.at(index)); }

QString hex_byte(std::uint8_t value) { return QStringLiteral("%1").arg(value, 2, 16, QChar(u'0')).toUpper(); }

QString function_letter(std::uint8_t function)
{
    switch (function) {
    case rtu::fn_read:
        return QStringLiteral("R");
    case rtu::fn_write_single:
        return QStringLiteral("W");
    case rtu::fn_write_many:
        return QStringLiteral("M");
    default:
        return QStringLiteral("F") + hex_byte(function);
    }
}

// Only the digits are put in upper case, so an unnamed address shows as 0x00A5 with a small x.
QString name_of(std::uint16_t address)
{
    const QString name = register_name(address);
    return name.isEmpty() ? QStringLiteral("0x") + QStringLiteral("%1").arg(address, 4, 16, QChar(u'0')).toUpper()
                          : name;
}


// Values of count registers from address: a register of the map read whole
// as the map types it (its width and signedness, as the monitor and zorvctl
// read it), anything else as a list of words.
QString values_text(const QByteArray &data, int offset, int count, std::optional<std::uint16_t> address)
{
    const auto format = address ? RegisterFormat::of(*address) : std::nullopt;
    // A partial read, or one spanning several registers, must not be decoded as a single number,
    // so the count has to equal the format's width.
    if (format && !format->text && format->words == count) {
        // The second word is read only when count is 2; after a single register the CRC follows,
        // not data.
        std::uint16_t words[2] = {rtu::u16_at(data, offset), count == 2 ? rtu::u16_at(data, offset + 2) : std::uint16_t(0)};
        return QString::number(format->decode(words));
    }
    if (count == 1)
        return QString::number(rtu::u16_at(data, offset));
    QStringList words;
    words.reserve(count);
    for (int i = 0; i < count; ++i)
        words.append(QString::number(rtu::u16_at(data, offset + 2 * i)));
    return words.join(QStringLiteral(", "));
}

// The identity registers as the node view shows them: the name and the
// versions as their text, the device type with the controller type in its top
// four bits. None for any other register, or a read that is not the whole of one.
std::optional<QString> identity_text(std::uint16_t address, const QByteArray &data, int offset, int count)
{
    using A = Xqt518Nw_Address;
    // The number of registers that makes up the whole item; 0 marks an address that is not an
    // identity register.
    const int whole = address == static_cast<std::uint16_t>(A::DEVICE_NAME) ? 8
                      : address == static_cast<std::uint16_t>(A::HARDWARE_VERSION)
                              || address == static_cast<std::uint16_t>(A::SOFTWARE_VERSION)
                          ? 2
                      : address == static_cast<std::uint16_t>(A::DEVICE_TYPE) ? 1
                                                                               : 0;
    if (whole == 0 || count != whole)
        return std::nullopt;
    if (whole == 1) {
        // A word of 0x1234 shows as 0x1234 with type 1, its top four bits.
        const std::uint16_t word = rtu::u16_at(data, offset);
        return QStringLiteral("0x%1 (%2 %3)")
            .arg(word, 4, 16, QChar(u'0'))
            .arg(tr("类型"))
            .arg((word >> 12) & 15);
    }
    // The length is given explicitly, so conversion does not stop at a zero byte; the zero padding
    // at the end is then cut off.
    QString text = QString::fromUtf8(data.constData() + offset, 2 * count);
    while (text.endsWith(QChar(u'\0')))
        text.chop(1);
    return u'"' + text + u'"';
}

QString count_text(int count) { return count == 1 ? QString() : QStringLiteral(" ×") + QString::number(count); }

// The request's register and count, when reply answers request (same node and function).
struct Asked {
    std::uint16_t address = 0;
    int count = 0;
};
std::optional<Asked> asked_by(const QByteArray *request, std::uint8_t node, std::uint8_t function)
{
    // The size test comes first because the byte and CRC checks need the bytes to be there.
    // Function must be passed without the exception bit, as the request never carries it.
    if (!request || request->size() < 8 || !rtu::crc_matches(*request) || byte_at(*request, 0) != node
        || byte_at(*request, 1) != function)
        return std::nullopt;
    // For a single write the second word is the value, not a count. That does no harm: only the
    // read reply uses count, and an exception reply uses the address alone.
    return Asked{rtu::u16_at(*request, 2), rtu::u16_at(*request, 4)};
}

QString decode_request(const QByteArray &f, const QString &head)
{
    const std::uint8_t function = byte_at(f, 1);
    const int size = static_cast<int>(f.size());
    if (function == rtu::fn_read && size == 8)
        return head + name_of(rtu::u16_at(f, 2)) + count_text(rtu::u16_at(f, 4));
    if (function == rtu::fn_write_single && size == 8)
        return head + name_of(rtu::u16_at(f, 2)) + QStringLiteral(" = ") + QString::number(rtu::u16_at(f, 4));
    if (function == rtu::fn_write_many && size >= 9) {
        const int count = rtu::u16_at(f, 4);
        // Nine bytes surround the data: node, function, address (2), count (2), byte count and CRC
        // (2). Two registers therefore need a byte count of 4 and a frame of 13 bytes.
        if (byte_at(f, 6) != 2 * count || size != 9 + 2 * count)
            return head + tr("长度不符");
        QString text = head + name_of(rtu::u16_at(f, 2));
        // Two registers may be one 32-bit value, so the count is shown only from three on.
        if (count > 2)
            text += count_text(count);
        return text + QStringLiteral(" = ") + values_text(f, 7, count, rtu::u16_at(f, 2));
    }
    // A known function gets here only with a wrong length; an unknown one is shown by its head
    // alone.
    if (function == rtu::fn_read || function == rtu::fn_write_single || function == rtu::fn_write_many)
        return head + tr("长度不符");
    return head.trimmed();
}

QString decode_reply(const QByteArray &f, const QString &head, const QByteArray *request)
{
    const std::uint8_t node = byte_at(f, 0);
    const std::uint8_t function = byte_at(f, 1);
    const int size = static_cast<int>(f.size());
    if (function & rtu::exception_flag) {
        if (size != rtu::exception_reply_size)
            return head + tr("长度不符");
        const std::uint8_t code = byte_at(f, 2);
        // The exception bit is cleared so that the function compares equal to the one in the
        // request.
        const auto asked = asked_by(request, node, function & ~rtu::exception_flag);
        return head + (asked ? name_of(asked->address) + u' ' : QString()) + tr("异常") + u' ' + hex_byte(code)
            + QStringLiteral(": ") + exception_name(code);
    }
    if (function == rtu::fn_read) {
        const int bytes = size >= 3 ? byte_at(f, 2) : -1;
        // Halving rounds down, so an odd byte count needs its own test.
        if (bytes < 0 || size != rtu::read_reply_size(bytes / 2) || bytes % 2 != 0)
            return head + tr("长度不符");
        const int count = bytes / 2;
        if (count == 0)
            return head.trimmed();
        const auto asked = asked_by(request, node, function);
        // The request's address is trusted for typing only when the counts agree; otherwise the
        // values are listed as plain words without a name.
        const QString values =
            QStringLiteral("= ") + values_text(f, 3, count, asked && asked->count == count ? std::optional(asked->address) : std::nullopt);
        if (asked && asked->count == count) {
            if (const auto identity = identity_text(asked->address, f, 3, count))
                return head + name_of(asked->address) + QStringLiteral(" = ") + *identity;
            return head + name_of(asked->address) + (count > 2 ? count_text(count) : QString()) + u' ' + values;
        }
        return head + values;
    }
    // The echo of a write names its register itself.
    if (function == rtu::fn_write_many && size == rtu::write_reply_size)
        return head + name_of(rtu::u16_at(f, 2)) + QStringLiteral(" ×") + QString::number(rtu::u16_at(f, 4));
    return decode_request(f, head);
}

} // namespace

std::optional<FrameDecoder::TraceFrame> FrameDecoder::parse_trace_line(QStringView line)
{
    // "HH:mm:ss.zzz >>> 01 03 ..."; "HH:mm:ss.zzz <<<" when nothing came back.
    constexpr int prefix_at = 13;
    // The time takes 12 characters and a space, so the arrows start at 13. The size test must stay
    // first to keep the indexes in range.
    if (line.size() < prefix_at + 3 || line[2] != u':' || line[5] != u':' || line[8] != u'.'
        || line[prefix_at - 1] != u' ')
        return std::nullopt;
    if (line.size() > prefix_at + 3 && line[prefix_at + 3] != u' ')
        return std::nullopt;
    const QStringView prefix = line.mid(prefix_at, 3);
    TraceFrame frame;
    if (prefix == u">>>")
        frame.sent = true;
    else if (prefix != u"<<<")
        return std::nullopt;
    // "HH HH HH": two hexadecimal digits per byte, one space between bytes.
    const QStringView hex = line.mid(prefix_at + 3).trimmed();
    // n bytes take 3n - 1 characters: "01 06" has 5, and 5 + 1 divides by 3. This also guarantees
    // that each pair read below has its second digit. Empty text would fail the division but is
    // valid.
    if ((hex.size() + 1) % 3 != 0 && !hex.isEmpty())
        return std::nullopt;
    frame.bytes.reserve((hex.size() + 1) / 3);
    for (qsizetype i = 0; i < hex.size(); i += 3) {
        const int high = hex_digit(hex[i]);
        const int low = hex_digit(hex[i + 1]);
        if (high < 0 || low < 0 || (i + 2 < hex.size() && hex[i + 2] != u' '))
            return std::nullopt;
        frame.bytes.append(static_cast<char>(high * 16 + low));
    }
    return frame;
}

QString FrameDecoder::decode(const TraceFrame &frame, const QByteArray *request)
{
    const QByteArray &f = frame.bytes;
    if (f.isEmpty())
        return frame.sent ? QString() : tr("无应答");
    // Node, function and the two CRC bytes are the least a frame can have.
    if (f.size() < 4)
        return tr("帧过短");
    if (!rtu::crc_matches(f))
        return tr("CRC 错误");
    // With the exception bit cleared, an exception reply shows the letter of the function that was
    // asked: 0x86 appears as W.
    const std::uint8_t function = byte_at(f, 1) & ~rtu::exception_flag;
    const QString head = hex_byte(byte_at(f, 0)) + u' ' + function_letter(function) + u' ';
    return frame.sent ? decode_request(f, head) : decode_reply(f, head, request);
}

QString FrameDecoder::decode_line(QStringView line)
{
    const auto frame = parse_trace_line(line);
    // A line that is no frame leaves request_ alone, so other log text between a request and its
    // reply does not break the pairing.
    if (!frame)
        return {};
    // A new request replaces one that was never answered.
    if (frame->sent) {
        request_ = frame->bytes;
        return decode(*frame);
    }
    const QString text = decode(*frame, request_ ? &*request_ : nullptr);
    request_.reset(); // one reply per request
    return text;
}

// The leading colons select the global function; without them this would call itself.
QString FrameDecoder::exception_name(std::uint8_t code) { return ::exception_name(code); }

QString FrameDecoder::register_text(std::uint16_t address) { return name_of(address); }

QString FrameDecoder::function_name(std::uint8_t function)
{
    const int f = function & ~rtu::exception_flag;
    // The macro only marks the literals for translation; the lookup happens in tr at the end.
    const char *name = nullptr;
    switch (f) {
    case 1: name = QT_TRANSLATE_NOOP("FrameDecoder", "读线圈"); break;
    case 2: name = QT_TRANSLATE_NOOP("FrameDecoder", "读离散输入"); break;
    case 3: name = QT_TRANSLATE_NOOP("FrameDecoder", "读保持寄存器"); break;
    case 4: name = QT_TRANSLATE_NOOP("FrameDecoder", "读输入寄存器"); break;
    case 5: name = QT_TRANSLATE_NOOP("FrameDecoder", "写单个线圈"); break;
    case 6: name = QT_TRANSLATE_NOOP("FrameDecoder", "写单个寄存器"); break;
    case 15: name = QT_TRANSLATE_NOOP("FrameDecoder", "写多个线圈"); break;
    case 16: name = QT_TRANSLATE_NOOP("FrameDecoder", "写多个寄存器"); break;
    case 23: name = QT_TRANSLATE_NOOP("FrameDecoder", "读写多个寄存器"); break;
    default: break;
    }
    // Decimal with at least two digits, so 3 becomes "03"; a function not listed above returns the
    // number alone.
    const QString number = QStringLiteral("%1").arg(f, 2, 10, QChar(u'0'));
    return name ? number + u' ' + tr(name) : number;
}
