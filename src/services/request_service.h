#pragma once
// The connection: the one object the main window hands to every view. It
// owns the serial link and, after each successful connect, a new device
// driver bound to the opened port, and knows whether the link was lost. The
// controller operations (services/operations) reach the driver through it;
// what they did is presented by the views and the command line.
#include "core/guarded.h"
#include "services/serial_connect_service.h"
#include "modbus/trace_sink.h"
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

    // The common failure callback of tasks: a failure goes to app.log with
    // its stack trace on standard error. A port that failed under the task
    // (see report_if_port_lost) is told to the listener instead, once.
    // Returns the failure's message for the user, empty when there is
    // nothing more to tell (no failure, or the lost port). Never throws.
    QString handle_async_exception(std::exception_ptr outcome);

    // Whether this failure means that the serial port of the live connection
    // is gone (an unplugged adapter, a vanished pseudo-terminal: the port
    // failed and closed itself). The first such failure of a connection sets
    // the lost state: it is recorded in app.log and told to the listener's
    // port_lost; the failures that follow on the dead port are told to
    // port_still_lost only. Returns false for any other failure, which the
    // caller handles. Never throws.
    bool report_if_port_lost(std::exception_ptr outcome);
    // The same for an operation's failure, whose outcome tells the rest: the
    // first failure on the dead port sets the lost state (recorded and told
    // once, as above); the ones that follow are not told again. True when
    // the failure is the lost port.
    bool note_link_failure(std::exception_ptr outcome);
    // The connection's port failed under an exchange and has not been
    // connected again since. Any thread.
    bool link_lost() const { return link_state_ == LinkState::Lost; }

    // Who hears of the connection's port being lost. Each may be empty.
    // Called on the thread of the task; set before the first task.
    struct Listener {
        std::function<void(const QString &port, const QString &reason)> port_lost;
        std::function<void(const QString &port)> port_still_lost;
    };
    void set_listener(Listener listener) { listener_ = std::move(listener); }
    // Where a failure that escapes a stop's call goes (by default to
    // handle_async_exception). Set before the first stop.
    void set_stop_failure_handler(std::function<void(std::exception_ptr)> handler);

    // The driver of the current connection, kept alive for the caller's
    // exchange even when a connect replaces it meanwhile. Throws
    // NotConnectedError before the first successful connect. The operations
    // (services/operations) are the callers; views and the command line use
    // the operations.
    std::shared_ptr<XQT518NW> driver() const;

    // A stop of a node, as the user asked for it: the call (which sends the
    // stop through the operations) runs on the I/O worker ahead of every
    // queued task, and inside a running one between two of its exchanges.
    // A failure that escapes the call goes to the stop failure handler. Any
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
    // What a failure is to the connection: another failure, the port lost
    // just now (the state set and told), or the port already lost.
    enum class LinkFailure { Other, LostNow, StillLost };
    LinkFailure link_failure(std::exception_ptr outcome);

    TraceSink *main_window_;
    LinkStats link_stats_;
    // Deleted with the service; it lives on the worker, which is idle or gone by then.
    std::unique_ptr<UrgentLane> urgent_ = std::make_unique<UrgentLane>();
    std::atomic<int> read_attempts_{3};
    Guarded<Connection> connection_;
    std::atomic<LinkState> link_state_{LinkState::Closed};
    Listener listener_;
};
