// scan, info, status: who is on the bus and how they are.
#include "commands.h"

#include "model/controller_flags.h"
#include "model/modbus_rtu.h"
#include "model/scan_options.h"
#include "services/operations/motion_operations.h"
#include "services/operations/node_operations.h"
#include "services/operations/param_operations.h"
#include "services/operations/register_operations.h"
#include "services/operations/scan_operation.h"

#include <QCoro/QCoroTimer>
#include <QDateTime>
#include <QJsonArray>

#include <chrono>

namespace {

struct Flag {
    const char *name;
    std::uint16_t bit;
};
constexpr Flag error_flags[] = {
    {"overheat", error_status::overheat},         {"a_overcurrent", error_status::a_overcurrent},
    {"b_overcurrent", error_status::b_overcurrent}, {"a_error", error_status::a_error},
    {"b_error", error_status::b_error},           {"undervoltage", error_status::undervoltage},
};
constexpr Flag controller_flags[] = {
    {"ext_stop_1", controller_status::ext_stop_1}, {"ext_stop_2", controller_status::ext_stop_2},
    {"stall", controller_status::stall},           {"busy", controller_status::busy},
    {"ext_stop_3", controller_status::ext_stop_3},
};

template<std::size_t N>
QJsonObject flag_object(std::uint16_t word, const Flag (&flags)[N])
{
    QJsonObject o;
    for (const Flag &f : flags)
        o[QLatin1String(f.name)] = (word & f.bit) != 0;
    return o;
}

template<std::size_t N>
QString flag_text(std::uint16_t word, const Flag (&flags)[N])
{
    QStringList set;
    for (const Flag &f : flags)
        if (word & f.bit)
            set << QLatin1String(f.name);
    return set.isEmpty() ? QStringLiteral("-") : set.join(u' ');
}

QString hex_word(std::uint16_t word)
{
    return QStringLiteral("0x%1").arg(word, 4, 16, QLatin1Char('0'));
}

QJsonObject status_object(int node, std::uint16_t error, std::uint16_t control)
{
    return QJsonObject{
        {"node", node},
        {"ok", true},
        {"error_status", error},
        {"controller_status", control},
        {"error_flags", flag_object(error, error_flags)},
        {"controller_flags", flag_object(control, controller_flags)},
    };
}

} // namespace

QCoro::Task<> scan_command(Session &s)
{
    take_arguments(s, 0, 0, QStringLiteral("[--from A] [--to B]"));
    ScanOptions options;
    options.first_id = s.cl.is_set("from") ? static_cast<int>(CommandLine::number(s.cl.value("from"), "--from", 1, 247))
                                           : ScanOptions::default_first_id;
    options.last_id = s.cl.is_set("to") ? static_cast<int>(CommandLine::number(s.cl.value("to"), "--to", options.first_id, 247))
                                        : ScanOptions::default_last_id;
    // A start past the default end scans up to the highest id.
    if (!s.cl.is_set("to") && options.last_id < options.first_id)
        options.last_id = ScanOptions::highest_id;
    options.attempts = s.cl.attempts.value_or(1);
    options.timeout_ms = s.cl.timeout_ms.value_or(ScanOptions::default_timeout_ms);
    if (const QString problem = options.problem(); !problem.isEmpty())
        usage(problem);
    const int from = options.first_id;
    const int to = options.last_id;
    // The probes wait --timeout; a station found is asked its name at the
    // ordinary time-out, as the window's scan does.
    ScanOperation scan(s.service, options, ScanOptions::default_timeout_ms);
    QJsonArray stations;
    QList<QStringList> rows{{"ID", "NAME"}};
    for (const int id : options.ids()) {
        if (Session::interrupted())
            break;
        const auto found = scan.probe(id);
        if (!found)
            continue;
        stations.append(QJsonObject{{"id", found->id}, {"name", found->name}});
        rows << QStringList{QString::number(found->id), found->name};
    }
    s.out.set_document(QJsonObject{{"from", from}, {"to", to}, {"stations", stations}});
    if (stations.isEmpty())
        s.out.line(QStringLiteral("no station answered on ids %1 to %2").arg(from).arg(to));
    else
        s.out.table(rows);
    co_return;
}

QCoro::Task<> info_command(Session &s)
{
    take_arguments(s, 0, 0, QString());
    QList<QStringList> rows{{"NODE", "NAME", "HARDWARE", "SOFTWARE", "TYPE", "BAUD"}};
    s.for_each_node(Operation::Identity, [&](int node) {
        const QStringList info = NodeOperations(s.service).identity(node);
        const DeviceType type = ParamOperations(s.service).device_type(node);
        const auto baud_data = RegisterOperations(s.service).read(node, value(Xqt518Nw_Address::MODBUS_RTU_BAUDRATE), 2).data;
        QJsonObject o{{"node", node}, {"ok", true}, {"name", info.value(0)}, {"hardware_version", info.value(1)},
                      {"software_version", info.value(2)}};
        o["device_type"] = type ? QJsonValue(*type) : QJsonValue();
        o["baud"] = baud_data ? QJsonValue(static_cast<double>(modbus_rtu::u32_at(*baud_data, 0))) : QJsonValue();
        s.out.add_result(o);
        rows << QStringList{QString::number(node), info.value(0), info.value(1), info.value(2),
                            type ? QString::number(*type) : QStringLiteral("-"),
                            baud_data ? QString::number(modbus_rtu::u32_at(*baud_data, 0)) : QStringLiteral("-")};
    });
    if (rows.size() > 1)
        s.out.table(rows);
    co_return;
}

QCoro::Task<> status_command(Session &s)
{
    take_arguments(s, 0, 0, QStringLiteral("[--watch [--interval S]]"));
    if (!s.cl.is_set("watch")) {
        if (s.cl.is_set("interval"))
            usage(QStringLiteral("--interval goes with --watch"));
        QList<QStringList> rows{{"NODE", "ERROR", "FLAGS", "CONTROLLER", "FLAGS"}};
        s.for_each_node(Operation::ReadStatus, [&](int node) {
            const auto [error, control] = MotionOperations(s.service).status(node);
            s.out.add_result(status_object(node, error, control));
            rows << QStringList{QString::number(node), hex_word(error), flag_text(error, error_flags),
                                hex_word(control), flag_text(control, controller_flags)};
        });
        if (rows.size() > 1)
            s.out.table(rows);
        co_return;
    }
    // The watch: one JSON line per node and poll, until interrupted. The wait
    // between polls is a sleep on the task loop, as the window's monitor does.
    double interval = 0.5;
    if (s.cl.is_set("interval")) {
        bool ok = false;
        interval = s.cl.value("interval").toDouble(&ok);
        if (!ok || interval < 0.05 || interval > 3600)
            usage(QStringLiteral("--interval must be 0.05 to 3600 seconds"));
    }
    const auto step = std::chrono::milliseconds(50);
    while (!Session::interrupted()) {
        const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(qRound64(interval * 1000));
        for (const int node : s.cl.nodes) {
            QJsonObject line;
            try {
                const auto [error, control] = MotionOperations(s.service).status(node);
                line = status_object(node, error, control);
            } catch (const std::exception &e) {
                line = QJsonObject{{"node", node}, {"error", QString::fromStdString(e.what())}};
            }
            line["time"] = QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
            s.out.json_line(line);
        }
        while (!Session::interrupted() && std::chrono::steady_clock::now() < next)
            co_await QCoro::sleepFor(step);
    }
}
