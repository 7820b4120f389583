#include "device/register_format.h"

#include "device/xqt518nw_address.h"

#include <utility>

namespace {
using A = Xqt518Nw_Address;

constexpr RegisterFormat u16{1, false, false, true};
constexpr RegisterFormat u32{2, false, false, true};
constexpr RegisterFormat i32{2, true, false, true};
constexpr RegisterFormat u32_write_only{2, false, false, false};

// The registers the system reads or writes, with the width and encoding it
// uses for each.
constexpr std::pair<A, RegisterFormat> formats[] = {
    {A::DEVICE_TYPE, u16},
    {A::DEVICE_NAME, {8, false, true, true}},
    {A::HARDWARE_VERSION, {2, false, true, true}},
    {A::SOFTWARE_VERSION, {2, false, true, true}},
    {A::GROUP_ID, u16},
    {A::POWER_DOWN_AUTO_SAVE_ENABLE, u16},
    {A::MODBUS_SLAVE_ADDRESS, u16},
    {A::MODBUS_RTU_BAUDRATE, u32_write_only},
    {A::ERROR_STATUS, u16},
    {A::CONTROLLER_STATUS, u16},
    {A::ROTATION_DIRECTION, u16},
    {A::MAX_SPEED, i32},
    {A::STEP_COMMAND, i32},
    {A::WORK_MODE, u16},
    {A::START_SPEED, u16},
    {A::STOP_SPEED, u16},
    {A::ACCELERATION_COEFFICIENT, u16},
    {A::DECELERATION_COEFFICIENT, u16},
    {A::SUBDIVISION_NUMBER, u16},
    {A::MAX_PHASE_CURRENT, u16},
    {A::MOTOR_POSITION, i32},
    {A::CURRENT_DECAY, u16},
    {A::MOTOR_ENABLE, u16},
    {A::EXTERNAL_EMERGENCY_STOP_ENABLE, u16},
    {A::EXTERNAL_EMERGENCY_STOP_TRIGGER_MODE, u16},
    {A::GPIO_DIRECTION, u16},
    {A::GPIO_CONFIGURATION, u32},
    {A::GPIO_VALUE, u16},
    {A::BRAKE_CONTROL, u16},
    {A::BLOCKAGE_THRESHOLD, u16},
    {A::OFFLINE_CMD_NUMBER, u16},
    {A::OFFLINE_AUTO_RUN, u16},
    {A::OFFLINE_CMD_POINTER, u16},
    {A::OFFLINE_CMD, u32},
    {A::OFFLINE_CMD_SAVE, u16},
    {A::OFFLINE_CMD_RUN, u16},
    {A::EXTERNAL_EMERGENCY_STOP_DEBOUNCE_DELAY, u16},
    {A::STALL_CONFIGURATION, u16},
    {A::ABSOLUTE_POSITION_STEP, i32},
    {A::TERMINATE_STEP, u16},
    {A::ENCODER_CPR, u16},
    {A::CLOSED_LOOP_PARAMETER_KP, u16},
    {A::CLOSED_LOOP_PARAMETER_KI, u16},
    {A::CLOSED_LOOP_PARAMETER_KD, u16},
    {A::CLOSED_LOOP_PRE_FILTER_PARAMETER, u16},
    {A::CLOSED_LOOP_POST_FILTER_PARAMETER, u16},
    {A::CLOSED_LOOP_STALL_LENGTH, u16},
    {A::CLOSED_LOOP_TORQUE_LOOP_ENABLE, u16},
    {A::OPEN_LOOP_ENABLE, u32},
    {A::POWER_DOWN_AUTO_SAVE_POSITION_ENABLE, u16},
    {A::PP_PV_MODE_ACCELERATION, u32},
    {A::PP_PV_MODE_DECELERATION, u32},
    {A::PP_PV_MODE_START_SPEED, u32},
    {A::PP_PV_MODE_STOP_SPEED, u32},
    {A::PP_PV_MODE_CONTROL_WORD, u16},
    {A::PP_PV_MODE_RUNNING_SPEED, i32},
    {A::PP_PV_MODE_TARGET_POSITION, i32},
};
} // namespace

std::optional<RegisterFormat> RegisterFormat::of(std::uint16_t address)
{
    for (const auto &[a, f] : formats)
        if (value(a) == address)
            return f;
    return std::nullopt;
}

std::int64_t RegisterFormat::min() const
{
    return is_signed ? -(std::int64_t(1) << (16 * words - 1)) : 0;
}

std::int64_t RegisterFormat::max() const
{
    return is_signed ? (std::int64_t(1) << (16 * words - 1)) - 1 : (std::int64_t(1) << (16 * words)) - 1;
}

QString RegisterFormat::describe() const
{
    if (text)
        return QStringLiteral("text of %1 bytes").arg(2 * words);
    return QStringLiteral("%1 %2-bit").arg(is_signed ? QStringLiteral("signed") : QStringLiteral("unsigned")).arg(16 * words);
}

std::int64_t RegisterFormat::decode(const std::uint16_t *w) const
{
    std::uint64_t raw = 0;
    for (int i = 0; i < words; ++i)
        raw = (raw << 16) | w[i];
    if (is_signed && (raw >> (16 * words - 1)) & 1)
        return static_cast<std::int64_t>(raw) - (std::int64_t(1) << (16 * words));
    return static_cast<std::int64_t>(raw);
}
