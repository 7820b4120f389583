#pragma once
// Named values of the XQT518NW controller: the bits of its two status words,
// the work modes, the PP control word, the values that trigger a save or
// clear the flags, and what each device type has.
#include <cstdint>
#include <optional>

// The type number 0..15 from the high nibble of DEVICE_TYPE; no value when
// the controller reports no type (the word is 0).
using DeviceType = std::optional<int>;

// ERROR_STATUS bits.
namespace error_status {
constexpr std::uint16_t overheat = 1u << 0;
constexpr std::uint16_t a_overcurrent = 1u << 1;
constexpr std::uint16_t b_overcurrent = 1u << 2;
constexpr std::uint16_t a_error = 1u << 3;
constexpr std::uint16_t b_error = 1u << 4;
constexpr std::uint16_t undervoltage = 1u << 5;
// Written to ERROR_STATUS: clears every flag.
constexpr std::uint16_t clear_all = 255;
} // namespace error_status

// CONTROLLER_STATUS bits.
namespace controller_status {
constexpr std::uint16_t ext_stop_1 = 1u << 0;
constexpr std::uint16_t ext_stop_2 = 1u << 1;
constexpr std::uint16_t stall = 1u << 2;
constexpr std::uint16_t busy = 1u << 3;
constexpr std::uint16_t ext_stop_3 = 1u << 4;
// Written to CONTROLLER_STATUS: clears every flag but busy, which only the
// motion itself clears.
constexpr std::uint16_t clear_all_but_busy = 247;
} // namespace controller_status

// WORK_MODE values.
enum class WorkMode : std::uint16_t {
    Position = 0,
    Velocity = 1,
    ProfilePosition = 4, // PP
    ProfileVelocity = 5, // PV
};
constexpr std::uint16_t work_mode_value(WorkMode mode) { return static_cast<std::uint16_t>(mode); }

// PP_PV_MODE_CONTROL_WORD bits.
namespace control_word {
constexpr std::uint16_t start = 1u << 4;
constexpr std::uint16_t immediate = 1u << 5;
constexpr std::uint16_t absolute = 1u << 6;
constexpr std::uint16_t no_brake = 1u << 9;
} // namespace control_word

// PP_PV_MODE_STATUS_WORD: the target is reached and the motor at rest.
constexpr std::uint16_t pp_status_target_reached = 1u << 10;

// Written to POWER_DOWN_AUTO_SAVE_ENABLE: store the parameters now.
constexpr std::uint16_t save_parameters_value = 2;

// Device types: type 0 is open loop only; type 3 has the closed loop but
// does not keep its position at power-down; type 1 lets the encoder CPR be
// set. A type with no value counts as the full closed-loop controller.
constexpr bool has_closed_loop(DeviceType type) { return type != 0; }
constexpr bool keeps_position_at_power_down(DeviceType type) { return type != 0 && type != 3; }
constexpr bool cpr_editable(DeviceType type) { return type == 1; }
