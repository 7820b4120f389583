// scan, info, status: who is on the bus and how they are.
#include "commands.h"
#include "modbus/modbus_rtu.h"

#include "model/scan_options.h"
#include "services/operations/motion_operations.h"
#include "services/operations/node_operations.h"
#include "services/operations/param_operations.h"
#include "services/operations/scan_operation.h"
#include "status_watch.h"
#include "status_words.h"

#include <QJsonArray>

// Checks the whole range before the port is opened, then probes one id after another. An id
// without an answer is simply passed over; finding no station at all gives a line of text here and
// no call of s.fail.
QCoro::Task<> scan_command(Session &s)
{
    take_arguments(s, 0, 0, QStringLiteral("[--from A] [--to B]"));
    // The range and the attempts are set again below, whatever the preset holds; its time-out
    // stays unless one is given on the command line.
    ScanOptions options = s.cl.is_set("quick") ? ScanOptions::quick_preset() : ScanOptions{};
    options.first_id = s.cl.is_set("from") ? static_cast<int>(CommandLine::number(s.cl.value("from"), "--from", 1, modbus_rtu::max_unicast_node))
                                           : ScanOptions::default_first_id;
    // The lower limit passed for --to is the first id, so a range cannot run backwards: with
    // --from 20, a --to of 10 is outside the limits.
    options.last_id = s.cl.is_set("to") ? static_cast<int>(CommandLine::number(s.cl.value("to"), "--to", options.first_id, modbus_rtu::max_unicast_node))
                                        : ScanOptions::default_last_id;
    // A start past the default end scans up to the highest id.
    if (!s.cl.is_set("to") && options.last_id < options.first_id)
        options.last_id = ScanOptions::highest_id;
    options.attempts = s.cl.attempts.value_or(1);
    options.timeout_ms = s.cl.timeout_ms.value_or(options.timeout_ms);
    if (const QString problem = options.problem(); !problem.isEmpty())
        usage(problem);
    s.open();
    const int from = options.first_id;
    // The probes wait --timeout; a station found is asked its name at the
    // ordinary time-out, as the window's scan does.
    ScanOperation scan(s.service, options, ScanOptions::default_timeout_ms);
    QList<QStringList> rows{{"ID", "NAME"}};
    // One below the start stands for nothing probed yet: stopped before the first probe, a scan
    // from 5 reports the range 5 to 4.
    int last_probed = from - 1;
    for (const int id : options.ids()) {
        if (s.stopping())
            break;
        const auto found = scan.probe(id);
        last_probed = id;
        if (!found)
            continue;
        s.out.add_result(QJsonObject{{"node", found->id}, {"ok", true}, {"name", found->name}});
        rows << QStringList{QString::number(found->id), found->name};
    }
    // The range told is the one probed: an interrupted scan says where it stopped.
    s.out.set_field(QStringLiteral("from"), from);
    s.out.set_field(QStringLiteral("to"), last_probed);
    if (last_probed < options.last_id)
        Output::message(QStringLiteral("probed ids %1 to %2 of %1 to %3").arg(from).arg(last_probed).arg(options.last_id));
    if (rows.size() == 1)
        s.out.line(QStringLiteral("no station answered on ids %1 to %2").arg(from).arg(last_probed));
    else
        s.out.table(rows);
    co_return;
}

// Each node is read and reported on its own, and the table is printed after the last one. The row
// is added at the end of the lambda, so a node whose reads throw gets none.
QCoro::Task<> info_command(Session &s)
{
    take_arguments(s, 0, 0, QString());
    s.open();
    // The line speed register is write-only: a read of it tells nothing, so
    // it is not shown.
    QList<QStringList> rows{{"NODE", "NAME", "HARDWARE", "SOFTWARE", "TYPE"}};
    s.for_each_node(Operation::Identity, [&](int node) {
        // value() gives an empty string for a missing index, so a list shorter than three entries
        // leaves fields blank instead of reading past its end.
        const QStringList info = NodeOperations(s.service).identity(node);
        const DeviceType type = ParamOperations(s.service).device_type(node);
        QJsonObject o{{"node", node}, {"ok", true}, {"name", info.value(0)}, {"hardware_version", info.value(1)},
                      {"software_version", info.value(2)}};
        // An unknown type is an explicit null here and a dash in the table, so it cannot be
        // mistaken for type 0.
        o["device_type"] = type ? QJsonValue(*type) : QJsonValue();
        s.out.add_result(o);
        rows << QStringList{QString::number(node), info.value(0), info.value(1), info.value(2),
                            type ? QString::number(*type) : QStringLiteral("-")};
    });
    if (rows.size() > 1)
        s.out.table(rows);
    // Needed although nothing follows: it is the only coroutine keyword in this function, and
    // without one the body would be that of a plain function that returns no task.
    co_return;
}

// With --watch, StatusWatch takes over the whole run and the table below is not reached. Otherwise
// an --interval is refused before the port is opened.
QCoro::Task<> status_command(Session &s)
{
    take_arguments(s, 0, 0, QStringLiteral("[--watch [--interval S]]"));
    if (s.cl.is_set("watch")) {
        StatusWatch watch(s);
        co_await watch.run();
        co_return;
    }
    if (s.cl.is_set("interval"))
        usage(QStringLiteral("--interval goes with --watch"));
    s.open();
    QList<QStringList> rows{{"NODE", "ERROR", "FLAGS", "CONTROLLER", "FLAGS"}};
    s.for_each_node(Operation::ReadStatus, [&](int node) {
        // Both words come from one call, and the result object and the table row are made from the
        // same pair, so they cannot differ.
        const auto [error, control] = MotionOperations(s.service).status(node);
        s.out.add_result(StatusWords::result(node, error, control));
        rows << QStringList{QString::number(node), StatusWords::hex_word(error), StatusWords::error_text(error),
                            StatusWords::hex_word(control), StatusWords::controller_text(control)};
    });
    if (rows.size() > 1)
        s.out.table(rows);
}
