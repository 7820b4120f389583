#include "services/request_service.h"

#include "core/app_log.h"
#include "core/async_exception.h"
#include "core/errors.h"
#include "services/operations/outcome_text.h"
#include "services/tcp_link.h"

RequestService::RequestService(TraceSink *main_window) : main_window_(main_window) {}

QStringList RequestService::list_serial_ports()
{
    return serial_connect_service.list_serial_ports();
}

void RequestService::connect_serial(const QString &port, int baudrate, const QString &parity, int bytesize,
                                    double stopbits)
{
    // Until the new port is open, a failure of the old one is no loss to report.
    link_state_ = LinkState::Closed;
    serial_connect_service.connect_serial(port, baudrate, parity, bytesize, stopbits);
    // Only a successful open reaches here: the new driver replaces the old one,
    // and the old port closes once nothing holds it any more (an exchange
    // still running on the old pair keeps it until that exchange ends).
    std::shared_ptr<SerialLink> link = serial_connect_service.ser;
    std::shared_ptr<XQT518NW> driver(new XQT518NW(link.get(), main_window_),
                                     [link](XQT518NW *old_driver) { delete old_driver; });
    driver->set_link_stats(&link_stats_);
    driver->set_read_attempts(read_attempts_);
    connection_ = Connection{std::move(link), std::move(driver), port};
    link_state_ = LinkState::Live;
}

void RequestService::set_read_attempts(int attempts)
{
    read_attempts_ = attempts;
    if (const auto driver = connection_.get().driver)
        driver->set_read_attempts(attempts);
}

std::shared_ptr<SerialLink> RequestService::serial_link() const
{
    return connection_.get().port;
}

void RequestService::disconnect_serial()
{
    link_state_ = LinkState::Closed;
    serial_connect_service.disconnect_serial();
}

void RequestService::handle_async_exception(std::exception_ptr outcome)
{
    if (!outcome || report_if_port_lost(outcome))
        return;
    const QString message = ::handle_async_exception(outcome);
    if (message.isEmpty())
        return;
    if (main_window_)
        main_window_->log_message(tr("错误: ") + message);
    if (listener_.failed)
        listener_.failed(message);
}

bool RequestService::report_if_port_lost(std::exception_ptr outcome)
{
    try {
        try {
            std::rethrow_exception(outcome);
        } catch (const PortError &) {
        } catch (...) {
            return false;
        }
        const Connection connection = connection_.get();
        // A remote bus says itself that its connection is gone.
        if (!connection.port || TcpLink::is_tcp_name(connection.name))
            return false;
        if (link_state_ == LinkState::Lost) {
            if (listener_.port_still_lost)
                listener_.port_still_lost(connection.name);
            return true;
        }
        // A port that failed closes itself; one still open had a passing fault.
        if (connection.port->is_open())
            return false;
        LinkState live = LinkState::Live;
        if (!link_state_.compare_exchange_strong(live, LinkState::Lost)) {
            if (live != LinkState::Lost)
                return false;
            if (listener_.port_still_lost)
                listener_.port_still_lost(connection.name);
            return true;
        }
        const QString reason = QString::fromStdString(exception_message(outcome));
        AppLog::error(QStringLiteral("Serial port lost: %1 (%2)").arg(connection.name, reason));
        if (listener_.port_lost)
            listener_.port_lost(connection.name, reason);
        return true;
    } catch (...) {
        return false;
    }
}

void RequestService::tell_success(const QString &message) const
{
    if (listener_.succeeded)
        listener_.succeeded(message);
}

bool RequestService::report(const NodeOutcome &outcome, const QString &success_text)
{
    if (outcome.ok()) {
        if (!success_text.isEmpty())
            tell_success(success_text);
        return true;
    }
    // A lost serial port was told once, by the operation, as the lost state.
    if (outcome.failure->kind == FailureKind::LinkLost && link_state_ == LinkState::Lost)
        return false;
    const QString message = OutcomeText::describe(outcome);
    AppLog::error((outcome.failure->kind == FailureKind::Refused ? QStringLiteral("Input refused: ")
                                                                  : QStringLiteral("Operation failed: ")) +
                  message);
    if (main_window_)
        main_window_->log_message(tr("错误: ") + message);
    if (listener_.failed)
        listener_.failed(message);
    return false;
}

std::shared_ptr<XQT518NW> RequestService::driver() const
{
    std::shared_ptr<XQT518NW> current = connection_.get().driver;
    if (!current)
        throw NotConnectedError(tr("串口未连接").toStdString());
    return current;
}

std::optional<QByteArray> RequestService::read_data(int device_id, Xqt518Nw_Address address, int count)
{
    return driver()->read_data(device_id, address, count);
}

XQT518NW::RegisterRead RequestService::read_registers(int device_id, Xqt518Nw_Address address, int count)
{
    return driver()->read_registers(device_id, address, count);
}

QByteArray RequestService::write_data(int device_id, Xqt518Nw_Address address, std::int64_t data)
{
    return driver()->write_data(device_id, address, data);
}

bool RequestService::device_usable(int device_id)
{
    return driver()->device_usable(device_id);
}

void RequestService::edit_device_id(int old_device_id, int new_device_id)
{
    driver()->edit_device_id(old_device_id, new_device_id);
}

void RequestService::edit_baudrate(int device_id, std::int64_t baudrate)
{
    driver()->edit_baudrate(device_id, baudrate);
}

QStringList RequestService::read_device_info(int device_id)
{
    return driver()->read_device_info(device_id);
}

QString RequestService::read_device_name(int device_id)
{
    return driver()->read_device_name(device_id);
}

std::pair<std::uint16_t, std::uint16_t> RequestService::read_device_status(int device_id)
{
    return driver()->read_device_status(device_id);
}

DeviceType RequestService::read_device_type(int device_id)
{
    return driver()->read_device_type(device_id);
}

std::tuple<MotorParam, NormalModeParam, PP_PVModeParam> RequestService::read_all_param(int device_id, DeviceType device_type)
{
    return driver()->read_all_param(device_id, device_type);
}

void RequestService::clear_motor_status(int device_id)
{
    driver()->clear_motor_status(device_id);
}

void RequestService::clear_control_status(int device_id)
{
    driver()->clear_control_status(device_id);
}

void RequestService::write_all_param(int device_id, DeviceType device_type, const MotorParam &param)
{
    driver()->write_all_param(device_id, device_type, param);
    tell_success(tr("站点 %1 的全部参数已写入").arg(device_id));
}

std::int64_t RequestService::read_motor_position(int device_id)
{
    return driver()->read_motor_position(device_id);
}

void RequestService::set_motor_enable(int device_id, bool enable)
{
    driver()->set_motor_enable(device_id, enable);
}

void RequestService::set_solenoid_value(int device_id, std::int64_t value)
{
    driver()->set_solenoid_value(device_id, value);
}

void RequestService::save_param_power_down(int device_id, bool reply_expected)
{
    driver()->save_param_power_down(device_id, reply_expected);
    // Without a reply (a node that just took a new id) nothing is known to have happened.
    if (reply_expected)
        tell_success(tr("站点 %1 的参数已保存 (掉电保持)").arg(device_id));
}

void RequestService::stop_stepping(int device_id)
{
    driver()->stop_stepping(device_id);
}

void RequestService::save_position_param_and_start_stepping(int device_id, const NormalModeParam &param)
{
    driver()->save_position_param_and_start_stepping(device_id, param);
}

void RequestService::save_velocity_param_and_start_stepping(int device_id, const NormalModeParam &param)
{
    driver()->save_velocity_param_and_start_stepping(device_id, param);
}

void RequestService::update_velo_target_speed(int device_id, std::int64_t speed)
{
    driver()->update_velo_target_speed(device_id, speed);
}

void RequestService::save_pp_param_and_start_stepping(int device_id, const PP_PVModeParam &param)
{
    driver()->save_pp_param_and_start_stepping(device_id, param);
}

void RequestService::save_pv_param_and_start_stepping(int device_id, const PP_PVModeParam &param)
{
    driver()->save_pv_param_and_start_stepping(device_id, param);
}

void RequestService::update_pv_target_speed(int device_id, std::int64_t speed)
{
    driver()->update_pv_target_speed(device_id, speed);
}

std::uint16_t RequestService::read_port_status(int device_id)
{
    return driver()->read_port_status(device_id);
}

void RequestService::update_port_status(int device_id, std::int64_t port_status)
{
    driver()->update_port_status(device_id, port_status);
}

std::pair<std::uint16_t, std::uint32_t> RequestService::read_port_config(int device_id)
{
    return driver()->read_port_config(device_id);
}

void RequestService::save_port_config(int device_id, std::int64_t port_direction, std::int64_t port_config)
{
    driver()->save_port_config(device_id, port_direction, port_config);
    tell_success(tr("站点 %1 的端口配置已保存").arg(device_id));
}

int RequestService::get_offline_cmd_num(int device_id)
{
    return driver()->get_offline_cmd_num(device_id);
}

OfflineCmd RequestService::get_offline_cmd(int device_id, std::int64_t pointer)
{
    return driver()->get_offline_cmd(device_id, pointer);
}

void RequestService::run_current_command(int device_id, std::int64_t pointer)
{
    driver()->run_current_command(device_id, pointer);
}

void RequestService::write_offline_cmd_num(int device_id, std::int64_t num)
{
    driver()->write_offline_cmd_num(device_id, num);
}

void RequestService::write_offline_cmd_to_buffer(int device_id, const OfflineCmd &offline_cmd)
{
    driver()->write_offline_cmd_to_buffer(device_id, offline_cmd);
}

void RequestService::write_offline_cmd_to_flash(int device_id)
{
    driver()->write_offline_cmd_to_flash(device_id);
    tell_success(tr("离线程序已写入站点 %1 的 EEPROM").arg(device_id));
}

void RequestService::offline_auto_run(int device_id, std::int64_t auto_run)
{
    driver()->offline_auto_run(device_id, auto_run);
}

void RequestService::offline_auto_run_and_save(int device_id, std::int64_t auto_run)
{
    driver()->offline_auto_run_and_save(device_id, auto_run);
}
