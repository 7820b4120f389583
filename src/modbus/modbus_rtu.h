#pragma once
// The Modbus RTU frames this program speaks: CRC-16/MODBUS, the three requests
// it sends (read holding registers, write one register, write several), the
// checks of their replies and the big-endian words that carry the values; and
// the sizes of the frames of every public function code a bus may carry (one
// table, for the bus monitor's framer and the simulated bus). No I/O: the
// driver, the simulated bus and the test peers all build and take apart their
// frames here.
#include <QByteArray>

#include <cstdint>
#include <optional>

namespace modbus_rtu {

constexpr std::uint8_t fn_read = 3;
constexpr std::uint8_t fn_write_single = 6;
constexpr std::uint8_t fn_write_many = 16;
constexpr std::uint8_t exception_flag = 0x80;
// Limits of one request (registers per read, per multiple write).
constexpr int max_read_count = 125;
constexpr int max_write_count = 123;
// The echo of either write: node, function, register, value or count, CRC.
constexpr int write_reply_size = 8;
constexpr int exception_reply_size = 5;

std::uint16_t crc(const QByteArray &bytes);
std::uint16_t crc(const char *bytes, qsizetype size);
// The frame with its CRC appended, low byte first.
QByteArray with_crc(QByteArray frame);
// True when the last two bytes are the CRC of the bytes before them.
bool crc_matches(const QByteArray &frame);

// Big-endian words.
void put_u16(QByteArray &bytes, std::uint16_t word);
QByteArray u32_bytes(std::uint32_t value); // high word first
std::uint16_t u16_at(const QByteArray &bytes, int index);
std::uint32_t u32_at(const QByteArray &bytes, int index);

// Requests, CRC included. The caller has checked node, count and data.
QByteArray read_request(std::uint8_t node, std::uint16_t address, std::uint16_t count);
QByteArray write_single_request(std::uint8_t node, std::uint16_t address, std::uint16_t value);
// The byte count comes from count, not from data.
QByteArray write_many_request(std::uint8_t node, std::uint16_t address, std::uint16_t count, const QByteArray &data);

// Replies, CRC included (what a slave sends).
QByteArray read_reply(std::uint8_t node, const QByteArray &data);
QByteArray write_reply(const QByteArray &request); // the echo
QByteArray exception_reply(std::uint8_t node, std::uint8_t function, std::uint8_t code);

// The length of a whole reply to a read of count registers.
constexpr int read_reply_size(int count) { return 3 + 2 * count + 2; }
// True when a reply of the full length comes from the request's node for the
// request's function (whatever its CRC): it is an answer to that request.
bool from_same_node_and_function(const QByteArray &request, const QByteArray &reply);
// The data bytes of a valid reply to a read request: full length, CRC, node,
// function and byte count all as the request asks. No value otherwise.
std::optional<QByteArray> read_reply_data(const QByteArray &request, const QByteArray &reply);
// The code of an exception reply of the request's node to the request's
// function (CRC right); no value for anything else.
std::optional<std::uint8_t> exception_code(const QByteArray &request, const QByteArray &reply);


// --- frame sizes by function code ---

constexpr int max_frame_size = 256;
constexpr std::uint8_t max_unicast_node = 247;

// What a quantity counts: bits (coils, discrete inputs) or 16-bit registers.
enum class Unit : std::uint8_t { Bits, Words };
// The data bytes that carry quantity bits or registers.
constexpr int data_bytes(Unit unit, int quantity) { return unit == Unit::Bits ? (quantity + 7) / 8 : 2 * quantity; }

// The frames of one function code, as the frames themselves tell their size.
struct FunctionFrames {
    std::uint8_t function = 0;
    Unit unit = Unit::Words;
    bool broadcast = false; // a request to node 0 is allowed (the writes)
    // The request: `request_length` bytes, plus the byte count at
    // `request_count_at` when there is one (-1: a fixed length).
    int request_length = 8;
    int request_count_at = -1;
    // The quantity read or written (at 4), and for function 23 the quantity
    // written (at 8), which the request's byte count carries; -1: none.
    int quantity_at = 4;
    int quantity_max = 0;
    int written_at = -1;
    int written_max = 0;
    // The reply: 5 bytes plus the byte count at 2, or else an echo of 8.
    bool reply_counted = false;
};
// The row of a function code (without the exception flag); null for one
// outside the table (1, 2, 3, 4, 5, 6, 15, 16 and 23 are in it).
const FunctionFrames *function_frames(std::uint8_t function);

// A length a frame may have, and what a frame of that length would be.
struct FrameSize {
    int length = 0; // 0: not known until more bytes are in
    bool request = false;
    bool reply = false;
};
// The lengths a frame that starts at p (avail bytes there) may have, as a
// request or as a reply of its function code, exception replies included,
// with the plausibility checks a listener needs (node, quantities, byte
// counts that agree). None when the bytes cannot begin a frame. At most 4.
int frame_sizes(const std::uint8_t *p, qsizetype avail, FrameSize out[4]);
// The length of a request that begins with these bytes, by its function's
// layout alone (a server frames what it then refuses); 0 while not known or
// for a function outside the table.
int request_length(const QByteArray &bytes);
// The length of the normal reply to a whole request; 0 for a broadcast or a
// function outside the table.
int reply_length(const QByteArray &request);

} // namespace modbus_rtu
