#pragma once
// The speed a serial device really runs at, as its driver reports it. A driver
// may take a rate it cannot make and run at another (clamped to its range, or
// the nearest divisor): reading the speed back shows it.
#include <optional>

// The output speed, in bits per second, that the driver keeps for this open
// descriptor; none where the system cannot tell.
std::optional<long> line_speed(int fd);

// Whether a line running at `actual` serves the chosen rate `wanted`: within
// 2 %, the tolerance of a UART receiver.
bool speed_matches(long actual, long wanted);
