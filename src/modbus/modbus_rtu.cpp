/*
 * Builds and takes apart Modbus RTU frames as plain byte arrays, and tells from a frame's first
 * bytes how long it may be. The request and reply builders lay down node, function and big-endian
 * fields, then finish in with_crc, which has to come last because it covers everything before it.
 * The reply checks go the other way: length and CRC first, then the fields against the request.
 * The sizing functions share one constant table, reached by function code through function_frames,
 * and no call leaves state behind for the next.
 */
#include "modbus/modbus_rtu.h"

#include <array>

namespace modbus_rtu {

namespace {
std::uint8_t byte_at(const QByteArray &bytes, int index) { return static_cast<std::uint8_t>(bytes.at(index)); }
} // namespace

namespace {
// CRC-16/MODBUS four bytes at a time (the bus monitor checks every candidate
// frame): table k gives the CRC of a byte followed by k zero bytes.
using CrcTables = std::array<std::array<std::uint16_t, 256>, 4>;
constexpr CrcTables crc_tables = [] {
    CrcTables t{};
    for (int i = 0; i < 256; ++i) {
        std::uint16_t value = static_cast<std::uint16_t>(i);
        // The low bit leaves first, so the polynomial is in its bit-reversed form, 0xA001 for
        // 0x8005.
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1) ? static_cast<std::uint16_t>((value >> 1) ^ 0xA001) : static_cast<std::uint16_t>(value >> 1);
        t[0][i] = value;
    }
    // Appending a zero byte is one ordinary table step with nothing mixed in, so each table
    // follows from the one before; k must rise from 1.
    for (int k = 1; k < 4; ++k)
        for (int i = 0; i < 256; ++i)
            t[k][i] = static_cast<std::uint16_t>((t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF]);
    return t;
}();
} // namespace

std::uint16_t crc(const char *bytes, qsizetype size)
{
    const auto *p = reinterpret_cast<const std::uint8_t *>(bytes);
    std::uint32_t value = 0xFFFF;
    for (; size >= 4; size -= 4, p += 4) {
        // The 16-bit register overlaps only the first two bytes, so those are mixed in here. The
        // first byte still has three bytes behind it and takes table 3, the last has none and
        // takes table 0. Table entries are 16 bits wide, which keeps value >> 8 a valid index on
        // the next round.
        value ^= static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8);
        value = crc_tables[3][value & 0xFF] ^ crc_tables[2][value >> 8] ^ crc_tables[1][p[2]] ^ crc_tables[0][p[3]];
    }
    // The one to three bytes left over go singly; an empty input skips both loops and gives
    // 0xFFFF.
    for (; size > 0; --size, ++p)
        value = (value >> 8) ^ crc_tables[0][(value ^ *p) & 0xFF];
    return static_cast<std::uint16_t>(value);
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
    // At least one byte must precede the CRC. This also keeps the two index reads below inside the
    // array.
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

// The caller makes sure that index + 1 lies inside the array; there is no check here.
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
    // The byte count is a single byte: two registers give 4 and a 13-byte frame, the limit of 123
    // gives 246, but 128 would wrap to 0.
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

// The first six bytes are node, function, address and then value or count, so a single write comes
// back unchanged while a multiple write loses its byte count and data. The request must hold at
// least those six.
QByteArray write_reply(const QByteArray &request) { return with_crc(request.first(6)); }

QByteArray exception_reply(std::uint8_t node, std::uint8_t function, std::uint8_t code)
{
    QByteArray frame;
    frame.append(static_cast<char>(node));
    frame.append(static_cast<char>(function | exception_flag));
    frame.append(static_cast<char>(code));
    return with_crc(frame);
}

// An exception reply does not pass, since its function byte carries the extra high bit.
bool from_same_node_and_function(const QByteArray &request, const QByteArray &reply)
{
    return request.size() >= 2 && reply.size() >= 2 && reply.at(0) == request.at(0) && reply.at(1) == request.at(1);
}

std::optional<QByteArray> read_reply_data(const QByteArray &request, const QByteArray &reply)
{
    if (request.size() < 6)
        return std::nullopt;
    // The expected size comes from the request's own count: two registers mean a 9-byte reply with
    // 4 data bytes starting at index 3.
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


// --- frame sizes by function code ---

namespace {
// function, unit, broadcast, request length, its byte count at, quantity at,
// its largest, written at, its largest, reply counted
constexpr FunctionFrames function_table[] = {
    {1, Unit::Bits, false, 8, -1, 4, 2000, -1, 0, true},   // read coils
    {2, Unit::Bits, false, 8, -1, 4, 2000, -1, 0, true},   // read discrete inputs
    {3, Unit::Words, false, 8, -1, 4, 125, -1, 0, true},   // read holding registers
    {4, Unit::Words, false, 8, -1, 4, 125, -1, 0, true},   // read input registers
    {5, Unit::Bits, true, 8, -1, -1, 0, -1, 0, false},     // write one coil (FF00 or 0000)
    {6, Unit::Words, true, 8, -1, -1, 0, -1, 0, false},    // write one register
    {15, Unit::Bits, true, 9, 6, 4, 1968, -1, 0, false},   // write coils
    {16, Unit::Words, true, 9, 6, 4, 123, -1, 0, false},   // write registers
    {23, Unit::Words, false, 13, 10, 4, 125, 8, 121, true}, // read and write registers
};

int word_at(const std::uint8_t *p, int at) { return (p[at] << 8) | p[at + 1]; }
} // namespace

// The index is filled on the first call and points into the constant table, so a returned row
// stays valid for the whole run.
const FunctionFrames *function_frames(std::uint8_t function)
{
    // By function code at once: the framer asks at every byte it tries.
    static const std::array<const FunctionFrames *, 256> by_code = [] {
        std::array<const FunctionFrames *, 256> codes{};
        for (const FunctionFrames &f : function_table)
            codes[f.function] = &f;
        return codes;
    }();
    return by_code[function];
}

int frame_sizes(const std::uint8_t *p, qsizetype avail, FrameSize out[4])
{
    if (avail < 2) {
        out[0] = FrameSize{0, true, true};
        return 1;
    }
    const std::uint8_t node = p[0];
    const std::uint8_t fn = p[1];
    if (node > max_unicast_node)
        return 0;
    const bool unicast = node != 0;
    if (fn & exception_flag) {
        if (!unicast || !function_frames(fn & ~exception_flag))
            return 0;
        out[0] = FrameSize{exception_reply_size, false, true};
        return 1;
    }
    const FunctionFrames *f = function_frames(fn);
    if (!f || (!unicast && !f->broadcast))
        return 0;
    int n = 0;
    // The quantities a request names, checked as soon as they are in; a
    // fixed-length reply (an echo) repeats them.
    auto within = [&](int at, int high) { return at < 0 || avail < at + 2 || (word_at(p, at) >= 1 && word_at(p, at) <= high); };
    bool plausible = within(f->quantity_at, f->quantity_max) && within(f->written_at, f->written_max);
    if (fn == 5 && avail >= 6) // one coil: on (FF00) or off (0000)
        plausible = word_at(p, 4) == 0xFF00 || word_at(p, 4) == 0;
    // This gates only requests and echoes. In a counted reply the same positions hold data, so
    // that case is judged separately further down.
    if (plausible) {
        if (f->request_count_at < 0) {
            // For functions 5 and 6 request and echo look alike, so one entry stands for both; to
            // node 0 it can only be a request.
            out[n++] = FrameSize{f->request_length, true, !f->reply_counted && unicast};
        } else {
            if (avail <= f->request_count_at) {
                out[n++] = FrameSize{0, true, false};
            } else {
                const int count = p[f->request_count_at];
                // Function 23 sends only the written registers, so its byte count is held against
                // that quantity, not the one to read. For function 15, 10 coils need 2 bytes,
                // which makes 11 in all.
                const int at = f->written_at >= 0 ? f->written_at : f->quantity_at;
                if (count >= 1 && count == data_bytes(f->unit, word_at(p, at)))
                    out[n++] = FrameSize{f->request_length + count, true, false};
            }
            // Offered even when the byte count disagrees, because in an echo that position already
            // belongs to the CRC.
            if (unicast && !f->reply_counted) // the echo of a multiple write
                out[n++] = FrameSize{write_reply_size, false, true};
        }
    }
    if (unicast && f->reply_counted) {
        if (avail <= 2) {
            out[n++] = FrameSize{0, false, true};
        } else {
            const int count = p[2];
            const bool words = f->unit == Unit::Words;
            // Register data comes in pairs of bytes, so an odd count is refused. The cap of 250
            // keeps the frame at 255 bytes, under max_frame_size.
            if (count >= 1 && count <= 250 && (!words || count % 2 == 0))
                out[n++] = FrameSize{5 + count, false, true};
        }
    }
    return n;
}

int request_length(const QByteArray &bytes)
{
    if (bytes.size() < 2)
        return 0;
    const FunctionFrames *f = function_frames(byte_at(bytes, 1));
    if (!f)
        return 0;
    if (f->request_count_at < 0)
        return f->request_length;
    // Stays 0 until the byte count itself has arrived; for function 16 that takes seven bytes.
    return bytes.size() > f->request_count_at ? f->request_length + byte_at(bytes, f->request_count_at) : 0;
}

int reply_length(const QByteArray &request)
{
    if (request.size() < 8 || request.at(0) == 0)
        return 0;
    const FunctionFrames *f = function_frames(byte_at(request, 1));
    if (!f)
        return 0;
    if (!f->reply_counted)
        return write_reply_size;
    // Each function with a counted reply has its read quantity at 4: 10 registers give 25 bytes,
    // 10 coils give 7.
    return 5 + data_bytes(f->unit, u16_at(request, f->quantity_at));
}

} // namespace modbus_rtu
