/*
 * Computes the check value of Modbus RTU frames and ties a driver object to a serial link and a
 * trace sink. The checksum is a pure function of the bytes given: it uses neither the link nor the
 * sink and keeps nothing between calls. The device operations throw AppError with their own name
 * in the message before they use the link or their arguments, so a caller gets an exception and no
 * result value.
 */
#include "services/xqt518nw.h"

#include "core/errors.h"

#include <QTime>

// Stores the two pointers and nothing more: no frame goes out and neither pointer is tested, so
// building a driver says nothing about whether a controller answers.
XQT518NW::XQT518NW(SerialLink *serial, TraceSink *main_window) : serial_(serial), main_window_(main_window) {}


std::optional<QByteArray> XQT518NW::read_data(int device_id, Xqt518Nw_Address address, int count)
{
    throw AppError("not implemented: read_data");
}

QByteArray XQT518NW::write_data(int device_id, Xqt518Nw_Address address, std::int64_t data)
{
    throw AppError("not implemented: write_data");
}

QByteArray XQT518NW::write_data_many(int device_id, Xqt518Nw_Address address, int count, const QByteArray &data)
{
    throw AppError("not implemented: write_data_many");
}

// Works bit by bit without a table, in the reflected form of CRC-16, where the lowest bit is
// handled first. On the line Modbus RTU sends the low byte of the result before the high byte, so
// a result of 0x807E follows the data as 7E 80. The bytes passed in must be the frame without its
// own CRC when the value is to be appended or compared.
std::uint16_t XQT518NW::modbus_crc(const QByteArray &bytes)
{
    // The start value is part of the Modbus definition; with 0 instead, leading zero bytes would
    // leave the result unchanged. Empty input returns this value as it is.
    std::uint16_t crc = 0xFFFF;
    for (const char c : bytes) {
        // The cast matters where char is signed: a byte of 0x80 would otherwise widen to a
        // negative number and flip the high byte of crc as well as the low one.
        crc ^= static_cast<std::uint8_t>(c);
        // Each round shifts one bit out and, if it was 1, folds in 0xA001, the bit-reversed form
        // of the polynomial 0x8005. For the single byte 0x01, crc starts the loop as 0xFFFE; the
        // first round shifts out a 0 and gives 0x7FFF, the second shifts out a 1 and gives 0x3FFF
        // ^ 0xA001 = 0x9FFE, and after the eighth it is 0x807E.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

void XQT518NW::log_message(const QString &prefix, const QByteArray &data)
{
    throw AppError("not implemented: log_message");
}

QString XQT518NW::trace_line(const class QTime &time, const QString &prefix, const QByteArray &data)
{
    throw AppError("not implemented: trace_line");
}

bool XQT518NW::device_usable(int device_id)
{
    throw AppError("not implemented: device_usable");
}

void XQT518NW::edit_device_id(int old_device_id, int new_device_id)
{
    throw AppError("not implemented: edit_device_id");
}

void XQT518NW::edit_baudrate(int device_id, std::int64_t baudrate)
{
    throw AppError("not implemented: edit_baudrate");
}

QStringList XQT518NW::read_device_info(int device_id)
{
    throw AppError("not implemented: read_device_info");
}

QString XQT518NW::read_device_name(int device_id)
{
    throw AppError("not implemented: read_device_name");
}

std::pair<std::uint16_t, std::uint16_t> XQT518NW::read_device_status(int device_id)
{
    throw AppError("not implemented: read_device_status");
}

DeviceType XQT518NW::read_device_type(int device_id)
{
    throw AppError("not implemented: read_device_type");
}

void XQT518NW::clear_motor_status(int device_id)
{
    throw AppError("not implemented: clear_motor_status");
}

void XQT518NW::clear_control_status(int device_id)
{
    throw AppError("not implemented: clear_control_status");
}

std::int64_t XQT518NW::read_motor_position(int device_id)
{
    throw AppError("not implemented: read_motor_position");
}

void XQT518NW::set_motor_enable(int device_id, bool enable)
{
    throw AppError("not implemented: set_motor_enable");
}

void XQT518NW::set_solenoid_value(int device_id, std::int64_t value)
{
    throw AppError("not implemented: set_solenoid_value");
}

void XQT518NW::save_param_power_down(int device_id)
{
    throw AppError("not implemented: save_param_power_down");
}

void XQT518NW::stop_stepping(int device_id)
{
    throw AppError("not implemented: stop_stepping");
}

void XQT518NW::save_position_param_and_start_stepping(int device_id, const NormalModeParam &param)
{
    throw AppError("not implemented: save_position_param_and_start_stepping");
}

void XQT518NW::save_velocity_param_and_start_stepping(int device_id, const NormalModeParam &param)
{
    throw AppError("not implemented: save_velocity_param_and_start_stepping");
}

void XQT518NW::update_velo_target_speed(int device_id, std::int64_t speed)
{
    throw AppError("not implemented: update_velo_target_speed");
}

void XQT518NW::save_pp_param_and_start_stepping(int device_id, const PP_PVModeParam &param)
{
    throw AppError("not implemented: save_pp_param_and_start_stepping");
}

void XQT518NW::save_pv_param_and_start_stepping(int device_id, const PP_PVModeParam &param)
{
    throw AppError("not implemented: save_pv_param_and_start_stepping");
}

void XQT518NW::update_pv_target_speed(int device_id, std::int64_t speed)
{
    throw AppError("not implemented: update_pv_target_speed");
}

std::tuple<MotorParam, NormalModeParam, PP_PVModeParam> XQT518NW::read_all_param(int device_id, DeviceType device_type)
{
    throw AppError("not implemented: read_all_param");
}

void XQT518NW::write_all_param(int device_id, DeviceType device_type, const MotorParam &param)
{
    throw AppError("not implemented: write_all_param");
}

std::uint16_t XQT518NW::read_port_status(int device_id)
{
    throw AppError("not implemented: read_port_status");
}

void XQT518NW::update_port_status(int device_id, std::int64_t port_status)
{
    throw AppError("not implemented: update_port_status");
}

std::pair<std::uint16_t, std::uint32_t> XQT518NW::read_port_config(int device_id)
{
    throw AppError("not implemented: read_port_config");
}

void XQT518NW::save_port_config(int device_id, std::int64_t port_direction, std::int64_t port_config)
{
    throw AppError("not implemented: save_port_config");
}

int XQT518NW::get_offline_cmd_num(int device_id)
{
    throw AppError("not implemented: get_offline_cmd_num");
}

OfflineCmd XQT518NW::get_offline_cmd(int device_id, std::int64_t pointer)
{
    throw AppError("not implemented: get_offline_cmd");
}

void XQT518NW::run_current_command(int device_id, std::int64_t pointer)
{
    throw AppError("not implemented: run_current_command");
}

void XQT518NW::write_offline_cmd_num(int device_id, std::int64_t num)
{
    throw AppError("not implemented: write_offline_cmd_num");
}

void XQT518NW::write_offline_cmd_to_buffer(int device_id, const OfflineCmd &offline_cmd)
{
    throw AppError("not implemented: write_offline_cmd_to_buffer");
}

void XQT518NW::write_offline_cmd_to_flash(int device_id)
{
    throw AppError("not implemented: write_offline_cmd_to_flash");
}

void XQT518NW::offline_auto_run(int device_id, std::int64_t auto_run)
{
    throw AppError("not implemented: offline_auto_run");
}

void XQT518NW::offline_auto_run_and_save(int device_id, std::int64_t auto_run)
{
    throw AppError("not implemented: offline_auto_run_and_save");
}
