#include "session.h"

#include "core/errors.h"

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
    : cl(command_line), out(command_line.json), watch(command_line.trace), service(&watch)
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

XQT518NW &Session::raw()
{
    const std::shared_ptr<SerialLink> link = service.serial_link();
    if (!raw_ || raw_link_ != link) {
        raw_link_ = link;
        raw_ = std::make_unique<XQT518NW>(link.get(), &watch);
        if (cl.attempts && cl.command() != QLatin1String("scan"))
            raw_->set_read_attempts(*cl.attempts);
    }
    return *raw_;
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

bool Session::check_writes()
{
    const QStringList failures = watch.take_write_failures();
    for (const QString &f : failures)
        fail(exit_controller, f);
    return failures.isEmpty();
}

void Session::for_each_node(const std::function<void(int node)> &fn)
{
    for (const int node : cl.nodes) {
        try {
            fn(node);
        } catch (const CliError &) {
            throw;
        } catch (const RangeError &) {
            throw;
        } catch (const FileFormatError &) {
            throw;
        } catch (const std::exception &e) {
            fail(exit_code_of(std::current_exception()), QStringLiteral("node %1: %2").arg(node).arg(QString::fromStdString(e.what())));
        }
        check_writes();
    }
}

int Session::run(const Command &command)
{
    watch_interrupts();
    auto *loop = new TaskLoop(); // lives, with its worker, until the process ends
    start_event_loop(loop, true);
    std::exception_ptr failure;
    loop->submit(
        [this, &command]() -> QCoro::Task<> {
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
            check_writes();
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
