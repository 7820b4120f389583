// save, move, stop: the motor control view's commands.
#include "commands.h"

#include "device/controller_flags.h"
#include "core/errors.h"
#include "device/motor_param.h"
#include "services/operations/motion_operations.h"
#include "services/operations/node_operations.h"

#include <QJsonArray>

#include <limits>

namespace {

constexpr std::int64_t i32_min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t i32_max = std::numeric_limits<std::int32_t>::max();

// A mode option that must be given; its limits are the driver's, so that a
// bad value is named here with the option the user typed.
std::int64_t required(Session &s, const char *option, std::int64_t min, std::int64_t max)
{
    if (!s.cl.is_set(option))
        usage(QStringLiteral("move %1 needs --%2").arg(s.cl.arguments().value(0), QLatin1String(option)));
    return CommandLine::number(s.cl.value(option), QStringLiteral("--") + QLatin1String(option), min, max);
}

void refuse(Session &s, const QStringList &options)
{
    for (const QString &o : options)
        if (s.cl.is_set(o))
            usage(QStringLiteral("move %1 does not take --%2").arg(s.cl.arguments().value(0), o));
}

} // namespace

QCoro::Task<> save_command(Session &s)
{
    take_arguments(s, 0, 0, QString());
    s.open();
    for (int i = 0; i < s.cl.nodes.size() && !s.stopping(s.cl.nodes.mid(i)); ++i)
        s.report(NodeOperations(s.service).save_power_down(s.cl.nodes[i]),
                 QStringLiteral("node %1: parameters saved for power-down").arg(s.cl.nodes[i]));
    co_return;
}

QCoro::Task<> stop_command(Session &s)
{
    take_arguments(s, 0, 0, QString());
    s.open();
    // A stop goes to every node asked, Ctrl+C or not: it is what stops the motors.
    for (const int node : s.cl.nodes)
        s.report(MotionOperations(s.service).stop(node), QStringLiteral("node %1: stopped").arg(node));
    co_return;
}

QCoro::Task<> move_command(Session &s)
{
    using Mode = MotionOperations::Mode;
    const QString mode_name = take_arguments(s, 1, 1, QStringLiteral("position|velocity|pp|pv [mode options]")).first();
    Mode mode = Mode::Position;
    NormalModeParam normal;
    PP_PVModeParam pp_pv;
    std::int64_t speed = 0;
    if (mode_name == QLatin1String("position") || mode_name == QLatin1String("velocity")) {
        refuse(s, {"immediate", "no-brake"});
        normal.accel_coef = required(s, "accel", 0, 0xFFFF);
        normal.decel_coef = required(s, "decel", 0, 0xFFFF);
        speed = required(s, "speed", i32_min, i32_max);
        normal.max_speed = speed;
        if (mode_name == QLatin1String("position")) {
            normal.target_position = required(s, "target", i32_min, i32_max);
            normal.isabsolute = s.cl.is_set("absolute");
            normal.direction = s.cl.is_set("reverse") ? 0 : 1;
        } else {
            refuse(s, {"target", "absolute", "reverse"});
            mode = Mode::Velocity;
        }
    } else if (mode_name == QLatin1String("pp") || mode_name == QLatin1String("pv")) {
        refuse(s, {"reverse"});
        pp_pv.accel = required(s, "accel", 0, i32_max);
        pp_pv.decel = required(s, "decel", 0, i32_max);
        speed = required(s, "speed", i32_min, i32_max);
        pp_pv.run_speed = speed;
        if (mode_name == QLatin1String("pp")) {
            pp_pv.target_position = required(s, "target", i32_min, i32_max);
            std::uint16_t word = control_word::start;
            if (s.cl.is_set("immediate"))
                word |= control_word::immediate;
            if (s.cl.is_set("absolute"))
                word |= control_word::absolute;
            if (s.cl.is_set("no-brake"))
                word |= control_word::no_brake;
            pp_pv.control_word = word;
            mode = Mode::ProfilePosition;
        } else {
            refuse(s, {"target", "absolute", "immediate", "no-brake"});
            mode = Mode::ProfileVelocity;
        }
    } else {
        usage(QStringLiteral("move takes position, velocity, pp or pv, not \"%1\"").arg(mode_name));
    }
    // As the window's mode pages: the position and velocity starts make the
    // operation's start check (the status read first), which holds the start
    // back while the motor must not start; the profile modes start without
    // it. A speed over the limit is input, refused before the port is opened.
    if (MotionOperations::checks_before_start(mode) && speed > MotionOperations::speed_limit)
        usage(QStringLiteral("--speed %1 is over the controller's limit of %2; nothing sent").arg(speed).arg(MotionOperations::speed_limit));
    s.open();
    for (int i = 0; i < s.cl.nodes.size(); ++i) {
        const int node = s.cl.nodes[i];
        // A start is one unit: Ctrl+C stops before the next node's, never inside one.
        if (s.stopping(s.cl.nodes.mid(i)))
            break;
        const NodeOutcome outcome = MotionOperations(s.service).start(node, mode, normal, pp_pv);
        // Held back by the controller's state: the status reads are named.
        const OutcomeFailure *held = outcome.first_failure();
        QJsonObject fields{{"mode", mode_name}};
        if (held && held->kind == FailureKind::Held && held->address)
            fields["read"] = QJsonArray{"ERROR_STATUS", "CONTROLLER_STATUS"};
        s.report(outcome, QStringLiteral("node %1: %2 move started").arg(node).arg(mode_name), fields);
    }
    co_return;
}
