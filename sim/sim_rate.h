#pragma once
// The wire between the master and the simulated controllers. A pseudo-terminal
// carries bytes without timing, but its line settings are real: the speed the
// master set is read back from the terminal settings, and what a UART at one
// speed makes of bytes sent at another (or of two replies on the two-wire
// line at once) is worked out bit by bit: start bit, eight data bits least
// significant first, stop bit, the receiver sampling each bit in its middle.
#include <QByteArray>

#include <vector>

namespace sim_rate {

// The speed, in bit/s, that the master set on its side of the
// pseudo-terminal (every descriptor of the slave side shares its settings);
// 0 when it cannot be told.
long speed_of(int fd);

// Whether a controller set to `node_baud` hears a master at `line_baud`: the
// same rate within a UART's tolerance (2 %). A rate of 0 (not known, or a
// controller that takes any) always matches.
bool hears(long node_baud, long line_baud);

// The bytes a receiver at receiver_baud decodes from bytes sent back to back
// at sent_baud (8N1). At the same speed they come through unchanged; at
// another they come out as garbage, more bytes or fewer.
QByteArray as_received(const QByteArray &bytes, long sent_baud, long receiver_baud);

// Several replies sent at once on the two-wire line, at one speed: each
// controller starts its answer a few bit times after the one before, a low
// bit of any of them pulls the line low, and the master's receiver decodes
// what the line did. Identical replies give garbage all the same.
QByteArray collided(const std::vector<QByteArray> &replies, long baud);

} // namespace sim_rate
