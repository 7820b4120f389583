#pragma once
// The device driver of the XQT518NW controller: every controller operation
// as a fixed sequence of Modbus transactions, made by its client (read
// holding registers, write single register, write multiple registers). The
// driver checks an operation's whole input before its first frame and names
// registers through the map; the client carries the frames.
//
// The driver keeps no state but its client. It takes no lock: every
// transaction runs on the thread that owns the port (the I/O worker); a call
// made from another thread (the station scan on the GUI thread) is carried
// out there, between two tasks, and waited for.
#include "core/errors.h"
#include "device/controller_flags.h"
#include "device/motor_param.h"
#include "device/offline_config.h"
#include "device/xqt518nw_address.h"
#include "modbus/exchange.h"
#include "modbus/exchange_gate.h"
#include "modbus/link_stats.h"
#include "modbus/modbus_client.h"
#include "modbus/serial_link.h"
#include "modbus/trace_sink.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QTime>

#include <chrono>
#include <cstdint>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

class XQT518NW {
    Q_DECLARE_TR_FUNCTIONS(XQT518NW)
public:
    XQT518NW(SerialLink *serial, TraceSink *main_window);

    // --- transactions ---
    // The data bytes of a valid reply, or no value.
    std::optional<QByteArray> read_data(int device_id, Xqt518Nw_Address address, int count);
    // The same read, telling an exception reply (the node has no such
    // register) from silence or a garbled reply.
    struct RegisterRead {
        std::optional<QByteArray> data;
        std::optional<std::uint8_t> exception; // the exception code, when that was the reply
        // The whole exchange: without data, its status says what came back
        // instead (NoReply covers silence and a short reply).
        Exchange exchange;
        // Without data: bytes did come back (a damaged or cut reply, two
        // nodes answering at once), as against plain silence.
        bool garbled = false;
    };
    // attempts: this read's attempts when given (a register known to be
    // silent is tried once), else the driver's.
    RegisterRead read_registers(int device_id, Xqt518Nw_Address address, int count,
                                std::optional<int> attempts = std::nullopt);
    // The reply bytes as received (0 to 8), unchecked. data must be 0..65535.
    QByteArray write_data(int device_id, Xqt518Nw_Address address, std::int64_t data);
    QByteArray write_data_many(int device_id, Xqt518Nw_Address address, int count, const QByteArray &data);
    static std::uint16_t modbus_crc(const QByteArray &bytes);
    // The trace line for a frame at a given time of day (exposed for tests).
    static QString trace_line(const QTime &time, const QString &prefix, const QByteArray &data);
    // The local time of day of a clock reading, milliseconds truncated (never rounded).
    static QTime time_of_day(std::chrono::system_clock::time_point when);

    // --- identity, status, basic motor operations ---
    bool device_usable(int device_id);
    void edit_device_id(int old_device_id, int new_device_id);
    void edit_baudrate(int device_id, std::int64_t baudrate);
    QStringList read_device_info(int device_id); // name, hardware version, software version
    QString read_device_name(int device_id);
    std::pair<std::uint16_t, std::uint16_t> read_device_status(int device_id); // error, controller
    DeviceType read_device_type(int device_id);
    void clear_motor_status(int device_id);
    void clear_control_status(int device_id);
    std::int64_t read_motor_position(int device_id);
    void set_motor_enable(int device_id, bool enable);
    void set_solenoid_value(int device_id, std::int64_t value);
    // reply_expected false: the node is known to have left this id (a save
    // right after an id change), so silence gets a neutral line, not a warning.
    void save_param_power_down(int device_id, bool reply_expected = true);
    void stop_stepping(int device_id);

    // --- motion modes ---
    void save_position_param_and_start_stepping(int device_id, const NormalModeParam &param);
    void save_velocity_param_and_start_stepping(int device_id, const NormalModeParam &param);
    void update_velo_target_speed(int device_id, std::int64_t speed);
    void save_pp_param_and_start_stepping(int device_id, const PP_PVModeParam &param);
    void save_pv_param_and_start_stepping(int device_id, const PP_PVModeParam &param);
    void update_pv_target_speed(int device_id, std::int64_t speed);

    // --- whole-parameter transfer ---
    std::tuple<MotorParam, NormalModeParam, PP_PVModeParam> read_all_param(int device_id, DeviceType device_type);
    // Every field of the record; the position counter only when it holds a value.
    void write_all_param(int device_id, DeviceType device_type, const MotorParam &param);
    // Only the fields that hold a value, in the same order (a parameter set
    // from a file: what it does not name is not touched).
    void write_param_set(int device_id, DeviceType device_type, const MotorParam &param);

    // --- ports ---
    std::uint16_t read_port_status(int device_id);
    void update_port_status(int device_id, std::int64_t port_status);
    std::pair<std::uint16_t, std::uint32_t> read_port_config(int device_id); // direction, configuration
    void save_port_config(int device_id, std::int64_t port_direction, std::int64_t port_config);

    // --- offline program ---
    int get_offline_cmd_num(int device_id);
    OfflineCmd get_offline_cmd(int device_id, std::int64_t pointer);
    void run_current_command(int device_id, std::int64_t pointer);
    void write_offline_cmd_num(int device_id, std::int64_t num);
    void write_offline_cmd_to_buffer(int device_id, const OfflineCmd &offline_cmd);
    void write_offline_cmd_to_flash(int device_id);
    void offline_auto_run(int device_id, std::int64_t auto_run);
    void offline_auto_run_and_save(int device_id, std::int64_t auto_run);

    // One register of the whole-parameter write, as the record holds it;
    // its field name and encoding are the register table's.
    struct ParamStep {
        Xqt518Nw_Address address;
        std::optional<std::int64_t> value;
    };

    SerialLink *serial() const { return client_.link(); }
    ModbusClient &client() { return client_; }
    // Where every exchange is counted; none by default. The counters outlive
    // the driver (a reconnect makes a new driver, the counts go on).
    void set_link_stats(LinkStats *stats) { client_.set_link_stats(stats); }
    // The lane whose calls (a stop) run before each exchange, on the port's
    // thread; none by default.
    void set_urgent_lane(ExchangeGate *lane) { client_.set_gate(lane); }
    // Attempts of a read that gets no reply (3 unless set; the node probe
    // always makes one). Only callers that are told so by the user change it.
    void set_read_attempts(int attempts) { client_.set_read_attempts(attempts); }
    // When on, a read whose first wait got no byte at all gives up at once
    // (see ModbusClient).
    void set_single_wait(bool on) { client_.set_single_wait(on); }

private:
    void write_param_steps(int device_id, std::vector<ParamStep> steps, std::optional<std::int64_t> open_loop);
    // A write's exchange made; a reply that is not a proper echo gets a
    // warning line in the log view.
    QByteArray written(const Exchange &exchange, bool reply_expected);

    QByteArray write_single(int device_id, Xqt518Nw_Address address, std::int64_t data, bool reply_expected);
    void write_u32(int device_id, Xqt518Nw_Address address, std::uint32_t data);
    // A register's value, or the failure of the operation that needs it.
    std::uint16_t read_u16(int device_id, Xqt518Nw_Address address);
    std::uint32_t read_u32(int device_id, Xqt518Nw_Address address);
    std::int32_t read_i32(int device_id, Xqt518Nw_Address address);

    ModbusClient client_;
    TraceSink *main_window_;
};
