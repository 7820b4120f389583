/*
 * Polls the nodes' status at a fixed interval until a signal comes, and restores a lost link on
 * the way. run() checks the interval, opens the port and alternates poll() with pause(). When
 * poll() returns false, last_error_ carries the reason into reopen(), which retries until the link
 * is back or a signal comes. The counters run over the whole watch and end in its closing line.
 */
#include "status_watch.h"

#include "commands.h"
#include "outcome_json.h"
#include "status_words.h"

#include "services/operations/motion_operations.h"
#include "services/operations/operation_run.h"

#include <QCoro/QCoroTimer>
#include <QDateTime>

#include <cmath>

using namespace std::chrono_literals;

QCoro::Task<bool> StatusWatch::pause(std::chrono::milliseconds duration)
{
    const auto end = std::chrono::steady_clock::now() + duration;
    // The signal handler cannot wake a sleeping coroutine, so the flag is looked at about every 20
    // ms. A duration of zero returns without sleeping.
    while (!Session::interrupted() && std::chrono::steady_clock::now() < end)
        co_await QCoro::sleepFor(20ms);
    co_return !Session::interrupted();
}

bool StatusWatch::poll()
{
    ++polls_;
    // Cleared per poll, so it speaks of the latest one only; a single failed node is enough to set
    // it again.
    last_failed_ = false;
    for (const int node : s_.cl.nodes) {
        QJsonObject result;
        bool link_failed = false;
        try {
            const auto [error, control] = MotionOperations(s_.service).status(node);
            result = StatusWords::result(node, error, control);
            ++replies_;
        } catch (const std::exception &) {
            const std::exception_ptr failure = std::current_exception();
            QJsonObject failed = outcome_object(OperationRun::failed(Operation::ReadStatus, node, failure));
            failed.remove(QStringLiteral("written"));
            failed.remove(QStringLiteral("of"));
            result = failed;
            ++failures_;
            last_failed_ = true;
            // Only failures that map to the port code mean the link is gone. With other failures,
            // the poll goes on to the next node.
            link_failed = exit_code_of(failure) == exit_port;
            last_error_ = failed.value("error").toObject().value("message").toString();
        }
        result["time"] = QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
        s_.out.stream(result);
        // Checked after the stream call, so the node that met the failure still gets its document.
        // The nodes after it are left out of this poll.
        if (link_failed)
            return false;
    }
    return true;
}

QCoro::Task<> StatusWatch::reopen(const QString &reason)
{
    auto wait = std::chrono::milliseconds(500);
    QString why = reason;
    while (!Session::interrupted()) {
        s_.out.notice(QStringLiteral("link to %1 lost (%2); opening it again in %3 s")
                          .arg(s_.cl.port, why)
                          .arg(wait.count() / 1000.0));
        try {
            // The old link is dropped before each attempt; an error from a link that is already
            // broken does not matter here.
            s_.service.disconnect_serial();
        } catch (...) {
        }
        if (!co_await pause(wait))
            co_return;
        try {
            s_.open();
            ++reconnects_;
            s_.out.notice(QStringLiteral("link to %1 open again").arg(s_.cl.port));
            co_return;
        } catch (const std::exception &e) {
            why = QString::fromStdString(e.what());
        }
        // The waits run 0.5, 1, 2, 4, 8 seconds and then stay at 8.
        wait = std::min(wait * 2, std::chrono::milliseconds(8000));
    }
}

QCoro::Task<> StatusWatch::run()
{
    double interval = 0.5;
    if (s_.cl.is_set("interval")) {
        bool ok = false;
        interval = s_.cl.value("interval").toDouble(&ok);
        // nan and inf convert, and compare false with every limit.
        if (!ok || !std::isfinite(interval) || interval < 0.05 || interval > 3600)
            usage(QStringLiteral("--interval must be 0.05 to 3600 seconds, not \"%1\"").arg(s_.cl.value("interval")));
    }
    s_.interrupt_ends_normally();
    s_.open();
    const auto period = std::chrono::milliseconds(std::llround(interval * 1000));
    while (!Session::interrupted()) {
        const auto started = std::chrono::steady_clock::now();
        if (!poll()) {
            co_await reopen(last_error_);
            continue;
        }
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        // The period counts from start to start: at 500 ms, a poll that took 120 ms is followed by
        // a pause of 380 ms. A poll longer than the period is followed by the next at once.
        if (spent < period)
            co_await pause(period - spent);
    }
    const QString counts = QStringLiteral("status watch: %1 polls, %2 replies, %3 failed, %4 reconnects")
                               .arg(polls_)
                               .arg(replies_)
                               .arg(failures_)
                               .arg(reconnects_);
    // An interrupt during reopen() leaves last_failed_ set by the poll that lost the link, so a
    // watch ended with the link down also gets the failure code.
    if (last_failed_)
        s_.fail(exit_controller, counts + QStringLiteral("; the last poll failed"));
    else
        s_.out.notice(counts);
}
