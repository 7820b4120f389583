/*
 * Runs one command as a coroutine on a worker while the calling thread waits in the Qt event loop,
 * then turns what happened into results, messages and an exit code. The command calls open() and
 * does its work through for_each_node() or outcome_of() and report(), which raise code_ through
 * fail(). A failure that escapes the command comes back to run() as an exception_ptr and is mapped
 * by exit_code_of(). Signals only set a process-wide flag, which stopping() reads between units of
 * work.
 */
#include "session.h"

#include "dry_run_link.h"
#include "outcome_json.h"
#include "services/port_holder.h"

#include "core/errors.h"
#include "services/operations/operation_run.h"
#include "services/operations/outcome_text.h"
#include "modbus/tcp_link.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QMetaObject>

#include <csignal>

namespace {
// Number of the last signal, 0 until one comes. Nothing sets it back, so an interrupt stays in
// force for the rest of the process.
std::atomic<int> interrupt_signal{0};

extern "C" void on_interrupt(int signal)
{
    // A signal handler may do little more than store to a lock-free atomic, so messages and
    // stopping are left to the code that polls the flag.
    interrupt_signal = signal;
}
} // namespace

// With --json or --quiet the trace keeps the requests of a dry run instead of printing them.
// service holds a pointer to trace, so trace must stay declared before it and thus be destroyed
// after it.
Session::Session(const CommandLine &command_line)
    : cl(command_line), out(command_line.command(), command_line.json, command_line.quiet),
      trace(command_line.trace, command_line.dry_run, command_line.json || command_line.quiet), service(&trace)
{
}

bool Session::interrupted()
{
    return interrupt_signal != 0;
}

QString Session::interrupt_name()
{
    switch (interrupt_signal) {
    case SIGINT: return QStringLiteral("SIGINT");
    case SIGTERM: return QStringLiteral("SIGTERM");
    default: return {};
    }
}

void Session::watch_interrupts()
{
    std::signal(SIGINT, on_interrupt);
    std::signal(SIGTERM, on_interrupt);
}

bool Session::stopping(const QList<int> &nodes_left)
{
    if (!interrupted() || interrupt_is_end_)
        return false;
    // Only the first call records the stop. Later calls just return true, so a command may ask
    // again without adding second results for the same nodes.
    if (!stopped_) {
        stopped_ = true;
        for (const int node : nodes_left)
            out.add_result(QJsonObject{{"node", node},
                                       {"ok", false},
                                       {"error", QJsonObject{{"kind", "interrupted"}, {"step", QJsonValue()},
                                                             {"register", QJsonValue()}, {"exception", QJsonValue()},
                                                             {"message", QStringLiteral("not done: stopped by %1").arg(interrupt_name())}}}});
        QStringList left;
        for (const int node : nodes_left)
            left << QString::number(node);
        Output::message(QStringLiteral("stopped by %1%2").arg(interrupt_name(),
                                                              left.isEmpty() ? QString() : QStringLiteral("; not done: node ") + left.join(QStringLiteral(", "))));
    }
    return true;
}

// Rethrows the failure to sort it by type, so failure must not be null. A CliError brings its own
// code; whatever matches no clause counts as a controller failure.
int exit_code_of(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const CliError &e) {
        return e.code();
    } catch (const RangeError &) {
        return exit_usage;
    } catch (const FileFormatError &) {
        return exit_usage;
    } catch (const NotConnectedError &) {
        return exit_port;
    } catch (const PortError &) {
        return exit_port;
    } catch (...) {
        return exit_controller;
    }
}

int Session::node() const
{
    // An empty node list is refused here too, which keeps first() below valid.
    if (cl.nodes.size() != 1)
        throw CliError(exit_usage, QStringLiteral("%1 works on one node; give a single --node").arg(cl.command()).toStdString());
    return cl.nodes.first();
}

void Session::open(int baudrate)
{
    if (cl.dry_run) {
        service.connect_link(std::make_shared<DryRunLink>(), QStringLiteral("dry run"));
        // Marks the dry-run link as open as well, so that run() disconnects it like a real one.
        // The timeout and attempt settings further down are not applied to it.
        opened_ = true;
        return;
    }
    if (TcpLink::is_tcp_name(cl.port)) {
        QStringList line_options;
        for (const char *o : {"baud", "parity", "stop-bits", "data-bits"})
            if (cl.is_set(QLatin1String(o)))
                line_options << QStringLiteral("--") + QLatin1String(o);
        if (!line_options.isEmpty())
            out.notice(QStringLiteral("%1: the line settings belong to the device server behind %2; %3 not used")
                           .arg(line_options.join(QStringLiteral(", ")), cl.port,
                                line_options.size() == 1 ? QStringLiteral("is") : QStringLiteral("are")));
    }
    try {
        service.connect_serial(cl.port, baudrate, cl.parity, cl.data_bits, cl.stop_bits);
    } catch (const std::exception &e) {
        // When no holder of the port can be named, the text of the original error is used instead.
        const QString holder = PortHolder::describe(cl.port, QString::fromStdString(e.what()));
        throw CliError(exit_port, QStringLiteral("cannot open %1: %2")
                                      .arg(cl.port, holder.isEmpty() ? QString::fromStdString(e.what()) : holder)
                                      .toStdString());
    }
    // Set before the settings below, so the port is still closed at the end if one of them throws.
    opened_ = true;
    if (cl.timeout_ms)
        service.serial_link()->set_read_timeout(*cl.timeout_ms);
    // A scan counts its probes per id itself; every other command's reads
    // make this many attempts.
    if (cl.attempts && cl.command() != QLatin1String("scan"))
        service.set_read_attempts(*cl.attempts);
}

void Session::skipped_check(const QString &check)
{
    skipped_checks_ << check;
    out.line(QStringLiteral("skipped (dry run, needs a read): %1").arg(check));
    out.set_field(QStringLiteral("skipped_checks"), QJsonArray::fromStringList(skipped_checks_));
}

void Session::fail(int code, const QString &message)
{
    if (!message.isEmpty())
        Output::message(message);
    int current = code_;
    // Raises code_ without a lock. When another thread changes it in between, the exchange fails
    // and reloads current, and the comparison is made again. With code_ at 3, a call with 1
    // changes nothing; with code_ at 1, a call with 3 leaves 3.
    while (code > current && !code_.compare_exchange_weak(current, code)) {
    }
}

void Session::for_each_node(Operation operation, const std::function<void(int node)> &fn)
{
    for (int i = 0; i < cl.nodes.size(); ++i) {
        const int node = cl.nodes[i];
        // The list starts at the node about to be done: interrupted after the first of nodes 1, 2
        // and 3, it holds 2 and 3.
        if (stopping(cl.nodes.mid(i)))
            return;
        std::exception_ptr failure;
        const NodeOutcome outcome = outcome_of(operation, node, [&] {
            try {
                fn(node);
            } catch (...) {
                // outcome_of() turns the exception into an outcome, so the original is kept here
                // for exit_code_of(), which needs its type to choose the code.
                failure = std::current_exception();
                throw;
            }
            // A node that succeeds gets no result from this loop, so fn has to add its own.
            NodeOutcome done;
            done.operation = operation;
            done.node = node;
            return done;
        });
        if (outcome.ok())
            continue;
        // A read writes nothing: its result is the node, "ok": false and the error.
        QJsonObject result = outcome_object(outcome);
        result.remove(QStringLiteral("written"));
        result.remove(QStringLiteral("of"));
        out.add_result(result);
        fail(exit_code_of(failure), QStringLiteral("node %1: %2").arg(node).arg(outcome.first_failure()->message));
    }
}

NodeOutcome Session::outcome_of(Operation operation, int node, const std::function<NodeOutcome()> &fn)
{
    try {
        // Clauses are tried in order, so these three stand ahead of the std::exception one, which
        // would take in any of them derived from it and let the run go on to the next node.
        return fn();
    } catch (const CliError &) {
        throw;
    } catch (const RangeError &) {
        throw;
    } catch (const FileFormatError &) {
        throw;
    } catch (const std::exception &) {
        return OperationRun::failed(operation, node, std::current_exception());
    }
}

bool Session::report(const NodeOutcome &outcome, const QString &success_text, const QJsonObject &fields, int failure_code)
{
    QJsonObject result = outcome_object(outcome);
    // The caller's fields are put in last and replace a key of the same name in the outcome's
    // object.
    for (auto it = fields.begin(); it != fields.end(); ++it)
        result[it.key()] = it.value();
    QString text = outcome.ok() ? success_text : OutcomeText::describe(outcome);
    if (cl.dry_run && outcome.ok()) {
        // Nothing reached a controller: the writes are counted as not sent.
        result[QStringLiteral("written")] = 0;
        // With 3 acknowledged writes the result says "written": 0 and "not_sent": 3. A dry run
        // that failed keeps the counts of its outcome.
        result[QStringLiteral("not_sent")] = outcome.acknowledged;
        text = QStringLiteral("node %1: dry run, nothing sent").arg(outcome.node);
    }
    out.add_result(result);
    // With --quiet a failure is still told, as an error.
    if (!outcome.ok() && out.quiet())
        Output::message(text);
    else if (!text.isEmpty())
        out.line(text);
    // The message is empty because the text was already given above; only the code is raised.
    // exit_done as failure_code stands for none given.
    if (!outcome.ok())
        fail(failure_code != exit_done ? failure_code : outcome_exit_code(outcome), {});
    return outcome.ok();
}

void Session::add_failed_results(std::exception_ptr failure)
{
    // A listener's results are the transactions it heard, not nodes asked.
    if (CommandLine::listens_only(cl.command()))
        return;
    // Nodes already reported keep their result: if the command fails after node 1 of 1, 2 and 3,
    // only 2 and 3 get this failure.
    for (const int node : cl.nodes)
        if (!out.has_result(node))
            out.add_result(failed_result(node, failure));
}

int Session::run(const Command &command)
{
    watch_interrupts();
    auto *loop = new TaskLoop(); // lives, with its worker, until the process ends
    start_event_loop(loop, true);
    std::exception_ptr failure;
    loop->submit(
        [this, &command]() -> QCoro::Task<> {
            // The port is closed here, on the thread that owns it, however the command ends.
            struct Closer {
                Session &s;
                ~Closer()
                {
                    // An exception leaving a destructor would terminate the process, so a failed
                    // disconnect is dropped and the command's own outcome stands.
                    try {
                        if (s.opened_)
                            s.service.disconnect_serial();
                    } catch (...) {
                    }
                }
            } closer{*this};
            co_await command(*this);
        },
        [&failure](std::exception_ptr outcome) {
            failure = outcome;
            // Queued, so quit() runs inside the application's event loop. If the command ends
            // before exec() is reached, the request waits for the loop instead of being lost.
            // failure is stored first, as it is read once exec() returns.
            QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
        });
    QCoreApplication::exec();
    if (failure)
        add_failed_results(failure);
    if (stopped_)
        out.set_field(QStringLiteral("interrupted"), true);
    if (cl.dry_run) {
        out.set_field(QStringLiteral("dry_run"), true);
        out.set_field(QStringLiteral("frames"), QJsonArray::fromStringList(trace.requests()));
        out.set_field(QStringLiteral("decoded_frames"), QJsonArray::fromStringList(trace.decoded_requests()));
    }
    out.finish();
    if (failure) {
        QString message = QString::fromStdString(exception_message(failure));
        // The driver checks a whole operation's input before its first frame.
        try {
            std::rethrow_exception(failure);
        } catch (const RangeError &) {
            message += QStringLiteral(" (nothing sent)");
        } catch (...) {
        }
        fail(exit_code_of(failure), message);
    }
    // The signal takes precedence over code_: SIGINT (2) gives 130, SIGTERM (15) gives 143.
    // stopped_ is set only by stopping(), so a command that finished without seeing the signal
    // there returns its own code.
    if (stopped_)
        return 128 + interrupt_signal;
    return code_;
}
