#include "modbus/modbus_rtu.h"

#include <array>

namespace modbus_rtu {

namespace {
std::uint8_t byte_at(const QByteArray &bytes, int index) { return static_cast<std::uint8_t>(bytes.at(index)); }
} // namespace

namespace {
// CRC-16/MODBUS a byte at a time (the bus monitor checks every candidate frame).
constexpr std::array<std::uint16_t, 256> crc_table = [] {
    std::array<std::uint16_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        std::uint16_t value = static_cast<std::uint16_t>(i);
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1) ? static_cast<std::uint16_t>((value >> 1) ^ 0xA001) : static_cast<std::uint16_t>(value >> 1);
        table[i] = value;
    }
    return table;
}();
} // namespace

std::uint16_t crc(const char *bytes, qsizetype size)
{
    std::uint16_t value = 0xFFFF;
    for (qsizetype i = 0; i < size; ++i)
        value = static_cast<std::uint16_t>((value >> 8) ^ crc_table[(value ^ static_cast<std::uint8_t>(bytes[i])) & 0xFF]);
    return value;
}

std::uint16_t crc(const QByteArray &bytes) { return crc(bytes.constData(), bytes.size()); }

QByteArray with_crc(QByteArray frame)
{
    const std::uint16_t value = crc(frame);
    frame.append(static_cast<char>(value & 0xFF));
    frame.append(static_cast<char>(value >> 8));
    return frame;
}

bool crc_matches(const QByteArray &frame)
{
    if (frame.size() < 3)
        return false;
    const std::uint16_t value = crc(frame.first(frame.size() - 2));
    return value == static_cast<std::uint16_t>(byte_at(frame, frame.size() - 2) | (byte_at(frame, frame.size() - 1) << 8));
}

void put_u16(QByteArray &bytes, std::uint16_t word)
{
    bytes.append(static_cast<char>(word >> 8));
    bytes.append(static_cast<char>(word & 0xFF));
}

QByteArray u32_bytes(std::uint32_t value)
{
    QByteArray bytes;
    put_u16(bytes, static_cast<std::uint16_t>(value >> 16));
    put_u16(bytes, static_cast<std::uint16_t>(value & 0xFFFF));
    return bytes;
}

std::uint16_t u16_at(const QByteArray &bytes, int index)
{
    return static_cast<std::uint16_t>((byte_at(bytes, index) << 8) | byte_at(bytes, index + 1));
}

std::uint32_t u32_at(const QByteArray &bytes, int index)
{
    return (static_cast<std::uint32_t>(u16_at(bytes, index)) << 16) | u16_at(bytes, index + 2);
}

namespace {
QByteArray header(std::uint8_t node, std::uint8_t function, std::uint16_t address)
{
    QByteArray frame;
    frame.append(static_cast<char>(node));
    frame.append(static_cast<char>(function));
    put_u16(frame, address);
    return frame;
}
} // namespace

QByteArray read_request(std::uint8_t node, std::uint16_t address, std::uint16_t count)
{
    QByteArray frame = header(node, fn_read, address);
    put_u16(frame, count);
    return with_crc(frame);
}

QByteArray write_single_request(std::uint8_t node, std::uint16_t address, std::uint16_t value)
{
    QByteArray frame = header(node, fn_write_single, address);
    put_u16(frame, value);
    return with_crc(frame);
}

QByteArray write_many_request(std::uint8_t node, std::uint16_t address, std::uint16_t count, const QByteArray &data)
{
    QByteArray frame = header(node, fn_write_many, address);
    put_u16(frame, count);
    frame.append(static_cast<char>(2 * count));
    frame.append(data);
    return with_crc(frame);
}

QByteArray read_reply(std::uint8_t node, const QByteArray &data)
{
    QByteArray frame;
    frame.append(static_cast<char>(node));
    frame.append(static_cast<char>(fn_read));
    frame.append(static_cast<char>(data.size()));
    frame.append(data);
    return with_crc(frame);
}

QByteArray write_reply(const QByteArray &request) { return with_crc(request.first(6)); }

QByteArray exception_reply(std::uint8_t node, std::uint8_t function, std::uint8_t code)
{
    QByteArray frame;
    frame.append(static_cast<char>(node));
    frame.append(static_cast<char>(function | exception_flag));
    frame.append(static_cast<char>(code));
    return with_crc(frame);
}

bool from_same_node_and_function(const QByteArray &request, const QByteArray &reply)
{
    return request.size() >= 2 && reply.size() >= 2 && reply.at(0) == request.at(0) && reply.at(1) == request.at(1);
}

std::optional<QByteArray> read_reply_data(const QByteArray &request, const QByteArray &reply)
{
    if (request.size() < 6)
        return std::nullopt;
    const int count = u16_at(request, 4);
    if (reply.size() != read_reply_size(count) || !crc_matches(reply))
        return std::nullopt;
    // A reply to another node or another request (a late one) is not ours.
    if (!from_same_node_and_function(request, reply) || byte_at(reply, 2) != 2 * count)
        return std::nullopt;
    return reply.mid(3, 2 * count);
}

std::optional<std::uint8_t> exception_code(const QByteArray &request, const QByteArray &reply)
{
    if (reply.size() == exception_reply_size && request.size() >= 2 && crc_matches(reply) &&
        reply.at(0) == request.at(0) && byte_at(reply, 1) == (byte_at(request, 1) | exception_flag))
        return byte_at(reply, 2);
    return std::nullopt;
}

} // namespace modbus_rtu
