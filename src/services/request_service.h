#pragma once
// The one object the main window hands to every view: it owns the serial link
// and, after each successful connect, a new device driver bound to the opened
// port, and offers every controller operation under the driver's own name.
#include "core/guarded.h"
#include "services/serial_connect_service.h"
#include "services/trace_sink.h"
#include "services/operations/node_outcome.h"
#include "services/xqt518nw.h"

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

    // The link counters of every driver this service made: they survive a
    // reconnect (each new driver counts into the same object).
    LinkStats &link_stats() { return link_stats_; }
    // Attempts of a read without a reply, for this and every later connection.
    void set_read_attempts(int attempts);

    // Raw register access, forwarded to the driver's transactions.
    std::optional<QByteArray> read_data(int device_id, Xqt518Nw_Address address, int count);
    XQT518NW::RegisterRead read_registers(int device_id, Xqt518Nw_Address address, int count);
    QByteArray write_data(int device_id, Xqt518Nw_Address address, std::int64_t data);

    // Controller operations: forwarded unchanged to the driver. Before the first
    // successful connect they fail with NotConnectedError.
    bool device_usable(int device_id);
    void edit_device_id(int old_device_id, int new_device_id);
    void edit_baudrate(int device_id, std::int64_t baudrate);
    QStringList read_device_info(int device_id);
    QString read_device_name(int device_id);
    std::pair<std::uint16_t, std::uint16_t> read_device_status(int device_id);
    DeviceType read_device_type(int device_id);
    std::tuple<MotorParam, NormalModeParam, PP_PVModeParam> read_all_param(int device_id, DeviceType device_type);
    void clear_motor_status(int device_id);
    void clear_control_status(int device_id);
    void write_all_param(int device_id, DeviceType device_type, const MotorParam &param);
    std::int64_t read_motor_position(int device_id);
    void set_motor_enable(int device_id, bool enable);
    void set_solenoid_value(int device_id, std::int64_t value);
    void save_param_power_down(int device_id, bool reply_expected = true);
    void stop_stepping(int device_id);
    void save_position_param_and_start_stepping(int device_id, const NormalModeParam &param);
    void save_velocity_param_and_start_stepping(int device_id, const NormalModeParam &param);
    void update_velo_target_speed(int device_id, std::int64_t speed);
    void save_pp_param_and_start_stepping(int device_id, const PP_PVModeParam &param);
    void save_pv_param_and_start_stepping(int device_id, const PP_PVModeParam &param);
    void update_pv_target_speed(int device_id, std::int64_t speed);
    std::uint16_t read_port_status(int device_id);
    void update_port_status(int device_id, std::int64_t port_status);
    std::pair<std::uint16_t, std::uint32_t> read_port_config(int device_id);
    void save_port_config(int device_id, std::int64_t port_direction, std::int64_t port_config);
    int get_offline_cmd_num(int device_id);
    OfflineCmd get_offline_cmd(int device_id, std::int64_t pointer);
    void run_current_command(int device_id, std::int64_t pointer);
    void write_offline_cmd_num(int device_id, std::int64_t num);
    void write_offline_cmd_to_buffer(int device_id, const OfflineCmd &offline_cmd);
    void write_offline_cmd_to_flash(int device_id);
    void offline_auto_run(int device_id, std::int64_t auto_run);
    void offline_auto_run_and_save(int device_id, std::int64_t auto_run);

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
    std::atomic<int> read_attempts_{3};
    Guarded<Connection> connection_;
    std::atomic<LinkState> link_state_{LinkState::Closed};
    Listener listener_;
};
