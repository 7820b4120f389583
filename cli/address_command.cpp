// address: new controllers, all at the same factory id, given ids one after
// the other as they are connected, with a commissioning record.
#include "commands.h"

#include "core/errors.h"
#include "model/commission_log.h"
#include "services/operations/addressing_job.h"

namespace {

// Limits a rate to 1 to 4000000; anything else throws from number(), so it ends as bad usage. The
// name serves as the key of the lookup and, with its dashes, in the message.
int rate_option(Session &s, const char *name)
{
    return static_cast<int>(CommandLine::number(s.cl.value(QLatin1String(name)), QStringLiteral("--") + QLatin1String(name), 1, 4000000));
}

} // namespace

// Settles all options before the port is opened, then awaits the job and turns the way it ended
// into output and an exit status. The callbacks hold references to s and options, which must
// outlive job.run().
QCoro::Task<> address_command(Session &s)
{
    take_arguments(s, 0, 0, QStringLiteral("--factory-id N --from A --to B --record FILE"));
    // Tested before any conversion, so that a forgotten option is named as missing and not
    // reported as a bad number.
    for (const char *required : {"factory-id", "from", "to", "record"})
        if (!s.cl.is_set(QLatin1String(required)))
            usage(QStringLiteral("address needs --%1").arg(QLatin1String(required)));
    // --node is a common option, which the parser accepts for every command, so it has to be
    // refused here.
    if (!s.cl.nodes.isEmpty())
        usage(QStringLiteral("address finds its units at --factory-id; --node is not used"));
    AddressingOptions options;
    options.factory_id = static_cast<int>(CommandLine::number(s.cl.value("factory-id"), "--factory-id", 1, 247));
    options.first_id = static_cast<int>(CommandLine::number(s.cl.value("from"), "--from", 1, 247));
    options.last_id = static_cast<int>(CommandLine::number(s.cl.value("to"), "--to", 1, 247));
    options.factory_baud = s.cl.is_set("factory-baud") ? rate_option(s, "factory-baud") : 9600;
    // new_baud is set only when --baud was given; otherwise the parser's default speed would pass
    // for a requested change of the unit's speed.
    if (s.cl.is_set("baud"))
        options.new_baud = s.cl.baud;
    options.once = s.cl.is_set("once");
    options.record_path = s.cl.value("record");
    options.port = s.cl.port;
    options.parity = s.cl.parity;
    options.data_bits = s.cl.data_bits;
    options.stop_bits = s.cl.stop_bits;
    if (const QString problem = options.problem(); !problem.isEmpty())
        usage(problem);

    // Opened at the speed the new units answer at. --baud is only the speed they are to be given.
    s.open(options.factory_baud);
    AddressingJob job(s.service, options);
    AddressingJob::Callbacks callbacks;
    callbacks.state = [&s](const QString &state) { s.out.notice(state); };
    callbacks.unit = [&s, &options](const CommissionRecord &record, const NodeOutcome &) {
        if (s.out.json())
            s.out.stream(record.json());
        if (record.ok)
            s.out.line(QStringLiteral("%1 (%2 %3) now answers at id %4, %5 bit/s; recorded in %6")
                           .arg(record.name, record.hardware_version, record.software_version)
                           .arg(record.id)
                           .arg(record.baud)
                           .arg(options.record_path));
        else
            Output::message(QStringLiteral("unit at id %1 not done: %2").arg(options.factory_id).arg(record.outcome));
    };
    callbacks.stopping = [] { return Session::interrupted(); };
    co_await job.run(callbacks);

    // Built after the run, so the counts are final; the notices and the failures below share it.
    const QString done = QStringLiteral("%1 unit(s) addressed, next id %2").arg(job.units_done()).arg(job.next_id());
    switch (job.end()) {
    case AddressingJob::End::Stopped:
        // Ctrl+C is the normal end of a session that waits for units.
        s.out.notice(QStringLiteral("stopped by %1; %2").arg(Session::interrupt_name(), done));
        break;
    case AddressingJob::End::Done:
    case AddressingJob::End::Running:
        s.out.notice(done);
        break;
    case AddressingJob::End::Collision:
        // No single request failed here, so step, register and exception are present but null.
        if (s.out.json())
            s.out.stream(QJsonObject{{"node", options.factory_id},
                                     {"ok", false},
                                     {"error", QJsonObject{{"kind", "refused"}, {"step", QJsonValue()},
                                                           {"register", QJsonValue()}, {"exception", QJsonValue()},
                                                           {"message", job.end_text()}}}});
        s.fail(exit_controller, job.end_text());
        break;
    // Units done before the failure still count, so their number follows the reason.
    case AddressingJob::End::NoFreeId:
    case AddressingJob::End::Failed:
    case AddressingJob::End::RecordNotSaved:
        s.fail(exit_controller, QStringLiteral("%1; %2").arg(job.end_text(), done));
        break;
    }
    co_return;
}
