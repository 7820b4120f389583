// zorvctl monitor: listens to the bus that another master drives and prints
// one line (or one JSON object) per transaction as it is heard, until the
// duration is over or Ctrl+C / SIGTERM; then the counts. Nothing is sent: the
// port is opened for reading only (see BusMonitor).
#include "commands.h"

#include "model/frame_decoder.h"
#include "services/bus_monitor.h"

#include <QCoro/QCoroTimer>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>

namespace {

// The switch has no default, so the compiler can warn when a new space is left out. A value
// outside the enumerators gives a null string.
QString space_key(DataSpace space)
{
    switch (space) {
    case DataSpace::Holding: return QStringLiteral("holding");
    case DataSpace::Input: return QStringLiteral("input");
    case DataSpace::Coil: return QStringLiteral("coil");
    case DataSpace::DiscreteInput: return QStringLiteral("discrete_input");
    }
    return {};
}

// Builds the JSON form of one transaction. Most keys are present in every object, with null for
// what is not known, so a script can rely on them; the exceptions are noted at their lines.
QJsonObject transaction_object(const BusTransaction &t)
{
    QJsonObject o;
    o["node"] = t.node;
    o["ok"] = t.ok();
    o["number"] = static_cast<qint64>(t.number);
    // The time is cut to whole milliseconds and written as local time.
    o["time"] = QDateTime::fromMSecsSinceEpoch(
                    std::chrono::duration_cast<std::chrono::milliseconds>(t.time.time_since_epoch()).count())
                    .toString(Qt::ISODateWithMs);
    o["function"] = t.function;
    // A negative address means that none is known; register and address are then both null.
    o["register"] = t.address < 0 ? QJsonValue() : QJsonValue(t.register_text());
    o["address"] = t.address < 0 ? QJsonValue() : QJsonValue(t.address);
    o["count"] = t.count;
    QJsonArray values;
    for (const RegisterValue &v : t.values) {
        QJsonObject value{{"register", frame_values::name(v)}, {"address", v.address}, {"value", static_cast<qint64>(v.value)}};
        // Only spaces other than holding registers are named, so a value without this key is a
        // holding register.
        if (v.space != DataSpace::Holding)
            value["space"] = space_key(v.space);
        // Function 23 of Modbus writes and reads registers in one transaction, so each of its
        // values has to say which side it belongs to.
        if (t.function == 23)
            value["written"] = v.written;
        // A value seen only in part says which part it is and of how many; whole values carry
        // neither key.
        if (!v.whole()) {
            value["part"] = v.part;
            value["parts"] = v.parts;
        }
        // A text takes the place of the number. The test is for null, not for empty, so an empty
        // text that is not null still replaces it.
        if (v.whole() && !v.text.isNull()) {
            value["text"] = v.text;
            value.remove("value");
        }
        values.append(value);
    }
    o["values"] = values;
    o["status"] = status_key(t.status);
    o["exception"] = t.exception_code ? QJsonValue(t.exception_code) : QJsonValue();
    // Code 0 stands for no exception: the exception key is then null, and this key is left out
    // altogether.
    if (t.exception_code)
        o["exception_text"] = FrameDecoder::exception_name(static_cast<std::uint8_t>(t.exception_code));
    // Rounded to three decimals by way of whole thousandths: 12.34567 becomes 12346 and then
    // 12.346. A negative time means there is none to tell, which makes both reply keys null.
    o["reply_ms"] = t.reply_ms < 0 ? QJsonValue() : QJsonValue(qRound(t.reply_ms * 1000) / 1000.0);
    o["reply_estimated"] = t.reply_ms < 0 ? QJsonValue() : QJsonValue(t.reply_estimated);
    o["request"] = QString::fromLatin1(t.request.toHex(' ').toUpper());
    o["reply"] = QString::fromLatin1(t.reply.toHex(' ').toUpper());
    return o;
}

// The text form of the same transaction. Parts that are unknown or empty are left out, except the
// node, whose column keeps its width.
QString transaction_line(const BusTransaction &t)
{
    const QTime time = TraceFrame::time_of_day(t.time);
    // Padded to three places, so node 7 lines up with node 247; the question mark for an unknown
    // node has the same width.
    const QString node = t.node < 0 ? QStringLiteral("  ?") : QStringLiteral("%1").arg(t.node, 3);
    // A negative function number is raised to 0 before the cast, which would otherwise wrap it: -1
    // would become 255.
    QString line = time.toString(QStringLiteral("HH:mm:ss.zzz")) + QStringLiteral("  node %1  ").arg(node)
        + FrameDecoder::function_name(static_cast<std::uint8_t>(std::max(t.function, 0)));
    if (t.address >= 0)
        line += u' ' + t.register_text() + (t.count > 1 ? QStringLiteral(" x%1").arg(t.count) : QString());
    const QString values = t.values_text();
    if (!values.isEmpty())
        line += QStringLiteral("  ") + values;
    line += QStringLiteral("  ") + status_key(t.status);
    if (t.reply_ms >= 0)
        line += QStringLiteral("  %1 ms").arg(t.reply_text());
    return line;
}

// Sums up a run as JSON: totals by status, the framer's counts, and one entry per node in
// ascending order, as the map keeps them.
QJsonObject counts_object(const MonitorCounts &c, const std::map<int, NodeLinkStats> &nodes)
{
    QJsonObject by_status;
    // The statuses are listed by hand, so each has its key even at a count of 0. A new status
    // needs an entry here to appear.
    for (const auto s : {TransactionStatus::Ok, TransactionStatus::NoReply, TransactionStatus::Exception,
                         TransactionStatus::CrcError, TransactionStatus::Invalid, TransactionStatus::Broadcast,
                         TransactionStatus::Unanswerable})
        by_status[status_key(s)] = static_cast<qint64>(c.count(s));
    QJsonArray per_node;
    // Replies are the good, the wrong and the exception replies together: 90, 2 and 3 give 95. CRC
    // errors are counted apart. Without a timed reply the mean and the 95th percentile are null,
    // as a 0 would look like a measurement.
    for (const auto &[node, st] : nodes)
        per_node.append(QJsonObject{{"node", node},
                                    {"requests", static_cast<qint64>(st.requests)},
                                    {"replies", static_cast<qint64>(st.good + st.wrong + st.exception_count())},
                                    {"no_reply", static_cast<qint64>(st.no_reply)},
                                    {"crc_errors", static_cast<qint64>(st.crc_errors)},
                                    {"exceptions", static_cast<qint64>(st.exception_count())},
                                    {"mean_ms", st.timed ? QJsonValue(st.mean_ms) : QJsonValue()},
                                    {"p95_ms", st.timed ? QJsonValue(st.p95_ms) : QJsonValue()}});
    return QJsonObject{{"transactions", static_cast<qint64>(c.transactions)},
                       {"by_status", by_status},
                       {"bytes", static_cast<qint64>(c.framer.bytes)},
                       {"frames", static_cast<qint64>(c.framer.frames)},
                       {"crc_error_frames", static_cast<qint64>(c.framer.crc_errors)},
                       {"unframed_bytes", static_cast<qint64>(c.framer.unframed_bytes)},
                       {"nodes", per_node}};
}

} // namespace

// Fills the settings, connects the handlers, and only then starts the monitor, so that no early
// signal is missed. It then sleeps in short steps until something ends the run, stops the monitor
// and prints the counts. The handlers hold references to locals of this function, which stay valid
// across the waits because they live in the coroutine's frame.
QCoro::Task<> monitor_command(Session &s)
{
    take_arguments(s, 0, 0, QStringLiteral("[--pcap FILE] [--csv FILE] [--duration S] [--echo-window MS] [--latency MS]"));
    MonitorSettings settings;
    settings.port = s.cl.port;
    settings.baudrate = s.cl.baud;
    settings.parity = s.cl.parity;
    settings.data_bits = s.cl.data_bits;
    settings.stop_bits = s.cl.stop_bits;
    if (s.cl.timeout_ms)
        settings.timeout_ms = *s.cl.timeout_ms;
    // An option that is not given leaves the default of the settings untouched. Fractions are
    // accepted, since the value is read as a double.
    auto ms_option = [&](const char *name, double &value) {
        if (!s.cl.is_set(name))
            return;
        bool ok = false;
        const double ms = s.cl.value(name).toDouble(&ok);
        if (!ok || ms < 0 || ms > 10000)
            usage(QStringLiteral("--%1 must be milliseconds 0..10000").arg(QLatin1String(name)));
        value = ms;
    };
    ms_option("echo-window", settings.echo_window_ms);
    ms_option("latency", settings.latency_ms);
    settings.pcap_path = s.cl.value("pcap");
    settings.csv_path = s.cl.value("csv");
    std::optional<std::chrono::steady_clock::time_point> until;
    if (s.cl.is_set("duration")) {
        bool ok = false;
        const double seconds = s.cl.value("duration").toDouble(&ok);
        if (!ok || seconds <= 0 || seconds > 1e7)
            usage(QStringLiteral("--duration must be a number of seconds above 0"));
        // The steady clock does not jump when the system time is changed. The deadline is fixed
        // before the port is opened, so the opening counts towards it. A duration of 2.5 gives
        // 2500 ms.
        until = std::chrono::steady_clock::now() + std::chrono::milliseconds(qRound64(seconds * 1000));
    }
    // These nodes filter only the transactions printed below. The counts at the end cover all that
    // the monitor heard, and an empty list lets everything through.
    const QList<int> only = s.cl.nodes;

    BusMonitor monitor;
    QString failure;
    QObject::connect(&monitor, &BusMonitor::transactions, &monitor, [&](const QList<BusTransaction> &batch) {
        for (const BusTransaction &t : batch) {
            if (!only.isEmpty() && !only.contains(t.node))
                continue;
            if (s.out.json())
                s.out.stream(transaction_object(t));
            else
                s.out.line(transaction_line(t));
        }
    });
    // The message is only stored here; the waiting loop sees it and ends, and it is reported after
    // the counts.
    QObject::connect(&monitor, &BusMonitor::failed, &monitor, [&](const QString &message) { failure = message; });
    try {
        monitor.start(settings);
    } catch (const std::exception &e) {
        throw CliError(exit_port, QStringLiteral("cannot listen on %1: %2").arg(s.cl.port, QString::fromStdString(e.what())).toStdString());
    }
    s.out.notice(QStringLiteral("listening on %1 (nothing is sent); Ctrl+C ends").arg(s.cl.port));
    const auto step = std::chrono::milliseconds(50);
    // Each condition is looked at once per step, so the end may come about 50 ms late. The wait
    // must be a co_await and not a blocking sleep, so that the event loop keeps running and can
    // deliver queued signals to the handlers.
    while (!Session::interrupted() && failure.isEmpty() && (!until || std::chrono::steady_clock::now() < *until))
        co_await QCoro::sleepFor(step);
    // Stopped before the counts and the node statistics are fetched, so that both describe the
    // finished run.
    monitor.stop();

    const MonitorCounts c = monitor.counts();
    const auto nodes = monitor.node_stats();
    // The counts close the text output; with --json, whose lines are all
    // transactions, they go to standard error as one JSON object.
    if (s.out.json()) {
        s.out.notice(QString::fromUtf8(QJsonDocument(QJsonObject{{"counts", counts_object(c, nodes)}})
                                           .toJson(QJsonDocument::Compact)));
    } else {
        // Qt reads %10 as marker ten, not as %1 followed by a 0, so the order of the arg() calls
        // has to match the numbers in the text.
        s.out.line(QStringLiteral("%1 transactions: %2 ok, %3 no reply, %4 exception, %5 CRC error, %6 invalid reply, "
                                  "%7 broadcast, %8 unpaired; %9 bytes, %10 unframed")
                       .arg(c.transactions)
                       .arg(c.count(TransactionStatus::Ok))
                       .arg(c.count(TransactionStatus::NoReply))
                       .arg(c.count(TransactionStatus::Exception))
                       .arg(c.count(TransactionStatus::CrcError))
                       .arg(c.count(TransactionStatus::Invalid))
                       .arg(c.count(TransactionStatus::Broadcast))
                       .arg(c.count(TransactionStatus::Unanswerable))
                       .arg(c.framer.bytes)
                       .arg(c.framer.unframed_bytes));
        for (const auto &[node, st] : nodes)
            s.out.line(QStringLiteral("node %1: %2 requests, %3 no reply, %4 CRC errors, %5 exceptions, mean %6 ms, p95 %7 ms")
                           .arg(node)
                           .arg(st.requests)
                           .arg(st.no_reply)
                           .arg(st.crc_errors)
                           .arg(st.exception_count())
                           .arg(st.mean_ms, 0, 'f', 1)
                           .arg(st.p95_ms, 0, 'f', 1));
    }
    // Errors are reported last, so a run that broke off still shows what it heard. The two checks
    // are independent, and both can apply to one run.
    if (const QString e = monitor.export_error(); !e.isEmpty())
        s.fail(exit_controller, QStringLiteral("export failed: %1").arg(e));
    if (!failure.isEmpty())
        s.fail(exit_controller, failure);
}
