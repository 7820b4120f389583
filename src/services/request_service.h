#pragma once
// The one object the main window hands to every view: it owns the serial link
// and, after each successful connect, a new device driver bound to the opened
// port. The controller operations (services/operations) reach the driver
// through it and tell their outcomes through report().
#include "core/guarded.h"
#include "services/serial_connect_service.h"
#include "modbus/trace_sink.h"
#include "services/operations/node_outcome.h"
#include "services/urgent_lane.h"
#include "device/xqt518nw.h"

#include <QCoreApplication>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>

class RequestService {
    Q_DECLARE_TR_FUNCTIONS(RequestService)
public:
    explicit RequestService(TraceSink *main_window);

    QStringList list_serial_ports();
    void connect_serial(const QString &port, int baudrate, const QString &parity, int bytesize, double stopbits);
    void disconnect_serial();
    // Uses a link opened elsewhere (a line that sends nowhere for a dry run)
    // as the connection, under the given name.
    void connect_link(std::shared_ptr<SerialLink> link, const QString &name);

    // The common failure callback of tasks: a failure goes to app.log with its
    // stack trace on standard error, and one line "错误: <message>" to the log
    // view. A port that failed under the task (see report_if_port_lost) is told
    // to the listener instead, once. Never throws.
    void handle_async_exception(std::exception_ptr outcome);

    // Whether this failure means that the serial port of the live connection
    // is gone (an unplugged adapter, a vanished pseudo-terminal: the port
    // failed and closed itself). The first such failure of a connection is
    // recorded in app.log and told to the listener's port_lost; the failures
    // that follow on the dead port are told to port_still_lost only. Returns
    // false for any other failure, which the caller handles. Never throws.
    bool report_if_port_lost(std::exception_ptr outcome);

    // Who hears of failures, of lost ports and of operations that succeed
    // without a visible change (a write of all parameters, a save at power-down,
    // a saved port configuration, a program written to EEPROM). Each may be
    // empty. Called on the thread of the task; set before the first task.
    struct Listener {
        std::function<void(const QString &message)> failed;
        std::function<void(const QString &message)> succeeded;
        std::function<void(const QString &port, const QString &reason)> port_lost;
        std::function<void(const QString &port)> port_still_lost;
    };
    void set_listener(Listener listener) { listener_ = std::move(listener); }

    // Tells the user what an operation did to a node. A failure (not a port
    // already reported lost) is recorded in app.log, shown as one line in the
    // log view and told to the listener's failed; a success shows the
    // success text, when there is one, through the listener's succeeded.
    // Returns outcome.ok().
    bool report(const NodeOutcome &outcome, const QString &success_text = {});

    // The driver of the current connection, kept alive for the caller's
    // exchange even when a connect replaces it meanwhile. Throws
    // NotConnectedError before the first successful connect. The operations
    // (services/operations) are the callers; views and the command line use
    // the operations.
    std::shared_ptr<XQT518NW> driver() const;

    // A stop of a node, as the user asked for it: the call (which sends the
    // stop through the operations) runs on the I/O worker ahead of every
    // queued task, and inside a running one between two of its exchanges.
    // A failure that escapes the call goes to handle_async_exception. Any
    // thread; the starts of the node asked for before it are fenced off
    // (see UrgentLane).
    void request_stop(int node, std::function<void()> call);
    // Stops of the node asked for so far: a start takes this when the user
    // asks for it and hands it to its operation. Any thread.
    std::uint32_t stops_asked(int node) const { return urgent_->stops_of(node); }
    const UrgentLane &urgent_lane() const { return *urgent_; }
    // The thread that runs stops when no exchange is under way (the I/O
    // worker); set once by the owner of the task loop.
    void set_worker(QThread *worker) { urgent_->attach(worker); }

    // The link counters of every driver this service made: they survive a
    // reconnect (each new driver counts into the same object).
    LinkStats &link_stats() { return link_stats_; }
    // Attempts of a read without a reply, for this and every later connection.
    void set_read_attempts(int attempts);

    // The port of the driver in use (absent before the first connect). Safe
    // from any thread: the station scan reads it on the GUI thread while a
    // connect task may be replacing it.
    std::shared_ptr<SerialLink> serial_link() const;

    // Used by the connect and disconnect tasks on the I/O worker only; other
    // threads reach the port through serial_link().
    SerialConnectService serial_connect_service;

private:

    // A connect publishes its port and driver together: a reader on another
    // thread sees both of one connection, never the new port with the old driver.
    struct Connection {
        std::shared_ptr<SerialLink> port;
        std::shared_ptr<XQT518NW> driver; // keeps its port alive while it lives
        QString name; // the port's name as the user chose it
    };
    // Closed: no connection or closed on purpose (also while a connect tries);
    // Live: opened and in use; Lost: the port failed under a task.
    enum class LinkState { Closed, Live, Lost };

    void tell_success(const QString &message) const;

    TraceSink *main_window_;
    LinkStats link_stats_;
    // Deleted with the service; it lives on the worker, which is idle or gone by then.
    std::unique_ptr<UrgentLane> urgent_ = std::make_unique<UrgentLane>();
    std::atomic<int> read_attempts_{3};
    Guarded<Connection> connection_;
    std::atomic<LinkState> link_state_{LinkState::Closed};
    Listener listener_;
};
