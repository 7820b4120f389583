#include "session.h"

#include "outcome_json.h"

#include "core/errors.h"
#include "services/operations/operation_run.h"
#include "services/operations/outcome_text.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <csignal>

namespace {
std::atomic<bool> interrupt_flag{false};

extern "C" void on_interrupt(int)
{
    interrupt_flag = true;
}
} // namespace

Session::Session(const CommandLine &command_line)
    : cl(command_line), out(command_line.json), trace(command_line.trace), service(&trace)
{
}

bool Session::interrupted()
{
    return interrupt_flag;
}

void Session::watch_interrupts()
{
    std::signal(SIGINT, on_interrupt);
    std::signal(SIGTERM, on_interrupt);
}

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
    if (cl.nodes.size() != 1)
        throw CliError(exit_usage, QStringLiteral("%1 works on one node; give a single --node").arg(cl.command()).toStdString());
    return cl.nodes.first();
}

void Session::connect(int baudrate)
{
    try {
        service.connect_serial(cl.port, baudrate, cl.parity, cl.data_bits, cl.stop_bits);
    } catch (const std::exception &e) {
        throw CliError(exit_port, QStringLiteral("cannot open %1: %2").arg(cl.port, QString::fromStdString(e.what())).toStdString());
    }
    if (cl.timeout_ms)
        service.serial_link()->set_read_timeout(*cl.timeout_ms);
    // A scan counts its probes per id itself; every other command's reads
    // make this many attempts.
    if (cl.attempts && cl.command() != QLatin1String("scan"))
        service.set_read_attempts(*cl.attempts);
}

void Session::fail(int code, const QString &message)
{
    if (!message.isEmpty())
        Output::message(message);
    int current = code_;
    while (code > current && !code_.compare_exchange_weak(current, code)) {
    }
}

void Session::for_each_node(Operation operation, const std::function<void(int node)> &fn)
{
    for (const int node : cl.nodes) {
        std::exception_ptr failure;
        const NodeOutcome outcome = outcome_of(operation, node, [&] {
            try {
                fn(node);
            } catch (...) {
                failure = std::current_exception();
                throw;
            }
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
        fail(exit_code_of(failure), QStringLiteral("node %1: %2").arg(node).arg(outcome.failure->message));
    }
}

NodeOutcome Session::outcome_of(Operation operation, int node, const std::function<NodeOutcome()> &fn)
{
    try {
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

bool Session::report(const NodeOutcome &outcome, const QString &success_text, const QJsonObject &fields)
{
    QJsonObject result = outcome_object(outcome);
    for (auto it = fields.begin(); it != fields.end(); ++it)
        result[it.key()] = it.value();
    out.add_result(result);
    const QString text = outcome.ok() ? success_text : OutcomeText::describe(outcome);
    if (!text.isEmpty())
        out.line(text);
    if (!outcome.ok())
        fail(outcome_exit_code(outcome), {});
    return outcome.ok();
}

int Session::run(const Command &command)
{
    watch_interrupts();
    auto *loop = new TaskLoop(); // lives, with its worker, until the process ends
    start_event_loop(loop, true);
    std::exception_ptr failure;
    loop->submit(
        [this, &command]() -> QCoro::Task<> {
            // The bus monitor listens and opens its port itself: no master link.
            if (!CommandLine::listens_only(cl.command()))
                connect(cl.baud);
            // The port is closed here, on the thread that owns it, however the command ends.
            struct Closer {
                RequestService &service;
                ~Closer()
                {
                    try {
                        service.disconnect_serial();
                    } catch (...) {
                    }
                }
            } closer{service};
            co_await command(*this);
        },
        [&failure](std::exception_ptr outcome) {
            failure = outcome;
            QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
        });
    QCoreApplication::exec();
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
    return code_;
}
