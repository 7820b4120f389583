/*
 * Turns each motion command into one call on the driver, made inside OperationRun::run so that
 * what the driver throws comes back as a NodeOutcome. A position or velocity start first reads the
 * controller status in the same body as its writes, and a refusal leaves the body early and is put
 * into the outcome afterwards. The two plain reads, status and position, go straight to the driver
 * and let its exceptions through.
 */
#include "services/operations/motion_operations.h"

#include "device/controller_flags.h"
#include "device/xqt518nw_address.h"
#include "services/operations/operation_run.h"
#include "services/request_service.h"

// The tests run in a fixed order and the first match gives the text: a moving motor that also has
// a stall flag is reported as moving. The speed comes last, where 200000 still passes and 200001
// is refused.
std::optional<QString> MotionOperations::refusal_of(std::uint16_t controller_status, std::int64_t speed)
{
    // Before :: the compiler looks only for scopes, so controller_status::busy finds the flag
    // although the parameter has the same name.
    if (controller_status & controller_status::busy)
        return tr("电机正在运动");
    if (controller_status & controller_status::ext_stop_1)
        return tr("外部停止1有效");
    if (controller_status & controller_status::ext_stop_2)
        return tr("外部停止2有效");
    if (controller_status & controller_status::stall)
        return tr("堵转");
    if (controller_status & controller_status::ext_stop_3)
        return tr("外部停止3有效");
    if (speed > speed_limit)
        return tr("速度限制200000");
    return std::nullopt;
}

std::optional<OutcomeFailure> MotionOperations::start_check(XQT518NW &driver, int node, std::int64_t speed)
{
    OutcomeFailure held;
    held.kind = FailureKind::Held;
    // Tested before the status read, so a zero speed costs no frame and its failure carries no
    // register address.
    if (speed == 0) {
        held.message = tr("速度为 0: 电机不会运动, 请先输入速度");
        return held;
    }
    const auto refusal = refusal_of(driver.read_device_status(node).second, speed);
    if (!refusal)
        return std::nullopt;
    held.message = *refusal;
    held.address = value(Xqt518Nw_Address::CONTROLLER_STATUS);
    return held;
}

NodeOutcome MotionOperations::start(int node, Mode mode, const NormalModeParam &normal, const PP_PVModeParam &pp_pv,
                                    std::optional<std::uint32_t> stops_seen)
{
    // The fence must stand before the first frame and last until the start is over. Passing
    // stops_seen also catches a stop asked for between the user's request and this call; the count
    // taken here would treat that stop as already seen.
    const UrgentLane::Fence fence(service_.urgent_lane(), node, stops_seen.value_or(service_.stops_asked(node)));
    std::optional<OutcomeFailure> held;
    NodeOutcome outcome = OperationRun::run(service_, Operation::MotionStart, node, [&](XQT518NW &d) {
        // The check and the start in one go: nothing else reaches the
        // controller between the status read and the first write.
        if (checks_before_start(mode) && (held = start_check(d, node, normal.max_speed.value_or(0))))
            return;
        switch (mode) {
        case Mode::Position:
            d.save_position_param_and_start_stepping(node, normal);
            break;
        case Mode::Velocity:
            d.save_velocity_param_and_start_stepping(node, normal);
            break;
        case Mode::ProfilePosition:
            d.save_pp_param_and_start_stepping(node, pp_pv);
            break;
        case Mode::ProfileVelocity:
            d.save_pv_param_and_start_stepping(node, pp_pv);
            break;
        }
    });
    // A held start returns from the body without throwing, so the run itself reports no failure
    // and the reason is added here. If the status read throws, held stays empty and the run's own
    // failure stands.
    if (held)
        outcome.failure = held;
    return outcome;
}

NodeOutcome MotionOperations::change_speed(int node, Mode mode, std::int64_t speed)
{
    // Only ProfileVelocity has its own target speed call; the other three modes share the velocity
    // one.
    return OperationRun::run(service_, Operation::SpeedChange, node, [&](XQT518NW &d) {
        if (mode == Mode::ProfileVelocity)
            d.update_pv_target_speed(node, speed);
        else
            d.update_velo_target_speed(node, speed);
    });
}

NodeOutcome MotionOperations::stop(int node)
{
    return OperationRun::run(service_, Operation::Stop, node, [&](XQT518NW &d) { d.stop_stepping(node); });
}

NodeOutcome MotionOperations::set_motor_enable(int node, bool enable)
{
    return OperationRun::run(service_, Operation::MotorEnable, node,
                             [&](XQT518NW &d) { d.set_motor_enable(node, enable); });
}

NodeOutcome MotionOperations::set_solenoid(int node, std::int64_t value)
{
    return OperationRun::run(service_, Operation::Solenoid, node, [&](XQT518NW &d) { d.set_solenoid_value(node, value); });
}

NodeOutcome MotionOperations::clear_motor_status(int node)
{
    return OperationRun::run(service_, Operation::ClearStatus, node, [&](XQT518NW &d) { d.clear_motor_status(node); });
}

NodeOutcome MotionOperations::clear_control_status(int node)
{
    return OperationRun::run(service_, Operation::ClearStatus, node, [&](XQT518NW &d) { d.clear_control_status(node); });
}

std::pair<std::uint16_t, std::uint16_t> MotionOperations::status(int node)
{
    return service_.driver()->read_device_status(node);
}

std::int64_t MotionOperations::position(int node)
{
    return service_.driver()->read_motor_position(node);
}
