// set-id and set-baud: the node configuration view's sequence, with its guards.
#include "commands.h"

#include "model/serial_param.h"

QCoro::Task<> set_id_command(Session &s)
{
    const int old_id = s.node();
    const int new_id = static_cast<int>(CommandLine::number(take_arguments(s, 1, 1, "NEW --yes").first(), "NEW", 1, 247));
    if (new_id == old_id)
        usage(QStringLiteral("node %1 already has id %1").arg(old_id));
    if (!s.cl.is_set("yes"))
        usage(QStringLiteral("changing the id of node %1 to %2 needs --yes").arg(old_id).arg(new_id));
    if (!s.service.device_usable(old_id))
        throw CliError(exit_controller, QStringLiteral("node %1 does not answer").arg(old_id).toStdString());
    if (s.service.device_usable(new_id))
        usage(QStringLiteral("id %1 is taken by a station that answers; nothing sent").arg(new_id));

    s.service.edit_device_id(old_id, new_id);
    // The node has left its old id: the save there goes unanswered.
    s.watch.expect_silence(true);
    s.service.save_param_power_down(old_id, false);
    s.watch.expect_silence(false);
    s.service.save_param_power_down(new_id);
    const bool answers = s.service.device_usable(new_id);
    s.out.set_document(QJsonObject{{"old_id", old_id}, {"new_id", new_id}, {"answers", answers}});
    if (!answers)
        throw CliError(exit_controller, QStringLiteral("node %1 does not answer at its new id %2").arg(old_id).arg(new_id).toStdString());
    s.out.line(QStringLiteral("node %1 now answers as node %2").arg(old_id).arg(new_id));
    co_return;
}

QCoro::Task<> set_baud_command(Session &s)
{
    const int node = s.node();
    const int rate = static_cast<int>(CommandLine::number(take_arguments(s, 1, 1, "RATE --yes").first(), "RATE", 1, 256000));
    bool listed = false;
    QStringList rates;
    for (const Baudrate b : all_baudrates) {
        listed = listed || static_cast<int>(b) == rate;
        rates << QString::number(static_cast<int>(b));
    }
    if (!listed)
        usage(QStringLiteral("RATE must be one of %1").arg(rates.join(u' ')));
    if (!s.cl.is_set("yes"))
        usage(QStringLiteral("changing the line speed of node %1 to %2 needs --yes").arg(node).arg(rate));
    if (!s.service.device_usable(node))
        throw CliError(exit_controller, QStringLiteral("node %1 does not answer").arg(node).toStdString());

    s.service.edit_baudrate(node, rate);
    s.service.save_param_power_down(node);
    s.check_writes();
    // The node is probed at its new speed on a new connection.
    s.service.disconnect_serial();
    s.connect(rate);
    const bool answers = s.service.device_usable(node);
    s.out.set_document(QJsonObject{{"node", node}, {"baud", rate}, {"answers", answers}});
    if (!answers)
        throw CliError(exit_controller, QStringLiteral("node %1 does not answer at %2 bit/s").arg(node).arg(rate).toStdString());
    s.out.line(QStringLiteral("node %1 now answers at %2 bit/s").arg(node).arg(rate));
    co_return;
}
