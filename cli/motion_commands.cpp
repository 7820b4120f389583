// save, move, stop: the motor control view's commands.
#include "commands.h"

#include "model/controller_flags.h"
#include "model/motor_param.h"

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
    s.for_each_node([&](int node) {
        s.service.save_param_power_down(node);
        s.out.add_result(QJsonObject{{"node", node}, {"saved", true}});
        s.out.line(QStringLiteral("node %1: parameters saved for power-down").arg(node));
    });
    co_return;
}

QCoro::Task<> stop_command(Session &s)
{
    take_arguments(s, 0, 0, QString());
    s.for_each_node([&](int node) {
        s.service.stop_stepping(node);
        s.out.add_result(QJsonObject{{"node", node}, {"stopped", true}});
        s.out.line(QStringLiteral("node %1: stopped").arg(node));
    });
    co_return;
}

QCoro::Task<> move_command(Session &s)
{
    const QString mode = take_arguments(s, 1, 1, QStringLiteral("position|velocity|pp|pv [mode options]")).first();
    std::function<void(int)> start;
    if (mode == QLatin1String("position") || mode == QLatin1String("velocity")) {
        refuse(s, {"immediate", "no-brake"});
        NormalModeParam p;
        p.accel_coef = required(s, "accel", 0, 0xFFFF);
        p.decel_coef = required(s, "decel", 0, 0xFFFF);
        p.max_speed = required(s, "speed", i32_min, i32_max);
        if (mode == QLatin1String("position")) {
            p.target_position = required(s, "target", i32_min, i32_max);
            p.isabsolute = s.cl.is_set("absolute");
            p.direction = s.cl.is_set("reverse") ? 0 : 1;
            start = [&s, p](int node) { s.service.save_position_param_and_start_stepping(node, p); };
        } else {
            refuse(s, {"target", "absolute", "reverse"});
            start = [&s, p](int node) { s.service.save_velocity_param_and_start_stepping(node, p); };
        }
    } else if (mode == QLatin1String("pp") || mode == QLatin1String("pv")) {
        refuse(s, {"reverse"});
        PP_PVModeParam p;
        p.accel = required(s, "accel", 0, i32_max);
        p.decel = required(s, "decel", 0, i32_max);
        p.run_speed = required(s, "speed", i32_min, i32_max);
        if (mode == QLatin1String("pp")) {
            p.target_position = required(s, "target", i32_min, i32_max);
            std::uint16_t word = control_word::start;
            if (s.cl.is_set("immediate"))
                word |= control_word::immediate;
            if (s.cl.is_set("absolute"))
                word |= control_word::absolute;
            if (s.cl.is_set("no-brake"))
                word |= control_word::no_brake;
            p.control_word = word;
            start = [&s, p](int node) { s.service.save_pp_param_and_start_stepping(node, p); };
        } else {
            refuse(s, {"target", "absolute", "immediate", "no-brake"});
            start = [&s, p](int node) { s.service.save_pv_param_and_start_stepping(node, p); };
        }
    } else {
        usage(QStringLiteral("move takes position, velocity, pp or pv, not \"%1\"").arg(mode));
    }
    s.for_each_node([&](int node) {
        start(node);
        s.out.add_result(QJsonObject{{"node", node}, {"mode", mode}, {"started", true}});
        s.out.line(QStringLiteral("node %1: %2 move started").arg(node).arg(mode));
    });
    co_return;
}
