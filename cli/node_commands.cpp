// set-id and set-baud: the node configuration view's sequence, with its guards.
#include "commands.h"

#include "core/errors.h"
#include "model/scan_options.h"
#include "device/serial_param.h"
#include "services/operations/node_operations.h"
#include "services/operations/operation_run.h"
#include "modbus/tcp_link.h"

namespace {

// The outcome of a change never sent: the node is silent at its id.
NodeOutcome silent(Operation operation, int node)
{
    return OperationRun::failed(operation, node,
                                std::make_exception_ptr(NoReplyError(QStringLiteral("node %1 does not answer; nothing sent")
                                                                         .arg(node)
                                                                         .toStdString())));
}

NodeOutcome refused(Operation operation, int node, const QString &reason)
{
    return OperationRun::failed(operation, node, std::make_exception_ptr(InputError(reason.toStdString())));
}

} // namespace

QCoro::Task<> set_id_command(Session &s)
{
    const int old_id = s.node();
    const int new_id = static_cast<int>(CommandLine::number(take_arguments(s, 1, 1, "NEW --yes").first(), "NEW", 0, 0xFFFF));
    if (const auto refusal = NodeOperations::config_refusal(old_id, new_id, false))
        usage(*refusal);
    if (new_id == old_id)
        usage(QStringLiteral("node %1 already has id %1").arg(old_id));
    // A dry run changes nothing and needs no confirmation.
    if (!s.cl.is_set("yes") && !s.dry_run())
        usage(QStringLiteral("changing the id of node %1 to %2 needs --yes").arg(old_id).arg(new_id));
    QJsonObject fields{{"new_id", new_id}};
    // Allowed, but the scans that do not say otherwise will not find it.
    if (new_id < ScanOptions::default_first_id || new_id > ScanOptions::default_last_id) {
        fields["outside_default_scan"] = true;
        s.out.notice(QStringLiteral("id %1 is outside the ids a default scan probes (%2-%3): zorvctl scan and the window's "
                                    "scan will not find node %1 unless told to (zorvctl scan --to %1)")
                         .arg(new_id)
                         .arg(ScanOptions::default_first_id)
                         .arg(ScanOptions::default_last_id));
    }
    s.open();
    NodeOperations operations(s.service);
    bool taken = false;
    const NodeOutcome outcome = Session::outcome_of(Operation::SetId, old_id, [&] {
        if (s.dry_run()) {
            s.skipped_check(QStringLiteral("node %1 answers at its id").arg(old_id));
            s.skipped_check(QStringLiteral("no station answers at id %1").arg(new_id));
            return operations.change_id(old_id, new_id);
        }
        // The node must answer at its old id and no station at the new one.
        if (!operations.probe(old_id))
            return silent(Operation::SetId, old_id);
        if (operations.probe(new_id)) {
            taken = true;
            return refused(Operation::SetId, old_id,
                           NodeOperations::id_taken(new_id, operations.identity(new_id).value(0))
                               + QStringLiteral(" (both ids probed; nothing written)"));
        }
        // Acknowledged: the id write at the old id and the save at the new
        // one, which is the node answering at its new id.
        return operations.change_id(old_id, new_id);
    });
    // An id another station answers at is the bus's state, not bad input.
    s.report(outcome, QStringLiteral("node %1 now answers as node %2").arg(old_id).arg(new_id), fields,
             taken ? exit_controller : exit_done);
    co_return;
}

QCoro::Task<> set_baud_command(Session &s)
{
    const int node = s.node();
    const int rate = static_cast<int>(CommandLine::number(take_arguments(s, 1, 1, "RATE --yes").first(), "RATE", 1, 256000));
    // The operation's check, before the port is opened, in zorvctl's words.
    if (NodeOperations::baud_refusal(rate)) {
        QStringList rates;
        for (const Baudrate b : all_baudrates)
            rates << QString::number(static_cast<int>(b));
        usage(QStringLiteral("RATE must be one of %1").arg(rates.join(u' ')));
    }
    if (const auto refusal = NodeOperations::config_refusal(node, node, true))
        usage(*refusal);
    if (!s.cl.is_set("yes") && !s.dry_run())
        usage(QStringLiteral("changing the line speed of node %1 to %2 needs --yes").arg(node).arg(rate));
    s.open();
    const bool remote = TcpLink::is_tcp_name(s.cl.port);
    const NodeOutcome outcome = Session::outcome_of(Operation::SetBaud, node, [&] {
        NodeOperations operations(s.service);
        if (s.dry_run()) {
            s.skipped_check(QStringLiteral("node %1 answers before the change").arg(node));
            s.skipped_check(QStringLiteral("node %1 answers at %2 bit/s afterwards").arg(node).arg(rate));
            return operations.change_baud(node, rate);
        }
        if (!operations.probe(node))
            return silent(Operation::SetBaud, node);
        return operations.change_baud(node, rate);
    });
    if (!outcome.ok() || s.dry_run()) {
        s.report(outcome, {}, QJsonObject{{"baud", rate}});
        co_return;
    }
    if (remote) {
        // The device server's line keeps its own speed: the node cannot be
        // reached until the server is set to the new one.
        s.out.notice(QStringLiteral("the line of the device server behind %1 stays at its own speed: set it to %2 bit/s "
                                    "to reach node %3 again").arg(s.cl.port).arg(rate).arg(node));
        s.report(outcome, QStringLiteral("node %1: %2 bit/s confirmed and saved; not probed (the device server's line "
                                         "was not changed)").arg(node).arg(rate),
                 QJsonObject{{"baud", rate}, {"answers_at_new_rate", QJsonValue()}});
        co_return;
    }
    // The node is probed at its new speed on a new connection.
    s.service.disconnect_serial();
    s.open(rate);
    const bool answers = NodeOperations(s.service).probe(node);
    QJsonObject fields{{"baud", rate}, {"answers_at_new_rate", answers}};
    if (answers) {
        s.report(outcome, QStringLiteral("node %1 now answers at %2 bit/s").arg(node).arg(rate), fields);
        co_return;
    }
    // The rate was taken and saved, and the probe at it goes unanswered.
    const QString message = QStringLiteral("node %1: %2 bit/s confirmed and saved, but the node does not answer at it").arg(node).arg(rate);
    fields["ok"] = false;
    fields["error"] = QJsonObject{{"kind", exchange_status_name(ExchangeStatus::NoReply)}, {"step", QJsonValue()},
                                  {"register", QJsonValue()}, {"exception", QJsonValue()}, {"message", message}};
    s.report(outcome, message, fields);
    s.fail(exit_controller, {});
    co_return;
}
