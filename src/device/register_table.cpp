/*
 * Holds one row for each register the program can name and answers lookups by address, name or
 * parameter field. A row fixes the register's width, encoding, readability and value limits, the
 * group and field that carry its value, and the device types that have it; RegisterFormat and the
 * name functions take these facts from here. The rows are constants, so the lookups share no
 * changing state and may be called in any order. Each lookup walks the table from the top and
 * returns the first match as a pointer or reference into it, valid for the whole run.
 */
#include "device/register_table.h"

#include <limits>

namespace {
using A = Xqt518Nw_Address;
using E = RegisterEncoding;
using P = RegisterPresence;

// Limits are 64-bit so that one type holds both the unsigned 32-bit maximum and the negative
// signed minimum. RegisterFormat::encode() refuses what lies outside them: 65536 for a one-word
// unsigned register would otherwise lose its upper bits and be written as 0.
constexpr std::int64_t u16_max = 0xFFFF;
// 4294967295 fits an unsigned two-word register but not a signed one, whose limit is 2147483647;
// without that difference it would be written to a signed register as 0xFFFFFFFF and read back as
// -1.
constexpr std::int64_t u32_max = 0xFFFFFFFFLL;
// Signed rows need a negative lower limit, or a step or speed such as -5 would be refused before
// it is split into words.
constexpr std::int64_t i32_min = std::numeric_limits<std::int32_t>::min();
// Two words do not imply a 32-bit range: OPEN_LOOP_ENABLE fills two words and still takes only 0
// and 1, so width and limits are set separately in each row.
constexpr std::int64_t i32_max = std::numeric_limits<std::int32_t>::max();

// Text registers take no number: their limits are 0..0.
constexpr RegisterRow table[] = {
    {A::DEVICE_TYPE, "DEVICE_TYPE", 1, E::Unsigned, true, nullptr, nullptr, 0, u16_max, P::All},
    {A::DEVICE_NAME, "DEVICE_NAME", 8, E::Text, true, nullptr, nullptr, 0, 0, P::All},
    {A::HARDWARE_VERSION, "HARDWARE_VERSION", 2, E::Text, true, nullptr, nullptr, 0, 0, P::All},
    {A::SOFTWARE_VERSION, "SOFTWARE_VERSION", 2, E::Text, true, nullptr, nullptr, 0, 0, P::All},
    {A::GROUP_ID, "GROUP_ID", 1, E::Unsigned, true, "motor", "group_id", 0, u16_max, P::All},
    {A::POWER_DOWN_AUTO_SAVE_ENABLE, "POWER_DOWN_AUTO_SAVE_ENABLE", 1, E::Unsigned, true, nullptr, nullptr, 0, u16_max, P::All},
    {A::MODBUS_SLAVE_ADDRESS, "MODBUS_SLAVE_ADDRESS", 1, E::Unsigned, true, nullptr, nullptr, 0, u16_max, P::All},
    {A::MODBUS_RTU_BAUDRATE, "MODBUS_RTU_BAUDRATE", 2, E::Unsigned, false, nullptr, nullptr, 0, u32_max, P::All},
    {A::ERROR_STATUS, "ERROR_STATUS", 1, E::Unsigned, true, nullptr, nullptr, 0, u16_max, P::All},
    {A::CONTROLLER_STATUS, "CONTROLLER_STATUS", 1, E::Unsigned, true, nullptr, nullptr, 0, u16_max, P::All},
    {A::ROTATION_DIRECTION, "ROTATION_DIRECTION", 1, E::Unsigned, true, nullptr, nullptr, 0, u16_max, P::All},
    {A::MAX_SPEED, "MAX_SPEED", 2, E::Signed, true, "normal_mode", "max_speed", i32_min, i32_max, P::All},
    {A::STEP_COMMAND, "STEP_COMMAND", 2, E::Signed, true, nullptr, nullptr, i32_min, i32_max, P::All},
    {A::WORK_MODE, "WORK_MODE", 1, E::Unsigned, true, nullptr, nullptr, 0, u16_max, P::All},
    {A::START_SPEED, "START_SPEED", 1, E::Unsigned, true, "motor", "start_speed", 0, u16_max, P::All},
    {A::STOP_SPEED, "STOP_SPEED", 1, E::Unsigned, true, "motor", "end_speed", 0, u16_max, P::All},
    {A::ACCELERATION_COEFFICIENT, "ACCELERATION_COEFFICIENT", 1, E::Unsigned, true, "normal_mode", "accel_coef", 0, u16_max, P::All},
    {A::DECELERATION_COEFFICIENT, "DECELERATION_COEFFICIENT", 1, E::Unsigned, true, "normal_mode", "decel_coef", 0, u16_max, P::All},
    {A::SUBDIVISION_NUMBER, "SUBDIVISION_NUMBER", 1, E::Unsigned, true, "motor", "subdivision", 0, u16_max, P::All},
    {A::MAX_PHASE_CURRENT, "MAX_PHASE_CURRENT", 1, E::Unsigned, true, "motor", "max_current", 0, u16_max, P::All},
    {A::MOTOR_POSITION, "MOTOR_POSITION", 2, E::Signed, true, "motor", "motor_position", i32_min, i32_max, P::All},
    {A::CURRENT_DECAY, "CURRENT_DECAY", 1, E::Unsigned, true, "motor", "current_decay", 0, u16_max, P::All},
    {A::MOTOR_ENABLE, "MOTOR_ENABLE", 1, E::Flag, true, "motor", "motor_enable", 0, 1, P::All},
    {A::EXTERNAL_EMERGENCY_STOP_ENABLE, "EXTERNAL_EMERGENCY_STOP_ENABLE", 1, E::Unsigned, true, "motor", "ext_stop", 0, u16_max, P::All},
    {A::EXTERNAL_EMERGENCY_STOP_TRIGGER_MODE, "EXTERNAL_EMERGENCY_STOP_TRIGGER_MODE", 1, E::Unsigned, true, "motor", "ext_mode", 0, u16_max, P::All},
    {A::SENSOR_TYPE, "SENSOR_TYPE", 1, E::Unused, true, nullptr, nullptr, 0, u16_max, P::All},
    {A::PVT_OPERATION_CONTROL, "PVT_OPERATION_CONTROL", 1, E::Unused, true, nullptr, nullptr, 0, u16_max, P::All},
    {A::PVT_MODE_CONTROL, "PVT_MODE_CONTROL", 1, E::Unused, true, nullptr, nullptr, 0, u16_max, P::All},
    {A::MAX_PVT_POINTS, "MAX_PVT_POINTS", 1, E::Unused, true, nullptr, nullptr, 0, u16_max, P::All},
    {A::PVT_POINTER, "PVT_POINTER", 1, E::Unused, true, nullptr, nullptr, 0, u16_max, P::All},
    {A::PVT_MODE_1_START_INDEX, "PVT_MODE_1_START_INDEX", 1, E::Unused, true, nullptr, nullptr, 0, u16_max, P::All},
    {A::PVT_MODE_1_END_INDEX, "PVT_MODE_1_END_INDEX", 1, E::Unused, true, nullptr, nullptr, 0, u16_max, P::All},
    {A::PVT_MODE_2_ACCELERATION_PHASE_START_INDEX, "PVT_MODE_2_ACCELERATION_PHASE_START_INDEX", 1, E::Unused, true, nullptr, nullptr, 0, u16_max, P::All},
    {A::PVT_MODE_2_ACCELERATION_PHASE_END_INDEX, "PVT_MODE_2_ACCELERATION_PHASE_END_INDEX", 1, E::Unused, true, nullptr, nullptr, 0, u16_max, P::All},
    {A::PVT_MODE_2_LOOP_PHASE_START_INDEX, "PVT_MODE_2_LOOP_PHASE_START_INDEX", 1, E::Unused, true, nullptr, nullptr, 0, u16_max, P::All},
    {A::PVT_MODE_2_LOOP_PHASE_END_INDEX, "PVT_MODE_2_LOOP_PHASE_END_INDEX", 1, E::Unused, true, nullptr, nullptr, 0, u16_max, P::All},
    {A::PVT_MODE_2_LOOP_PHASE_COUNT, "PVT_MODE_2_LOOP_PHASE_COUNT", 1, E::Unused, true, nullptr, nullptr, 0, u16_max, P::All},
    {A::PVT_MODE_2_DECELERATION_PHASE_START_INDEX, "PVT_MODE_2_DECELERATION_PHASE_START_INDEX", 1, E::Unused, true, nullptr, nullptr, 0, u16_max, P::All},
    {A::PVT_MODE_2_DECELERATION_PHASE_END_INDEX, "PVT_MODE_2_DECELERATION_PHASE_END_INDEX", 1, E::Unused, true, nullptr, nullptr, 0, u16_max, P::All},
    {A::PVT_MODE_3_FIFO_DEPTH, "PVT_MODE_3_FIFO_DEPTH", 1, E::Unused, true, nullptr, nullptr, 0, u16_max, P::All},
    {A::PVT_MODE_3_FIFO_LOWER_LIMIT, "PVT_MODE_3_FIFO_LOWER_LIMIT", 1, E::Unused, true, nullptr, nullptr, 0, u16_max, P::All},
    {A::PVT_MODE_3_FIFO_UPPER_LIMIT, "PVT_MODE_3_FIFO_UPPER_LIMIT", 1, E::Unused, true, nullptr, nullptr, 0, u16_max, P::All},
    {A::PVT_POSITION, "PVT_POSITION", 1, E::Unused, true, nullptr, nullptr, 0, u16_max, P::All},
    {A::PVT_SPEED, "PVT_SPEED", 1, E::Unused, true, nullptr, nullptr, 0, u16_max, P::All},
    {A::PVT_TIME, "PVT_TIME", 1, E::Unused, true, nullptr, nullptr, 0, u16_max, P::All},
    {A::GPIO_DIRECTION, "GPIO_DIRECTION", 1, E::Unsigned, true, nullptr, nullptr, 0, u16_max, P::All},
    {A::GPIO_CONFIGURATION, "GPIO_CONFIGURATION", 2, E::Unsigned, true, nullptr, nullptr, 0, u32_max, P::All},
    {A::GPIO_VALUE, "GPIO_VALUE", 1, E::Unsigned, true, nullptr, nullptr, 0, u16_max, P::All},
    {A::BRAKE_CONTROL, "BRAKE_CONTROL", 1, E::Unsigned, true, "motor", "solenoid_valve", 0, u16_max, P::All},
    {A::BLOCKAGE_THRESHOLD, "BLOCKAGE_THRESHOLD", 1, E::Unsigned, true, "motor", "blockage_threshold", 0, u16_max, P::All},
    {A::OFFLINE_CMD_NUMBER, "OFFLINE_CMD_NUMBER", 1, E::Unsigned, true, nullptr, nullptr, 0, u16_max, P::All},
    {A::OFFLINE_AUTO_RUN, "OFFLINE_AUTO_RUN", 1, E::Flag, true, nullptr, nullptr, 0, 1, P::All},
    {A::OFFLINE_CMD_POINTER, "OFFLINE_CMD_POINTER", 1, E::Unsigned, true, nullptr, nullptr, 0, u16_max, P::All},
    {A::OFFLINE_CMD, "OFFLINE_CMD", 2, E::Unsigned, true, nullptr, nullptr, 0, u32_max, P::All},
    {A::OFFLINE_CMD_SAVE, "OFFLINE_CMD_SAVE", 1, E::Unsigned, true, nullptr, nullptr, 0, u16_max, P::All},
    {A::OFFLINE_CMD_RUN, "OFFLINE_CMD_RUN", 1, E::Unsigned, true, nullptr, nullptr, 0, u16_max, P::All},
    {A::EXTERNAL_EMERGENCY_STOP_DEBOUNCE_DELAY, "EXTERNAL_EMERGENCY_STOP_DEBOUNCE_DELAY", 1, E::Unsigned, true, "motor", "shake_delay", 0, u16_max, P::All},
    {A::STALL_CONFIGURATION, "STALL_CONFIGURATION", 1, E::Unsigned, true, "motor", "blockage_threshold_mode", 0, u16_max, P::All},
    {A::ABSOLUTE_POSITION_STEP, "ABSOLUTE_POSITION_STEP", 2, E::Signed, true, nullptr, nullptr, i32_min, i32_max, P::All},
    {A::TERMINATE_STEP, "TERMINATE_STEP", 1, E::Unsigned, true, nullptr, nullptr, 0, u16_max, P::All},
    {A::ENCODER_CPR, "ENCODER_CPR", 1, E::Unsigned, true, "motor", "cpr", 0, u16_max, P::ClosedLoop},
    {A::POSITION_POWER_DOWN_SAVE_VALUE, "POSITION_POWER_DOWN_SAVE_VALUE", 1, E::Unused, true, nullptr, nullptr, 0, u16_max, P::All},
    {A::CLOSED_LOOP_PARAMETER_KP, "CLOSED_LOOP_PARAMETER_KP", 1, E::Unsigned, true, "motor", "kp", 0, u16_max, P::ClosedLoop},
    {A::CLOSED_LOOP_PARAMETER_KI, "CLOSED_LOOP_PARAMETER_KI", 1, E::Unsigned, true, "motor", "ki", 0, u16_max, P::ClosedLoop},
    {A::CLOSED_LOOP_PARAMETER_KD, "CLOSED_LOOP_PARAMETER_KD", 1, E::Unsigned, true, "motor", "kd", 0, u16_max, P::ClosedLoop},
    {A::CLOSED_LOOP_PRE_FILTER_PARAMETER, "CLOSED_LOOP_PRE_FILTER_PARAMETER", 1, E::Unsigned, true, "motor", "pre_filter", 0, u16_max, P::ClosedLoop},
    {A::CLOSED_LOOP_POST_FILTER_PARAMETER, "CLOSED_LOOP_POST_FILTER_PARAMETER", 1, E::Unsigned, true, "motor", "post_filter", 0, u16_max, P::ClosedLoop},
    {A::CLOSED_LOOP_STALL_LENGTH, "CLOSED_LOOP_STALL_LENGTH", 1, E::Unsigned, true, "motor", "blockage_len", 0, u16_max, P::ClosedLoop},
    {A::CLOSED_LOOP_TORQUE_LOOP_ENABLE, "CLOSED_LOOP_TORQUE_LOOP_ENABLE", 1, E::Flag, true, "motor", "torque_loop", 0, 1, P::ClosedLoop},
    {A::OPEN_LOOP_ENABLE, "OPEN_LOOP_ENABLE", 2, E::Flag, true, "motor", "enable_open_loop", 0, 1, P::ClosedLoop},
    {A::POWER_DOWN_AUTO_SAVE_POSITION_ENABLE, "POWER_DOWN_AUTO_SAVE_POSITION_ENABLE", 1, E::Flag, true, "motor", "power_save_pos", 0, 1, P::KeepsPosition},
    {A::ANALOG_INPUT, "ANALOG_INPUT", 1, E::Unused, true, nullptr, nullptr, 0, u16_max, P::All},
    {A::STEP_NOTIFICATION_STATUS, "STEP_NOTIFICATION_STATUS", 1, E::Unused, true, nullptr, nullptr, 0, u16_max, P::All},
    {A::STEP_NOTIFICATION_POSITION_1, "STEP_NOTIFICATION_POSITION_1", 1, E::Unused, true, nullptr, nullptr, 0, u16_max, P::All},
    {A::STEP_NOTIFICATION_POSITION_2, "STEP_NOTIFICATION_POSITION_2", 1, E::Unused, true, nullptr, nullptr, 0, u16_max, P::All},
    {A::PP_PV_MODE_ACCELERATION, "PP_PV_MODE_ACCELERATION", 2, E::Unsigned, true, "pp_pv_mode", "accel", 0, u32_max, P::All},
    {A::PP_PV_MODE_DECELERATION, "PP_PV_MODE_DECELERATION", 2, E::Unsigned, true, "pp_pv_mode", "decel", 0, u32_max, P::All},
    {A::PP_PV_MODE_START_SPEED, "PP_PV_MODE_START_SPEED", 2, E::Unsigned, true, "pp_pv_mode", "start_speed", 0, u32_max, P::All},
    {A::PP_PV_MODE_STOP_SPEED, "PP_PV_MODE_STOP_SPEED", 2, E::Unsigned, true, "pp_pv_mode", "stop_speed", 0, u32_max, P::All},
    {A::PP_PV_MODE_CONTROL_WORD, "PP_PV_MODE_CONTROL_WORD", 1, E::Unsigned, true, nullptr, nullptr, 0, u16_max, P::All},
    {A::PP_PV_MODE_STATUS_WORD, "PP_PV_MODE_STATUS_WORD", 1, E::Unused, true, nullptr, nullptr, 0, u16_max, P::All},
    {A::PP_PV_MODE_RUNNING_SPEED, "PP_PV_MODE_RUNNING_SPEED", 2, E::Signed, true, "pp_pv_mode", "run_speed", i32_min, i32_max, P::All},
    {A::PP_PV_MODE_TARGET_POSITION, "PP_PV_MODE_TARGET_POSITION", 2, E::Signed, true, nullptr, nullptr, i32_min, i32_max, P::All},
    {A::ANALOG_POSITIONING_ENABLE, "ANALOG_POSITIONING_ENABLE", 1, E::Unused, true, nullptr, nullptr, 0, u16_max, P::All},
    {A::ANALOG_START_AD_CODE, "ANALOG_START_AD_CODE", 1, E::Unused, true, nullptr, nullptr, 0, u16_max, P::All},
    {A::ANALOG_ADJUSTMENT_INTERVAL_TIME, "ANALOG_ADJUSTMENT_INTERVAL_TIME", 1, E::Unused, true, nullptr, nullptr, 0, u16_max, P::All},
    {A::ANALOG_TRIGGER_VALUE, "ANALOG_TRIGGER_VALUE", 1, E::Unused, true, nullptr, nullptr, 0, u16_max, P::All},
    {A::ANALOG_MIN_POSITION, "ANALOG_MIN_POSITION", 1, E::Unused, true, nullptr, nullptr, 0, u16_max, P::All},
    {A::ANALOG_MAX_POSITION, "ANALOG_MAX_POSITION", 1, E::Unused, true, nullptr, nullptr, 0, u16_max, P::All},
    {A::REAL_TIME_SPEED, "REAL_TIME_SPEED", 1, E::Unused, true, nullptr, nullptr, 0, u16_max, P::All},
    {A::POWER_DOWN_BEHAVIOR_CONTROL_WORD, "POWER_DOWN_BEHAVIOR_CONTROL_WORD", 1, E::Unused, true, nullptr, nullptr, 0, u16_max, P::All},
    {A::POWER_DOWN_MOTOR_DISABLE_THRESHOLD, "POWER_DOWN_MOTOR_DISABLE_THRESHOLD", 1, E::Unused, true, nullptr, nullptr, 0, u16_max, P::All},
    {A::BRAKE_HOLD_THRESHOLD, "BRAKE_HOLD_THRESHOLD", 1, E::Unused, true, nullptr, nullptr, 0, u16_max, P::All},
    {A::ENCODER_POSITION, "ENCODER_POSITION", 1, E::Unused, true, nullptr, nullptr, 0, u16_max, P::All},
    {A::RESET_SPEED, "RESET_SPEED", 1, E::Unused, true, nullptr, nullptr, 0, u16_max, P::All},
    {A::RESET_COMMAND, "RESET_COMMAND", 1, E::Unused, true, nullptr, nullptr, 0, u16_max, P::All},
};

} // namespace

// Tells whether a controller of this type has the register, by passing the type to the rule in
// controller_flags.h that the row's presence selects. ENCODER_CPR, marked ClosedLoop, is absent on
// type 0 and present on type 3; POWER_DOWN_AUTO_SAVE_POSITION_ENABLE, marked KeepsPosition, is
// absent on both. An unreported type has no value, which compares unequal to 0 and 3, so every
// register counts as present.
bool RegisterRow::present_on(DeviceType type) const
{
    // There is no default branch, so a compiler that checks switches over enums can point out a
    // presence value added later without a case here.
    switch (presence) {
    case RegisterPresence::All:
        break;
    case RegisterPresence::ClosedLoop:
        return has_closed_loop(type);
    case RegisterPresence::KeepsPosition:
        return keeps_position_at_power_down(type);
    }
    return true;
}

namespace register_table {

// A view of the table itself, without a copy, in the order the rows are written.
// all_register_names() passes that order on, so moving a row changes the order of its list. Unused
// rows are included; a caller that wants only the others has to test each row.
std::span<const RegisterRow> rows()
{
    return table;
}

// Matches the row's own address only. A two-word value is found by the address in its row; the
// address after it does not lead back to that row. Null is an ordinary answer here, as an address
// may have no row: register_name() turns it into an empty string and RegisterFormat::of() into no
// format.
const RegisterRow *find(std::uint16_t address)
{
    for (const RegisterRow &r : table)
        if (value(r.address) == address)
            return &r;
    return nullptr;
}

// For addresses known to be in the table. It dereferences the result of find() unchecked, so an
// enumerator added to Xqt518Nw_Address needs its row before it is passed here; a number of unknown
// origin belongs in find(), which can answer null.
const RegisterRow &row(Xqt518Nw_Address address)
{
    return *find(value(address));
}

// Compares whole names without regard to case: "work_mode" finds WORK_MODE, while "WORK" finds
// nothing. Blanks count as part of the name, so the caller has to trim its input.
const RegisterRow *by_name(const QString &name)
{
    for (const RegisterRow &r : table)
        if (name.compare(QLatin1String(r.name), Qt::CaseInsensitive) == 0)
            return &r;
    return nullptr;
}

// Finds the register behind a parameter field, using the member names of the records in
// motor_param.h. Both parts are needed: "start_speed" is START_SPEED in group "motor" and
// PP_PV_MODE_START_SPEED in "pp_pv_mode". Unlike by_name(), the comparison respects case. Rows
// must keep each pair unique, as a second one would not be reached.
const RegisterRow *by_field(const QString &group, const QString &field)
{
    // The test of r.field skips rows with no field. A null string viewed as Latin-1 is empty and
    // equals an empty QString, so without the test two empty arguments would return DEVICE_TYPE,
    // the first row.
    for (const RegisterRow &r : table)
        if (r.field && group == QLatin1String(r.group) && field == QLatin1String(r.field))
            return &r;
    // Some record members end here because no row names them: PP_PV_MODE_TARGET_POSITION has a
    // null group and field, so "pp_pv_mode" with "target_position" gives null, as does
    // "normal_mode" with "isabsolute". A caller has to handle such members itself.
    return nullptr;
}

} // namespace register_table
