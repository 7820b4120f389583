#pragma once
// The controller's I/O lines as its three GPIO registers hold them. Eight
// ports, P1..P8, each with a level bit (GPIO_VALUE), a direction bit at the
// same place (GPIO_DIRECTION: 0 input, 1 output) and a two-bit function field
// at twice that place (GPIO_CONFIGURATION); four fixed input lines with a
// level bit only; and the switch in configuration bits 16-17 that gives the
// EXT2 line to the analogue input.
#include <cstdint>

namespace gpio {

constexpr int port_count = 8;

// Bit of port P1..P8 in the level and direction words (P8 sits at bit 11).
constexpr int port_bit(int port) { return port < 8 ? port - 1 : 11; }
// Shift of the port's function field in the configuration.
constexpr int function_shift(int port) { return 2 * port_bit(port); }

// Direction bit values.
constexpr int direction_input = 0;
constexpr int direction_output = 1;
// Function values of an input: floating, pull-up, pull-down, analogue.
constexpr int input_floating = 0;
constexpr int input_pull_up = 1;
constexpr int input_pull_down = 2;
constexpr int input_analogue = 3;
// Function values of an output: open drain, push-pull.
constexpr int output_open_drain = 0;
constexpr int output_push_pull = 1;

// Every line of the level word by name: the ports P1..P8 (port 1..8), then
// the fixed lines (port 0).
struct Line {
    const char *name;
    int bit;
    int port;
};
constexpr Line lines[] = {
    {"P1", 0, 1},    {"P2", 1, 2},    {"P3", 2, 3},    {"P4", 3, 4},    {"P5", 4, 5},     {"P6", 5, 6},
    {"P7", 6, 7},    {"P8", 11, 8},   {"EXT1", 7, 0},  {"EXT2", 8, 0},  {"ENC1", 9, 0},   {"ENC2", 10, 0},
};

// Configuration bits 16-17: which function the EXT2 line serves.
constexpr int switch_shift = 16;
constexpr std::uint32_t switch_mask = 3u << switch_shift;
constexpr std::uint32_t switch_ext2 = 1;
constexpr std::uint32_t switch_ain = 3;

} // namespace gpio
