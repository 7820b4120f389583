/*
 * Models one motor controller as a map of 16-bit registers that read() and write() serve and
 * command() turns into actions. Nothing runs in the background: a motion is kept as a start
 * position, a speed and a start time, and update() works out the present position when a method
 * asks for it. The position, flags, port levels and id live in their own fields, and update()
 * copies them over the registers, so code that changes them must do so in the field. Saves go into
 * a JSON object, with saved_ as the signal to collect it, and load_stored_state() reads the same
 * layout back. No lock is taken here, so calls on one controller must not overlap.
 */
#include "sim_controller.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

using A = Xqt518Nw_Address;

namespace {

enum Flag : unsigned {
    READ_ONLY = 1, // identity: writes are refused
    VOLATILE = 2, // commands and live values: not kept by a power-down save
    CLOSED_LOOP = 4, // absent on type 0
    SAVE_POSITION = 8, // absent on types 0 and 3
};

// A run of neighbouring registers holding one value. Numbers of width 2 have their high word in
// the first register.
struct RegisterSpan {
    A first;
    int width;
    unsigned flags;
};

// Every register of the map with the number of 16-bit registers it covers.
// Registers the tool never uses get the width their neighbours leave them.
constexpr RegisterSpan MAP[] = {
    {A::DEVICE_TYPE, 1, READ_ONLY},
    {A::DEVICE_NAME, 8, READ_ONLY},
    {A::HARDWARE_VERSION, 2, READ_ONLY},
    {A::SOFTWARE_VERSION, 2, READ_ONLY},
    {A::GROUP_ID, 1, 0},
    {A::POWER_DOWN_AUTO_SAVE_ENABLE, 1, VOLATILE},
    {A::MODBUS_SLAVE_ADDRESS, 1, 0},
    {A::MODBUS_RTU_BAUDRATE, 2, 0},
    {A::ERROR_STATUS, 1, VOLATILE},
    {A::CONTROLLER_STATUS, 1, VOLATILE},
    {A::ROTATION_DIRECTION, 1, 0},
    {A::MAX_SPEED, 2, 0},
    {A::STEP_COMMAND, 2, VOLATILE},
    {A::WORK_MODE, 1, 0},
    {A::START_SPEED, 1, 0},
    {A::STOP_SPEED, 1, 0},
    {A::ACCELERATION_COEFFICIENT, 1, 0},
    {A::DECELERATION_COEFFICIENT, 1, 0},
    {A::SUBDIVISION_NUMBER, 1, 0},
    {A::MAX_PHASE_CURRENT, 1, 0},
    {A::MOTOR_POSITION, 2, VOLATILE},
    {A::CURRENT_DECAY, 1, 0},
    {A::MOTOR_ENABLE, 1, 0},
    {A::EXTERNAL_EMERGENCY_STOP_ENABLE, 1, 0},
    {A::EXTERNAL_EMERGENCY_STOP_TRIGGER_MODE, 1, 0},
    {A::SENSOR_TYPE, 1, 0},
    {A::PVT_OPERATION_CONTROL, 1, VOLATILE},
    {A::PVT_MODE_CONTROL, 1, 0},
    {A::MAX_PVT_POINTS, 1, 0},
    {A::PVT_POINTER, 1, VOLATILE},
    {A::PVT_MODE_1_START_INDEX, 1, 0},
    {A::PVT_MODE_1_END_INDEX, 1, 0},
    {A::PVT_MODE_2_ACCELERATION_PHASE_START_INDEX, 1, 0},
    {A::PVT_MODE_2_ACCELERATION_PHASE_END_INDEX, 1, 0},
    {A::PVT_MODE_2_LOOP_PHASE_START_INDEX, 1, 0},
    {A::PVT_MODE_2_LOOP_PHASE_END_INDEX, 1, 0},
    {A::PVT_MODE_2_LOOP_PHASE_COUNT, 1, 0},
    {A::PVT_MODE_2_DECELERATION_PHASE_START_INDEX, 1, 0},
    {A::PVT_MODE_2_DECELERATION_PHASE_END_INDEX, 1, 0},
    {A::PVT_MODE_3_FIFO_DEPTH, 1, 0},
    {A::PVT_MODE_3_FIFO_LOWER_LIMIT, 1, 0},
    {A::PVT_MODE_3_FIFO_UPPER_LIMIT, 1, 0},
    {A::PVT_POSITION, 2, VOLATILE},
    {A::PVT_SPEED, 2, VOLATILE},
    {A::PVT_TIME, 2, VOLATILE},
    {A::GPIO_DIRECTION, 1, 0},
    {A::GPIO_CONFIGURATION, 2, 0},
    {A::GPIO_VALUE, 1, VOLATILE},
    {A::OPEN_LOOP_ENABLE, 2, CLOSED_LOOP},
    {A::BRAKE_CONTROL, 1, 0},
    {A::BLOCKAGE_THRESHOLD, 1, 0},
    {A::OFFLINE_CMD_NUMBER, 1, VOLATILE}, // kept with the program
    {A::OFFLINE_AUTO_RUN, 1, 0},
    {A::OFFLINE_CMD_POINTER, 1, VOLATILE},
    {A::OFFLINE_CMD, 2, VOLATILE},
    {A::OFFLINE_CMD_SAVE, 1, VOLATILE},
    {A::OFFLINE_CMD_RUN, 1, VOLATILE},
    {A::EXTERNAL_EMERGENCY_STOP_DEBOUNCE_DELAY, 1, 0},
    {A::STALL_CONFIGURATION, 1, 0},
    {A::ABSOLUTE_POSITION_STEP, 2, VOLATILE},
    {A::TERMINATE_STEP, 1, VOLATILE},
    {A::ENCODER_CPR, 1, CLOSED_LOOP},
    {A::POSITION_POWER_DOWN_SAVE_VALUE, 2, 0},
    {A::CLOSED_LOOP_PARAMETER_KP, 1, CLOSED_LOOP},
    {A::CLOSED_LOOP_PARAMETER_KI, 1, CLOSED_LOOP},
    {A::CLOSED_LOOP_PARAMETER_KD, 1, CLOSED_LOOP},
    {A::CLOSED_LOOP_PRE_FILTER_PARAMETER, 1, CLOSED_LOOP},
    {A::CLOSED_LOOP_POST_FILTER_PARAMETER, 1, CLOSED_LOOP},
    {A::CLOSED_LOOP_STALL_LENGTH, 1, CLOSED_LOOP},
    {A::CLOSED_LOOP_TORQUE_LOOP_ENABLE, 1, CLOSED_LOOP},
    {A::POWER_DOWN_AUTO_SAVE_POSITION_ENABLE, 1, SAVE_POSITION},
    {A::ANALOG_INPUT, 1, VOLATILE},
    {A::STEP_NOTIFICATION_STATUS, 1, VOLATILE},
    {A::STEP_NOTIFICATION_POSITION_1, 2, 0},
    {A::STEP_NOTIFICATION_POSITION_2, 2, 0},
    {A::PP_PV_MODE_ACCELERATION, 2, 0},
    {A::PP_PV_MODE_DECELERATION, 2, 0},
    {A::PP_PV_MODE_START_SPEED, 2, 0},
    {A::PP_PV_MODE_STOP_SPEED, 2, 0},
    {A::PP_PV_MODE_CONTROL_WORD, 1, VOLATILE},
    {A::PP_PV_MODE_STATUS_WORD, 1, VOLATILE},
    {A::PP_PV_MODE_RUNNING_SPEED, 2, 0},
    {A::PP_PV_MODE_TARGET_POSITION, 2, VOLATILE},
    {A::ANALOG_POSITIONING_ENABLE, 1, 0},
    {A::ANALOG_START_AD_CODE, 1, 0},
    {A::ANALOG_ADJUSTMENT_INTERVAL_TIME, 1, 0},
    {A::ANALOG_TRIGGER_VALUE, 1, 0},
    {A::ANALOG_MIN_POSITION, 2, 0},
    {A::ANALOG_MAX_POSITION, 2, 0},
    {A::REAL_TIME_SPEED, 2, VOLATILE},
    {A::POWER_DOWN_BEHAVIOR_CONTROL_WORD, 1, 0},
    {A::POWER_DOWN_MOTOR_DISABLE_THRESHOLD, 1, 0},
    {A::BRAKE_HOLD_THRESHOLD, 1, 0},
    {A::ENCODER_POSITION, 2, VOLATILE},
    {A::RESET_SPEED, 2, 0},
    {A::RESET_COMMAND, 1, VOLATILE},
};

// Flags of each single register address, and the first address of its span.
struct RegisterInfo {
    unsigned flags;
    // Lets write() start one action for a value of several registers, whichever of them was
    // written: both registers of MAX_SPEED lead to the address of MAX_SPEED.
    std::uint16_t lead;
};

// Expands MAP to one entry per address on the first call; all controllers then share the table. It
// knows nothing of the controller type, which has_register() adds.
const std::map<std::uint16_t, RegisterInfo> &register_table()
{
    static const std::map<std::uint16_t, RegisterInfo> table = [] {
        std::map<std::uint16_t, RegisterInfo> t;
        for (const auto &span : MAP)
            for (int i = 0; i < span.width; ++i)
                t[static_cast<std::uint16_t>(value(span.first) + i)] = {span.flags, value(span.first)};
        return t;
    }();
    return table;
}

constexpr std::uint16_t GPIO_PORT_BITS = 0x087F; // ports 1 to 7 (bits 0-6) and port 8 (bit 11)
constexpr std::uint16_t DEVICE_FAMILY = 0x0518; // low 12 bits of DEVICE_TYPE

// Packs two characters into a register, the first in the high byte, so "AB" becomes 0x4142. Text
// that is too long is cut and short text is filled with zeros: a 10-character name in 8 registers
// leaves the last three at 0.
void put_text(std::map<std::uint16_t, std::uint16_t> &regs, A at, const QByteArray &text, int registers)
{
    QByteArray bytes = text.left(registers * 2);
    bytes.append(QByteArray(registers * 2 - bytes.size(), '\0'));
    for (int i = 0; i < registers; ++i)
        regs[static_cast<std::uint16_t>(value(at) + i)] = static_cast<std::uint16_t>(
            (static_cast<std::uint8_t>(bytes[2 * i]) << 8) | static_cast<std::uint8_t>(bytes[2 * i + 1]));
}

} // namespace

// The type is cut to four bits because it shares the DEVICE_TYPE register with the 12-bit family
// number.
SimController::SimController(const SimIdentity &identity)
    : id_(identity.id), home_id_(identity.id), type_(identity.type & 0xF), unit_(identity.unit),
      line_baud_(identity.baud), name_(identity.name.isEmpty() ? QByteArray("XQT518NW-") + QByteArray::number(identity.id) : identity.name)
{
    // Registers that this type lacks get an entry too. get32() throws for a missing address, and
    // it is has_register() that hides them from the master.
    for (const auto &[address, info] : register_table())
        regs_[address] = 0;
    // Type 1 gives 0x1518.
    regs_[value(A::DEVICE_TYPE)] = static_cast<std::uint16_t>((type_ << 12) | DEVICE_FAMILY);
    put_text(regs_, A::DEVICE_NAME, name_, 8);
    put_text(regs_, A::HARDWARE_VERSION, identity.hardware_version, 2);
    put_text(regs_, A::SOFTWARE_VERSION, identity.software_version, 2);
    regs_[value(A::MODBUS_SLAVE_ADDRESS)] = static_cast<std::uint16_t>(id_);
    // Without a line speed of its own the node still shows 115200 in the register, while
    // line_baud_ keeps the value from the identity.
    set32(value(A::MODBUS_RTU_BAUDRATE), line_baud_ > 0 ? static_cast<std::uint32_t>(line_baud_) : 115200);
    regs_[value(A::ROTATION_DIRECTION)] = 1;
    set32(value(A::MAX_SPEED), 1000);
    regs_[value(A::START_SPEED)] = 100;
    regs_[value(A::STOP_SPEED)] = 100;
    regs_[value(A::ACCELERATION_COEFFICIENT)] = 10;
    regs_[value(A::DECELERATION_COEFFICIENT)] = 10;
    regs_[value(A::SUBDIVISION_NUMBER)] = 16;
    regs_[value(A::MAX_PHASE_CURRENT)] = 1500;
    regs_[value(A::MOTOR_ENABLE)] = 1;
    regs_[value(A::BLOCKAGE_THRESHOLD)] = 8;
    regs_[value(A::EXTERNAL_EMERGENCY_STOP_DEBOUNCE_DELAY)] = 10;
    regs_[value(A::ENCODER_CPR)] = 4000;
    regs_[value(A::CLOSED_LOOP_PARAMETER_KP)] = 200;
    regs_[value(A::CLOSED_LOOP_PARAMETER_KI)] = 20;
    regs_[value(A::CLOSED_LOOP_PARAMETER_KD)] = 5;
    regs_[value(A::CLOSED_LOOP_PRE_FILTER_PARAMETER)] = 3;
    regs_[value(A::CLOSED_LOOP_POST_FILTER_PARAMETER)] = 3;
    regs_[value(A::CLOSED_LOOP_STALL_LENGTH)] = 100;
    set32(value(A::PP_PV_MODE_ACCELERATION), 10000);
    set32(value(A::PP_PV_MODE_DECELERATION), 10000);
    set32(value(A::PP_PV_MODE_START_SPEED), 100);
    set32(value(A::PP_PV_MODE_STOP_SPEED), 100);
    set32(value(A::PP_PV_MODE_RUNNING_SPEED), 1000);
    // Fills the live registers, such as the status word and port levels, so that they agree with
    // the fields from the start.
    update();
}

// Decides what a master can reach: an address must be in the map and must not belong to a feature
// the type lacks. reg() and set_reg() look only at the map.
bool SimController::has_register(std::uint16_t address) const
{
    const auto &table = register_table();
    const auto it = table.find(address);
    if (it == table.end())
        return false;
    if ((it->second.flags & CLOSED_LOOP) && !has_closed_loop(type_))
        return false;
    if ((it->second.flags & SAVE_POSITION) && !keeps_position_at_power_down(type_))
        return false;
    return true;
}

std::int32_t SimController::get32(std::uint16_t address) const
{
    // The halves are joined unsigned and then read as signed, so 0xFFFF followed by 0xFF9C gives
    // -100.
    const std::uint32_t hi = regs_.at(address);
    const std::uint32_t lo = regs_.at(static_cast<std::uint16_t>(address + 1));
    return static_cast<std::int32_t>((hi << 16) | lo);
}

// Stores the high word first: 115200 (0x0001C200) becomes 0x0001 and 0xC200. It changes registers
// only and starts no action.
void SimController::set32(std::uint16_t address, std::uint32_t v)
{
    regs_[address] = static_cast<std::uint16_t>(v >> 16);
    regs_[static_cast<std::uint16_t>(address + 1)] = static_cast<std::uint16_t>(v & 0xFFFF);
}

// Brings the motion up to now and mirrors every live value into its register.
void SimController::update()
{
    const auto now = Clock::now();
    double speed_now = 0;
    if (motion_.active) {
        // Distance is counted from the start of the motion, not from the last call, so rounding
        // does not add up when update() runs often. From 100 at 1000 steps per second, 0.25 s
        // later the position is 350.
        const double seconds = std::chrono::duration<double>(now - motion_.since).count();
        const auto travelled = static_cast<std::int64_t>(motion_.speed * seconds);
        std::int64_t p = motion_.from + travelled;
        // The test depends on direction, and the result is held at the target because a call may
        // come long after the motor got there. An endless run skips it, as its target field means
        // nothing.
        if (!motion_.endless
            && ((motion_.speed > 0 && p >= motion_.target) || (motion_.speed < 0 && p <= motion_.target))) {
            p = motion_.target;
            motion_.active = false;
        } else {
            speed_now = motion_.speed;
        }
        position_ = p;
    }
    const bool moving = motion_.active;
    // This also replaces the clear mask that a master's write has just left in the register with
    // the flags that remain.
    regs_[value(A::ERROR_STATUS)] = error_flags_;
    regs_[value(A::CONTROLLER_STATUS)] = static_cast<std::uint16_t>((controller_flags_ & ~BUSY) | (moving ? BUSY : 0));
    // position_ has 64 bits; the register pair shows its low 32.
    set32(value(A::MOTOR_POSITION), static_cast<std::uint32_t>(position_));
    set32(value(A::REAL_TIME_SPEED), static_cast<std::uint32_t>(static_cast<std::int32_t>(speed_now)));
    set32(value(A::ENCODER_POSITION), static_cast<std::uint32_t>(position_));
    // A direction bit of 1 makes the port an output. With direction 0x0001, outputs 0x0003 and
    // inputs 0x0004 the register reads 0x0005: port 2 is an input, so its output bit stays hidden.
    const std::uint16_t out_mask = regs_[value(A::GPIO_DIRECTION)] & GPIO_PORT_BITS;
    regs_[value(A::GPIO_VALUE)] = static_cast<std::uint16_t>((outputs_ & out_mask) | (inputs_ & ~out_mask));
    // A newly written address is undone here until take_pending_id() changes id_.
    regs_[value(A::MODBUS_SLAVE_ADDRESS)] = static_cast<std::uint16_t>(id_);
    // OFFLINE_CMD is a window on the program: after the pointer moves, it shows the word at the
    // new place, or 0 if none was stored.
    const int pointer = regs_[value(A::OFFLINE_CMD_POINTER)];
    set32(value(A::OFFLINE_CMD), offline_word(pointer));
    // PP/PV status word: bit 10 target reached while at rest.
    regs_[value(A::PP_PV_MODE_STATUS_WORD)] = moving ? 0 : pp_status_target_reached;
}

// Returns 0 on success or an exception code. All addresses are checked before anything is copied,
// so a refused read leaves out empty.
std::uint8_t SimController::read(std::uint16_t address, int count, std::vector<std::uint16_t> &out)
{
    out.clear();
    for (int i = 0; i < count; ++i)
        if (!has_register(static_cast<std::uint16_t>(address + i)))
            return ILLEGAL_ADDRESS;
    update();
    for (int i = 0; i < count; ++i)
        out.push_back(regs_[static_cast<std::uint16_t>(address + i)]);
    return 0;
}

// Works in passes: check the whole request, store all values, then act. A refused write therefore
// changes nothing, even when only its last register is bad.
std::uint8_t SimController::write(std::uint16_t address, const std::vector<std::uint16_t> &values)
{
    const auto &table = register_table();
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto a = static_cast<std::uint16_t>(address + i);
        if (!has_register(a) || (table.at(a).flags & READ_ONLY))
            return ILLEGAL_ADDRESS;
        if (a == value(A::MODBUS_SLAVE_ADDRESS) && (values[i] < 1 || values[i] > 255))
            return ILLEGAL_VALUE;
    }
    // Refreshes the live registers first, so that writing one half of a pair such as
    // MOTOR_POSITION joins it with a current other half. It also gives the commands below an
    // up-to-date position_ to start from.
    update();
    // Addresses rise, so registers of one span are neighbours and comparing with the last entry is
    // enough to avoid running a command twice.
    std::vector<std::uint16_t> leads;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto a = static_cast<std::uint16_t>(address + i);
        regs_[a] = values[i];
        const std::uint16_t lead = table.at(a).lead;
        if (leads.empty() || leads.back() != lead)
            leads.push_back(lead);
    }
    // Commands run only once all values are stored, so a 32-bit number is complete and settings
    // sent in the same request already count.
    for (const std::uint16_t lead : leads)
        command(lead);
    // Shows the effect of the commands, such as the busy bit or the flags left after a clear.
    update();
    return 0;
}

// What the controller does once a register (the first of its span) was written;
// the written values are in regs_.
void SimController::command(std::uint16_t address)
{
    // Taken after the values were stored, so a request that also sets WORK_MODE is judged by the
    // new mode.
    const int mode = regs_[value(A::WORK_MODE)];
    constexpr int position = work_mode_value(WorkMode::Position);
    constexpr int velocity = work_mode_value(WorkMode::Velocity);
    constexpr int pp = work_mode_value(WorkMode::ProfilePosition);
    constexpr int pv = work_mode_value(WorkMode::ProfileVelocity);
    // For a two-register value this is just the high word; those cases call get32() instead.
    const std::uint16_t v = regs_[address];
    switch (static_cast<A>(address)) {
    case A::MODBUS_SLAVE_ADDRESS:
        // id_ stays as it is until take_pending_id().
        pending_id_ = v;
        break;
    case A::MODBUS_RTU_BAUDRATE:
        // Only noted here. The new speed is taken up by save_parameters(), and a save without such
        // a write leaves the line speed alone.
        baud_written_ = true;
        break;
    case A::POWER_DOWN_AUTO_SAVE_ENABLE:
        if (v == save_parameters_value)
            save_parameters();
        break;
    case A::ERROR_STATUS:
        // Writing a 1 clears that flag: with flags 0x0005, a write of 0x0001 leaves 0x0004.
        error_flags_ &= static_cast<std::uint16_t>(~v);
        break;
    case A::CONTROLLER_STATUS:
        // Busy follows the motion and cannot be cleared by a write.
        controller_flags_ &= static_cast<std::uint16_t>(~(v & ~BUSY));
        break;
    case A::MAX_SPEED:
        // Position and velocity modes take a new speed on the fly.
        if (motion_.active && (mode == position || mode == velocity))
            respeed(get32(address));
        break;
    case A::STEP_COMMAND:
        if (mode == position) {
            // Held in 64 bits so that negating the lowest 32-bit value cannot overflow. The steps
            // count from where the motor is now, so a command during a move drops the rest of that
            // move.
            const std::int64_t steps = get32(address);
            const std::int64_t delta = regs_[value(A::ROTATION_DIRECTION)] == 0 ? -steps : steps;
            start_move(position_ + delta, get32(value(A::MAX_SPEED)));
        } else if (mode == velocity) {
            // The step count is not used here; the sign of MAX_SPEED gives the direction.
            start_run(get32(value(A::MAX_SPEED)));
        }
        break;
    case A::ABSOLUTE_POSITION_STEP:
        if (mode == position)
            start_move(get32(address), get32(value(A::MAX_SPEED)));
        break;
    case A::TERMINATE_STEP:
        stop();
        break;
    case A::MOTOR_POSITION:
        set_position(get32(address));
        break;
    case A::MOTOR_ENABLE:
        if (v == 0)
            stop();
        break;
    case A::GPIO_VALUE:
        // Keeps bits of ports that are inputs as well; they show once the port is made an output.
        outputs_ = v;
        break;
    case A::OFFLINE_CMD:
        // Changes the working program only; OFFLINE_CMD_SAVE or a parameter save puts it into the
        // stored state.
        program_[regs_[value(A::OFFLINE_CMD_POINTER)]] = static_cast<std::uint32_t>(get32(address));
        break;
    case A::OFFLINE_CMD_SAVE:
        if (v == 1)
            save_program();
        break;
    case A::OFFLINE_CMD_RUN:
        if (v == 1)
            run_offline(regs_[value(A::OFFLINE_CMD_POINTER)]);
        break;
    case A::OFFLINE_AUTO_RUN:
        if (v == 1)
            auto_run();
        break;
    case A::PP_PV_MODE_CONTROL_WORD:
        if (mode == pp && (v & control_word::start)) {
            // From position 500, a target of 200 leads to 200 with the absolute bit set and to 700
            // without it.
            const std::int64_t target = get32(value(A::PP_PV_MODE_TARGET_POSITION));
            start_move((v & control_word::absolute) ? target : position_ + target,
                       get32(value(A::PP_PV_MODE_RUNNING_SPEED)));
        } else if (mode == pv) {
            start_run(get32(value(A::PP_PV_MODE_RUNNING_SPEED)));
        }
        break;
    case A::PP_PV_MODE_RUNNING_SPEED:
        if (motion_.active && (mode == pp || mode == pv))
            respeed(get32(address));
        break;
    default:
        break;
    }
}

// A move toward a target at |speed| steps per second. A speed of 0 does not move.
void SimController::start_move(std::int64_t target, std::int64_t speed)
{
    // The sign of the given speed is dropped and the target sets the direction: from 1000 to 400
    // at 300, the motion runs at -300.
    const double magnitude = std::abs(static_cast<double>(speed));
    // Also ends a motion under way. A move at speed 0 would otherwise stay busy for ever, as
    // update() finishes a move only when its speed has a sign.
    if (target == position_ || magnitude == 0) {
        motion_.active = false;
        return;
    }
    // Starts from position_ as last worked out, so update() must have run just before.
    motion_ = {true, false, position_, target, target > position_ ? magnitude : -magnitude, Clock::now()};
}

// A run at a signed speed until stopped.
void SimController::start_run(std::int64_t speed)
{
    // The target of 0 is a filler that update() ignores for endless runs. A speed of 0 still
    // counts as an active motion, so the controller reads as busy.
    motion_ = {true, true, position_, 0, static_cast<double>(speed), Clock::now()};
}

// Starts a new motion from the present position, because changing the speed in place would recount
// the past: after 0.5 s at 1000, a switch to 2000 would make the 500 steps done look like 1000.
void SimController::respeed(std::int64_t speed)
{
    if (motion_.endless)
        start_run(speed);
    else
        start_move(motion_.target, speed);
}

// Leaves position_ at its last computed value, so callers bring it up to date first or the steps
// since then are lost.
void SimController::stop() { motion_.active = false; }

void SimController::set_position(std::int64_t p)
{
    position_ = p;
    // A motion under way goes on from the new position. Without a new start point and time, the
    // next update() would return to the old count.
    if (motion_.active) {
        motion_.from = p;
        motion_.since = Clock::now();
    }
}

// Puts the line speed and id left pending by earlier commands into force; until this call the old
// ones stay. Pending values are reset as they are used, so a second call does nothing.
void SimController::take_pending_id()
{
    if (pending_baud_ > 0) {
        line_baud_ = std::exchange(pending_baud_, 0);
        // Kept under its own key, since the baud rate register can hold a speed that is not in
        // force.
        stored_[QStringLiteral("line_baud")] = line_baud_;
    }
    if (pending_id_ > 0) {
        id_ = pending_id_;
        pending_id_ = -1;
        update();
    }
}

std::optional<std::uint16_t> SimController::reg(std::uint16_t address)
{
    if (!register_table().contains(address))
        return std::nullopt;
    update();
    return regs_[address];
}

// Sets a value directly, outside the rules for a master: read-only registers are accepted and no
// command runs. Status flags are replaced, not cleared, so setting ERROR_STATUS to 4 raises that
// flag where write() would clear it. The id changes at once.
bool SimController::set_reg(std::uint16_t address, std::uint16_t v)
{
    if (!register_table().contains(address))
        return false;
    update();
    regs_[address] = v;
    // These values live in fields, and without this step the update() below would overwrite what
    // was just set. Using the lead lets either half of MOTOR_POSITION rebuild the full number.
    switch (static_cast<A>(register_table().at(address).lead)) {
    case A::ERROR_STATUS:
        error_flags_ = v;
        break;
    case A::CONTROLLER_STATUS:
        controller_flags_ = static_cast<std::uint16_t>(v & ~BUSY);
        break;
    case A::MOTOR_POSITION:
        set_position(get32(value(A::MOTOR_POSITION)));
        break;
    case A::GPIO_VALUE:
        outputs_ = v;
        break;
    case A::MODBUS_SLAVE_ADDRESS:
        id_ = v;
        break;
    default:
        break;
    }
    update();
    return true;
}

std::int32_t SimController::position()
{
    update();
    return static_cast<std::int32_t>(position_);
}

// The update matters: a move that has reached its target is marked as finished only there.
bool SimController::busy()
{
    update();
    return motion_.active;
}

// A level shows in GPIO_VALUE only while its port is not an output.
void SimController::set_inputs(std::uint16_t levels)
{
    inputs_ = levels;
    update();
}

void SimController::raise_error_flags(std::uint16_t bits)
{
    update();
    error_flags_ |= bits;
    update();
}

void SimController::raise_controller_flags(std::uint16_t bits)
{
    // Fixes the position at this moment, before a stall or stop flag ends the motion below.
    update();
    controller_flags_ |= static_cast<std::uint16_t>(bits & ~BUSY);
    if (bits & (STALL | EXT_STOP_1 | EXT_STOP_2 | EXT_STOP_3))
        stop();
    update();
}

std::uint32_t SimController::offline_word(int pointer) const
{
    const auto it = program_.find(pointer);
    return it == program_.end() ? 0 : it->second;
}

// Records the command and moves nothing. A word of 0x00640241 splits into the character 'A' from
// the low byte, 2 from the next byte and 100 from the upper half.
void SimController::run_offline(int pointer)
{
    const std::uint32_t w = offline_word(pointer);
    executed_.push_back({pointer, static_cast<char>(w & 0xFF), static_cast<int>((w >> 8) & 0xFF),
                         static_cast<int>(w >> 16)});
}

// The automatic run goes through the program once, command by command.
void SimController::auto_run()
{
    // Starts at index 0 whatever the pointer says. Gaps in the program are recorded as zero words.
    const int count = regs_[value(A::OFFLINE_CMD_NUMBER)];
    for (int i = 0; i < count; ++i)
        run_offline(i);
}

void SimController::save_program()
{
    QJsonArray words;
    const int count = regs_[value(A::OFFLINE_CMD_NUMBER)];
    // Words stored beyond the count are saved too: with a count of 2 and a highest index of 5, six
    // words are written, gaps as 0. With no count and no program, last is -1 and the list stays
    // empty.
    int last = count - 1;
    if (!program_.empty())
        last = std::max(last, program_.rbegin()->first);
    for (int i = 0; i <= last; ++i)
        words.append(static_cast<qint64>(offline_word(i)));
    QJsonObject program;
    program[QStringLiteral("count")] = count;
    program[QStringLiteral("words")] = words;
    stored_[QStringLiteral("program")] = program;
    saved_ = true;
}

// Stores the lasting registers under their decimal addresses, then the line speed, position and
// program. Commands and live values are left out, so loading cannot bring back an old one.
void SimController::save_parameters()
{
    QJsonObject registers;
    for (const auto &[address, info] : register_table()) {
        if (info.flags & (READ_ONLY | VOLATILE))
            continue;
        if (!has_register(address))
            continue;
        registers[QString::number(address)] = regs_[address];
    }
    stored_[QStringLiteral("registers")] = registers;
    // A stored line speed is the one the controller listens at from now on.
    if (baud_written_) {
        baud_written_ = false;
        const auto baud = static_cast<std::uint32_t>(get32(value(A::MODBUS_RTU_BAUDRATE)));
        // A speed of 0 or above 4000000 is still saved as a register value but does not become the
        // speed the node listens at.
        if (baud > 0 && baud <= 4000000)
            pending_baud_ = static_cast<int>(baud);
    }
    if (has_register(value(A::POWER_DOWN_AUTO_SAVE_POSITION_ENABLE))
        && regs_[value(A::POWER_DOWN_AUTO_SAVE_POSITION_ENABLE)] == 1)
        stored_[QStringLiteral("position")] = static_cast<qint64>(position_);
    else
        stored_.remove(QStringLiteral("position"));
    // Sets saved_ as well, so it comes last, when the stored state is complete.
    save_program();
}

// Reports a save once: the flag is cleared on reading, so the next call returns false until
// another save.
bool SimController::take_saved()
{
    const bool s = saved_;
    saved_ = false;
    return s;
}

// Restores what the save methods wrote. Missing parts leave the present values alone, so an empty
// object changes no setting.
void SimController::load_stored_state(const QJsonObject &state)
{
    stored_ = state;
    const QJsonObject registers = state.value(QStringLiteral("registers")).toObject();
    for (auto it = registers.begin(); it != registers.end(); ++it) {
        bool ok = false;
        const int address = it.key().toInt(&ok);
        // Skips keys that are not addresses and registers this type lacks, as the state may come
        // from a controller of another type.
        if (!ok || address < 0 || address > 0xFFFF || !has_register(static_cast<std::uint16_t>(address)))
            continue;
        regs_[static_cast<std::uint16_t>(address)] = static_cast<std::uint16_t>(it.value().toInt());
    }
    // Must come before update(), which writes id_ over this register. A value outside 1 to 255
    // leaves the id as it was.
    const int id = regs_[value(A::MODBUS_SLAVE_ADDRESS)];
    if (id >= 1 && id <= 255)
        id_ = id;
    if (const int baud = state.value(QStringLiteral("line_baud")).toInt(); baud > 0)
        line_baud_ = baud;
    if (state.contains(QStringLiteral("position")))
        position_ = state.value(QStringLiteral("position")).toInteger();
    const QJsonObject program = state.value(QStringLiteral("program")).toObject();
    if (!program.isEmpty()) {
        program_.clear();
        const QJsonArray words = program.value(QStringLiteral("words")).toArray();
        // Zero words are not entered, because offline_word() returns 0 for a missing index anyway.
        for (int i = 0; i < words.size(); ++i)
            if (const auto w = words[i].toInteger(); w != 0)
                program_[i] = static_cast<std::uint32_t>(w);
        regs_[value(A::OFFLINE_CMD_NUMBER)] = static_cast<std::uint16_t>(program.value(QStringLiteral("count")).toInt());
    }
    update();
    // Comes last because the run needs the program and its count in place.
    if (regs_[value(A::OFFLINE_AUTO_RUN)] == 1)
        auto_run();
}
