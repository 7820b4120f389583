// find: the sweep over line settings and ids for a controller whose speed or
// id is not known.
#include "commands.h"

#include "model/find_plan.h"
#include "services/operations/find_operation.h"

#include <QJsonArray>

namespace {

// Splits the list at commas and skips empty items, so "9600,,19200" gives two rates and "," gives
// an empty list. Each item goes through CommandLine::number with the limits 1 to 4000000.
QList<int> rate_list(const QString &text)
{
    QList<int> rates;
    for (const QString &item : text.split(u',', Qt::SkipEmptyParts))
        rates << static_cast<int>(CommandLine::number(item, "--bauds", 1, 4000000));
    return rates;
}

// Probes at the same setting from this index on.
int run_length(const FindPlan &plan, std::size_t index)
{
    // Counts forward while the setting stays that of the starting probe, which is counted too:
    // with settings A A A B and index 1 the result is 2. The size is tested first, so an index at
    // the end gives 0 and reads nothing.
    const auto &probes = plan.probes();
    std::size_t end = index;
    while (end < probes.size() && probes[end].setting == probes[index].setting)
        ++end;
    return int(end - index);
}

} // namespace

// Settles all options before the first probe, then alternates between next(), which shows the
// coming probe for the progress notice, and step(), which carries it out. The session's port is
// not opened here: the operation gets the port's name and works through the settings itself.
QCoro::Task<> find_command(Session &s)
{
    take_arguments(s, 0, 0, QStringLiteral("[--bauds LIST] [--parities NEO] [--from N --to M] [--all]"));
    for (const char *option : {"baud", "parity"})
        if (s.cl.is_set(QLatin1String(option)))
            usage(QStringLiteral("find tries the speeds of --bauds and the parities of --parities; --%1 is not used")
                      .arg(QLatin1String(option)));
    if (s.cl.timeout_ms || s.cl.attempts)
        usage(QStringLiteral("find waits as long as each speed needs, once per id: set the controller's reply delay "
                             "with --turnaround instead of --timeout or --attempts"));
    FindOptions options;
    if (s.cl.is_set("bauds"))
        options.bauds = rate_list(s.cl.value("bauds"));
    if (s.cl.is_set("parities"))
        options.parities = s.cl.value("parities").toUpper();
    if (s.cl.is_set("from"))
        options.first_id = static_cast<int>(CommandLine::number(s.cl.value("from"), "--from", 1, 247));
    if (s.cl.is_set("to"))
        options.last_id = static_cast<int>(CommandLine::number(s.cl.value("to"), "--to", 1, 247));
    if (s.cl.is_set("turnaround"))
        options.turnaround_ms = static_cast<int>(CommandLine::number(s.cl.value("turnaround"), "--turnaround",
                                                                     FindOptions::min_turnaround_ms,
                                                                     FindOptions::max_turnaround_ms));
    // Nodes named on the command line do not narrow the sweep here; they are handed over as likely
    // ids beside the range from first_id to last_id.
    options.likely_ids = s.cl.nodes;
    options.all = s.cl.is_set("all");
    options.data_bits = s.cl.data_bits;
    options.stop_bits = s.cl.stop_bits;
    // Asked once the last field is set, because it judges the options as a whole.
    if (const QString problem = options.problem(); !problem.isEmpty())
        usage(problem);
    if (const auto refusal = FindOperation::port_refusal(s.cl.port))
        usage(*refusal);

    FindOperation find(s.service, s.cl.port, options);
    s.out.notice(QStringLiteral("%1 probes (%2 speeds, parity %3, ids %4-%5), at most %6 s; Ctrl+C stops")
                     .arg(find.total())
                     .arg(options.bauds.size())
                     .arg(options.parities)
                     .arg(options.first_id)
                     .arg(options.last_id)
                     .arg(find.seconds_left(), 0, 'f', 0));
    QList<QStringList> rows{{"ID", "BAUD", "LINE", "NAME"}};
    // Empty at first, so the first probe's setting counts as a change.
    std::optional<LineSetting> setting;
    while (!find.finished()) {
        if (s.stopping())
            break;
        // next() is dereferenced without a test of its own: the finished() check of the loop is
        // what guarantees a probe. It has to be taken before step(), and done() serves as its
        // index in the plan.
        const FindProbe probe = *find.next();
        const int run = run_length(find.plan(), std::size_t(find.done()));
        // Announced only where the setting changes and at least two probes share it, so single
        // probes do not flood the output. The estimate takes this probe's wait for the whole run:
        // 200 ids at 50 ms give 10.0 s.
        if (probe.setting != setting && run > 1)
            s.out.notice(QStringLiteral("trying %1: %2 ids from %3, about %4 s")
                             .arg(probe.setting.text(options.data_bits, options.stop_bits))
                             .arg(run)
                             .arg(probe.id)
                             .arg(run * probe.wait_ms / 1000.0, 0, 'f', 1));
        setting = probe.setting;
        const auto found = find.step();
        if (!found)
            continue;
        s.out.add_result(QJsonObject{{"node", found->id},
                                     {"ok", true},
                                     {"name", found->name},
                                     {"baud", found->setting.baud},
                                     {"parity", QString(QChar::fromLatin1(found->setting.parity))},
                                     {"data_bits", options.data_bits},
                                     {"stop_bits", options.stop_bits}});
        rows << QStringList{QString::number(found->id), QString::number(found->setting.baud),
                            found->setting.text(options.data_bits, options.stop_bits), found->name};
        s.out.notice(FindOperation::describe(*found));
    }
    // The number done, not the total, so that a sweep ended early reports what it really probed.
    s.out.set_field(QStringLiteral("probed"), find.done());
    if (!find.refused_settings().isEmpty()) {
        s.out.set_field(QStringLiteral("refused_settings"), QJsonArray::fromStringList(find.refused_settings()));
        for (const QString &refused : find.refused_settings())
            s.out.notice(QStringLiteral("not tried, the port refused it: %1").arg(refused));
    }
    // The first row is the header, so a second one means that a controller was found. An
    // interrupted sweep still prints what it found up to then.
    if (rows.size() > 1) {
        s.out.table(rows);
        co_return;
    }
    // An interrupted sweep has not tried everything, so it does not claim that no controller
    // answered.
    if (Session::interrupted())
        co_return;
    s.out.line(QStringLiteral("no controller answered (%1 probes)").arg(find.done()));
    // The message is empty because the line above has already told the outcome; only the exit code
    // is added.
    s.fail(exit_controller, {});
    co_return;
}
