#pragma once
// The Modbus RTU frames this program speaks, and nothing else: CRC-16/MODBUS,
// the three requests (read holding registers, write one register, write
// several), the checks of their replies and the big-endian words that carry
// the values. No I/O: the driver, the simulated bus and the test peers all
// build and take apart their frames here.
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

} // namespace modbus_rtu
