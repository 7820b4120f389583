#include "device/xqt518nw.h"

#include "core/errors.h"
#include "device/register_format.h"
#include "device/register_names.h"
#include "device/register_table.h"
#include "modbus/exchange_log.h"
#include "modbus/modbus_rtu.h"

#include <limits>
#include <vector>

using A = Xqt518Nw_Address;
namespace rtu = modbus_rtu;

namespace {

QString tr(const char *text) { return QCoreApplication::translate("XQT518NW", text); }

// "24589 (MAX_PHASE_CURRENT, 0x600D)": a register as the driver's lines name
// it, by number, by the map's name and in hexadecimal.
QString register_text(A address)
{
    const auto v = value(address);
    const QString hex = QString::number(v, 16).toUpper().rightJustified(4, u'0');
    const QString name = register_name(v);
    return name.isEmpty() ? QStringLiteral("%1 (0x%2)").arg(v).arg(hex) : QStringLiteral("%1 (%2, 0x%3)").arg(v).arg(name, hex);
}

std::uint8_t node_byte(int device_id)
{
    if (device_id < 0 || device_id > 255)
        throw RangeError(tr("节点号超出范围 (0..255): %1").arg(device_id).toStdString());
    return static_cast<std::uint8_t>(device_id);
}

// The data bytes of a read, or the failure of an operation that needs them,
// telling silence from a refusal and from a damaged reply.
const QByteArray &need(const XQT518NW::RegisterRead &read, int device_id, A address)
{
    if (read.data)
        return *read.data;
    switch (read.exchange.status) {
    case ExchangeStatus::Exception:
        throw ExchangeError(tr("节点 %1 拒绝了寄存器 %2 的读取: 异常 %3 (%4)")
                                .arg(device_id)
                                .arg(register_text(address))
                                .arg(read.exchange.exception, 2, 10, QChar(u'0'))
                                .arg(exception_name(read.exchange.exception))
                                .toStdString(),
                            read.exchange);
    case ExchangeStatus::CrcError:
        throw ExchangeError(
            tr("节点 %1 对寄存器 %2 的应答 CRC 错误").arg(device_id).arg(register_text(address)).toStdString(),
            read.exchange);
    case ExchangeStatus::Mismatch:
        throw ExchangeError(
            tr("节点 %1 对寄存器 %2 的应答与请求不符").arg(device_id).arg(register_text(address)).toStdString(),
            read.exchange);
    case ExchangeStatus::Answered:
    case ExchangeStatus::NoReply:
    case ExchangeStatus::LinkLost:
        break;
    }
    throw ExchangeError(tr("节点 %1 的寄存器 %2 无有效应答").arg(device_id).arg(register_text(address)).toStdString(),
                        read.exchange);
}

// A text register: UTF-8 (bytes that are not UTF-8 become replacement
// characters, so one garbled name never stops a scan), trailing NULs dropped.
QString decode_text(const std::optional<QByteArray> &data)
{
    if (!data || data->isEmpty())
        return {};
    QString text = QString::fromUtf8(data->constData(), data->size());
    while (text.endsWith(QChar(u'\0')))
        text.chop(1);
    return text;
}

// A value that goes out in one register: 0..65535, checked before any frame
// of its operation is sent.
std::uint16_t u16_field(std::int64_t v, const char *field)
{
    if (v < 0 || v > 0xFFFF)
        throw RangeError(tr("%1 超出范围 (0..65535): %2").arg(QLatin1String(field)).arg(v).toStdString());
    return static_cast<std::uint16_t>(v);
}

// A signed value in two registers: -2147483648..2147483647 as two's
// complement. Anything wider is refused, never wrapped: 3000000000 sent as
// -1294967296 would run the motor the other way.
std::uint32_t signed_u32(std::int64_t v, const char *field)
{
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        throw RangeError(tr("%1 超出范围 (-2147483648..2147483647): %2").arg(QLatin1String(field)).arg(v).toStdString());
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(v));
}

// A magnitude in two signed registers (accelerations): 0..2147483647.
std::uint32_t positive_u32(std::int64_t v, const char *field)
{
    if (v < 0 || v > std::numeric_limits<std::int32_t>::max())
        throw RangeError(tr("%1 超出范围 (0..2147483647): %2").arg(QLatin1String(field)).arg(v).toStdString());
    return static_cast<std::uint32_t>(v);
}

// A bit mask or a rate in two registers: 0..4294967295.
std::uint32_t unsigned_u32(std::int64_t v, const char *field)
{
    if (v < 0 || v > 4294967295LL)
        throw RangeError(tr("%1 超出范围 (0..4294967295): %2").arg(QLatin1String(field)).arg(v).toStdString());
    return static_cast<std::uint32_t>(v);
}

// The value of a record field that an operation must send.
template<typename T>
T assigned(const std::optional<T> &field, const char *name)
{
    if (!field)
        throw RangeError(tr("参数 %1 未赋值").arg(QLatin1String(name)).toStdString());
    return *field;
}

} // namespace

// Names a record field in errors by its own name.
#define FIELD(record, name) assigned(record.name, #name)
// A record field for one register, checked.
#define U16(record, name) u16_field(assigned(record.name, #name), #name)

XQT518NW::XQT518NW(SerialLink *serial, TraceSink *main_window) : client_(serial, main_window), main_window_(main_window) {}

// --- transactions ---

std::optional<QByteArray> XQT518NW::read_data(int device_id, Xqt518Nw_Address address, int count)
{
    return read_registers(device_id, address, count).data;
}

XQT518NW::RegisterRead XQT518NW::read_registers(int device_id, Xqt518Nw_Address address, int count,
                                                std::optional<int> attempts)
{
    if (count < 1 || count > rtu::max_read_count)
        throw RangeError(tr("寄存器个数超出范围 (1..125): %1").arg(count).toStdString());
    // The node probe gets one attempt: a scan of an empty bus must stay short.
    if (address == A::MODBUS_SLAVE_ADDRESS)
        attempts = 1;
    const Exchange x = client_.read(node_byte(device_id), value(address), static_cast<std::uint16_t>(count), attempts);
    RegisterRead result{rtu::read_reply_data(x.request, x.reply), std::nullopt, x};
    if (x.status == ExchangeStatus::Exception)
        result.exception = x.exception;
    result.garbled = !result.data && !result.exception && !x.reply.isEmpty();
    return result;
}

QByteArray XQT518NW::write_data(int device_id, Xqt518Nw_Address address, std::int64_t data)
{
    return write_single(device_id, address, data, true);
}

QByteArray XQT518NW::write_single(int device_id, Xqt518Nw_Address address, std::int64_t data, bool reply_expected)
{
    if (data < 0 || data > 0xFFFF)
        throw RangeError(tr("写入值超出范围 (0..65535): %1, 寄存器 %2").arg(data).arg(register_text(address)).toStdString());
    return written(client_.write_single(node_byte(device_id), value(address), static_cast<std::uint16_t>(data)),
                   reply_expected);
}

QByteArray XQT518NW::write_data_many(int device_id, Xqt518Nw_Address address, int count, const QByteArray &data)
{
    if (count < 1 || count > rtu::max_write_count)
        throw RangeError(tr("寄存器个数超出范围 (1..123): %1").arg(count).toStdString());
    return written(client_.write_many(node_byte(device_id), value(address), static_cast<std::uint16_t>(count), data), true);
}

QByteArray XQT518NW::written(const Exchange &x, bool reply_expected)
{
    // The sequence goes on whatever came back (the operation's log keeps
    // what each write got); the log view tells a write the node did not take.
    if (!main_window_)
        return x.reply;
    const A address = static_cast<A>(x.address);
    switch (x.status) {
    case ExchangeStatus::Answered:
        break;
    case ExchangeStatus::NoReply:
        if (x.reply.isEmpty()) {
            main_window_->log_message(
                reply_expected ? tr("写入无应答: 节点 %1, 寄存器 %2").arg(x.node).arg(register_text(address))
                               : tr("节点 %1 未应答寄存器 %2 的写入 (预期如此)").arg(x.node).arg(register_text(address)));
            break;
        }
        [[fallthrough]];
    case ExchangeStatus::CrcError:
    case ExchangeStatus::Mismatch:
    case ExchangeStatus::LinkLost:
        main_window_->log_message(tr("写入应答无效: 节点 %1, 寄存器 %2").arg(x.node).arg(register_text(address)));
        break;
    case ExchangeStatus::Exception:
        main_window_->log_message(
            tr("写入被拒绝: 节点 %1, 寄存器 %2, 异常码 %3").arg(x.node).arg(register_text(address)).arg(x.exception));
        break;
    }
    return x.reply;
}

void XQT518NW::write_u32(int device_id, Xqt518Nw_Address address, std::uint32_t data)
{
    write_data_many(device_id, address, 2, rtu::u32_bytes(data));
}

std::uint16_t XQT518NW::modbus_crc(const QByteArray &bytes)
{
    return rtu::crc(bytes);
}

std::uint16_t XQT518NW::read_u16(int device_id, Xqt518Nw_Address address)
{
    return rtu::u16_at(need(read_registers(device_id, address, 1), device_id, address), 0);
}

std::uint32_t XQT518NW::read_u32(int device_id, Xqt518Nw_Address address)
{
    return rtu::u32_at(need(read_registers(device_id, address, 2), device_id, address), 0);
}

std::int32_t XQT518NW::read_i32(int device_id, Xqt518Nw_Address address)
{
    return static_cast<std::int32_t>(read_u32(device_id, address));
}

QTime XQT518NW::time_of_day(std::chrono::system_clock::time_point when)
{
    return TraceFrame::time_of_day(when);
}

QString XQT518NW::trace_line(const QTime &time, const QString &prefix, const QByteArray &data)
{
    return TraceFrame::line(time, prefix, data);
}

// --- identity, status, basic motor operations ---

bool XQT518NW::device_usable(int device_id)
{
    const auto data = read_data(device_id, A::MODBUS_SLAVE_ADDRESS, 1);
    return data && data->size() == 2 && rtu::u16_at(*data, 0) == device_id;
}

void XQT518NW::edit_device_id(int old_device_id, int new_device_id)
{
    write_data(old_device_id, A::MODBUS_SLAVE_ADDRESS, new_device_id);
}

void XQT518NW::edit_baudrate(int device_id, std::int64_t baudrate)
{
    write_u32(device_id, A::MODBUS_RTU_BAUDRATE, unsigned_u32(baudrate, "baudrate"));
}

QStringList XQT518NW::read_device_info(int device_id)
{
    const QString name = decode_text(read_data(device_id, A::DEVICE_NAME, 8));
    const QString hardware = decode_text(read_data(device_id, A::HARDWARE_VERSION, 2));
    const QString software = decode_text(read_data(device_id, A::SOFTWARE_VERSION, 2));
    return {name, hardware, software};
}

QString XQT518NW::read_device_name(int device_id)
{
    return decode_text(read_data(device_id, A::DEVICE_NAME, 8));
}

std::pair<std::uint16_t, std::uint16_t> XQT518NW::read_device_status(int device_id)
{
    const std::uint16_t error = read_u16(device_id, A::ERROR_STATUS);
    const std::uint16_t control = read_u16(device_id, A::CONTROLLER_STATUS);
    return {error, control};
}

DeviceType XQT518NW::read_device_type(int device_id)
{
    const std::uint16_t word = read_u16(device_id, A::DEVICE_TYPE);
    if (word == 0)
        return std::nullopt;
    return static_cast<int>((word >> 12) & 15);
}

void XQT518NW::clear_motor_status(int device_id)
{
    write_data(device_id, A::ERROR_STATUS, error_status::clear_all);
}

void XQT518NW::clear_control_status(int device_id)
{
    write_data(device_id, A::CONTROLLER_STATUS, controller_status::clear_all_but_busy);
}

std::int64_t XQT518NW::read_motor_position(int device_id)
{
    return read_i32(device_id, A::MOTOR_POSITION);
}

void XQT518NW::set_motor_enable(int device_id, bool enable)
{
    write_data(device_id, A::MOTOR_ENABLE, enable ? 1 : 0);
}

void XQT518NW::set_solenoid_value(int device_id, std::int64_t value)
{
    write_data(device_id, A::BRAKE_CONTROL, value);
}

void XQT518NW::save_param_power_down(int device_id, bool reply_expected)
{
    write_single(device_id, A::POWER_DOWN_AUTO_SAVE_ENABLE, save_parameters_value, reply_expected);
}

void XQT518NW::stop_stepping(int device_id)
{
    write_data(device_id, A::TERMINATE_STEP, 0);
}

// --- motion modes ---
// Each start checks its whole record first, then writes its settings and the
// register that starts the motion: a value that does not fit stops the start
// before its first frame, so no mode is switched without its settings.

void XQT518NW::save_position_param_and_start_stepping(int device_id, const NormalModeParam &param)
{
    const auto accel = U16(param, accel_coef);
    const auto decel = U16(param, decel_coef);
    const auto speed = signed_u32(FIELD(param, max_speed), "max_speed");
    const auto direction = U16(param, direction);
    const bool absolute = FIELD(param, isabsolute);
    const auto target = signed_u32(FIELD(param, target_position), "target_position");
    write_data(device_id, A::WORK_MODE, work_mode_value(WorkMode::Position));
    write_data(device_id, A::ACCELERATION_COEFFICIENT, accel);
    write_data(device_id, A::DECELERATION_COEFFICIENT, decel);
    write_u32(device_id, A::MAX_SPEED, speed);
    write_data(device_id, A::ROTATION_DIRECTION, direction);
    ExchangeLog::next(StepRole::Starts);
    write_u32(device_id, absolute ? A::ABSOLUTE_POSITION_STEP : A::STEP_COMMAND, target);
}

void XQT518NW::save_velocity_param_and_start_stepping(int device_id, const NormalModeParam &param)
{
    const auto accel = U16(param, accel_coef);
    const auto decel = U16(param, decel_coef);
    const auto speed = signed_u32(FIELD(param, max_speed), "max_speed");
    write_data(device_id, A::WORK_MODE, work_mode_value(WorkMode::Velocity));
    write_data(device_id, A::ACCELERATION_COEFFICIENT, accel);
    write_data(device_id, A::DECELERATION_COEFFICIENT, decel);
    write_u32(device_id, A::MAX_SPEED, speed);
    // The run starts with a single-register write of 0 to the first register
    // of the step command.
    ExchangeLog::next(StepRole::Starts);
    write_data(device_id, A::STEP_COMMAND, 0);
}

void XQT518NW::update_velo_target_speed(int device_id, std::int64_t speed)
{
    write_u32(device_id, A::MAX_SPEED, signed_u32(speed, "speed"));
}

void XQT518NW::save_pp_param_and_start_stepping(int device_id, const PP_PVModeParam &param)
{
    const auto accel = positive_u32(FIELD(param, accel), "accel");
    const auto decel = positive_u32(FIELD(param, decel), "decel");
    const auto speed = signed_u32(FIELD(param, run_speed), "run_speed");
    const auto target = signed_u32(FIELD(param, target_position), "target_position");
    const auto control = U16(param, control_word);
    write_data(device_id, A::WORK_MODE, work_mode_value(WorkMode::ProfilePosition));
    write_u32(device_id, A::PP_PV_MODE_ACCELERATION, accel);
    write_u32(device_id, A::PP_PV_MODE_DECELERATION, decel);
    write_u32(device_id, A::PP_PV_MODE_RUNNING_SPEED, speed);
    write_u32(device_id, A::PP_PV_MODE_TARGET_POSITION, target);
    ExchangeLog::next(StepRole::Starts);
    write_data(device_id, A::PP_PV_MODE_CONTROL_WORD, control);
}

void XQT518NW::save_pv_param_and_start_stepping(int device_id, const PP_PVModeParam &param)
{
    const auto accel = positive_u32(FIELD(param, accel), "accel");
    const auto decel = positive_u32(FIELD(param, decel), "decel");
    const auto speed = signed_u32(FIELD(param, run_speed), "run_speed");
    write_data(device_id, A::WORK_MODE, work_mode_value(WorkMode::ProfileVelocity));
    write_u32(device_id, A::PP_PV_MODE_ACCELERATION, accel);
    write_u32(device_id, A::PP_PV_MODE_DECELERATION, decel);
    write_u32(device_id, A::PP_PV_MODE_RUNNING_SPEED, speed);
    // PV always starts with the control word 0, whatever the record holds.
    ExchangeLog::next(StepRole::Starts);
    write_data(device_id, A::PP_PV_MODE_CONTROL_WORD, 0);
}

void XQT518NW::update_pv_target_speed(int device_id, std::int64_t speed)
{
    write_u32(device_id, A::PP_PV_MODE_RUNNING_SPEED, signed_u32(speed, "speed"));
}

// --- whole-parameter transfer ---
// The device type decides which closed-loop registers take part: none for
// type 0; all but the position keeping for type 3; all for the others and for
// an unknown type.

std::tuple<MotorParam, NormalModeParam, PP_PVModeParam> XQT518NW::read_all_param(int device_id, DeviceType device_type)
{
    const bool closed_loop = has_closed_loop(device_type);
    const bool keeps_position = keeps_position_at_power_down(device_type);
    // Each register as the register map types it: its width and signedness.
    auto read_field = [&](A address) -> std::int64_t {
        const RegisterFormat format = *RegisterFormat::of(value(address));
        const QByteArray data = need(read_registers(device_id, address, format.words), device_id, address);
        const std::uint16_t words[2] = {rtu::u16_at(data, 0), format.words == 2 ? rtu::u16_at(data, 2) : std::uint16_t(0)};
        return format.decode(words);
    };

    MotorParam motor;
    NormalModeParam normal;
    PP_PVModeParam pp_pv;
    motor.group_id = read_field(A::GROUP_ID);
    motor.motor_enable = read_field(A::MOTOR_ENABLE);
    motor.motor_position = read_field(A::MOTOR_POSITION);
    motor.solenoid_valve = read_field(A::BRAKE_CONTROL);
    motor.subdivision = read_field(A::SUBDIVISION_NUMBER);
    motor.max_current = read_field(A::MAX_PHASE_CURRENT);
    motor.start_speed = read_field(A::START_SPEED);
    motor.end_speed = read_field(A::STOP_SPEED);
    motor.current_decay = read_field(A::CURRENT_DECAY);
    motor.shake_delay = read_field(A::EXTERNAL_EMERGENCY_STOP_DEBOUNCE_DELAY);
    motor.ext_stop = read_field(A::EXTERNAL_EMERGENCY_STOP_ENABLE);
    motor.ext_mode = read_field(A::EXTERNAL_EMERGENCY_STOP_TRIGGER_MODE);
    motor.blockage_threshold = read_field(A::BLOCKAGE_THRESHOLD);
    motor.blockage_threshold_mode = read_field(A::STALL_CONFIGURATION);
    if (closed_loop) {
        motor.blockage_len = read_field(A::CLOSED_LOOP_STALL_LENGTH);
        motor.cpr = read_field(A::ENCODER_CPR);
        if (keeps_position)
            motor.power_save_pos = read_field(A::POWER_DOWN_AUTO_SAVE_POSITION_ENABLE);
        motor.torque_loop = read_field(A::CLOSED_LOOP_TORQUE_LOOP_ENABLE);
        motor.pre_filter = read_field(A::CLOSED_LOOP_PRE_FILTER_PARAMETER);
        motor.post_filter = read_field(A::CLOSED_LOOP_POST_FILTER_PARAMETER);
        motor.kp = read_field(A::CLOSED_LOOP_PARAMETER_KP);
        motor.ki = read_field(A::CLOSED_LOOP_PARAMETER_KI);
        motor.kd = read_field(A::CLOSED_LOOP_PARAMETER_KD);
        // Not every closed-loop model has the open-loop switch: a node that
        // does not answer leaves the field unassigned and the read goes on.
        try {
            motor.enable_open_loop = read_field(A::OPEN_LOOP_ENABLE);
        } catch (const AppError &) {
        }
    }
    normal.accel_coef = read_field(A::ACCELERATION_COEFFICIENT);
    normal.decel_coef = read_field(A::DECELERATION_COEFFICIENT);
    normal.max_speed = read_field(A::MAX_SPEED);
    pp_pv.start_speed = read_field(A::PP_PV_MODE_START_SPEED);
    pp_pv.stop_speed = read_field(A::PP_PV_MODE_STOP_SPEED);
    pp_pv.accel = read_field(A::PP_PV_MODE_ACCELERATION);
    pp_pv.decel = read_field(A::PP_PV_MODE_DECELERATION);
    pp_pv.run_speed = read_field(A::PP_PV_MODE_RUNNING_SPEED);
    return {motor, normal, pp_pv};
}

namespace {

using ParamStep = XQT518NW::ParamStep;

// The registers of the whole-parameter write for a device type, in order.
// The device type decides which closed-loop registers take part: none for
// type 0; all but the position keeping for type 3; all for the others and
// for an unknown type.
std::vector<ParamStep> param_steps(const MotorParam &p, DeviceType device_type)
{
    std::vector<ParamStep> steps{
        {A::GROUP_ID, p.group_id},
        {A::MOTOR_ENABLE, p.motor_enable},
        {A::MOTOR_POSITION, p.motor_position},
        {A::BRAKE_CONTROL, p.solenoid_valve},
        {A::SUBDIVISION_NUMBER, p.subdivision},
        {A::MAX_PHASE_CURRENT, p.max_current},
        {A::START_SPEED, p.start_speed},
        {A::STOP_SPEED, p.end_speed},
        {A::CURRENT_DECAY, p.current_decay},
        {A::EXTERNAL_EMERGENCY_STOP_DEBOUNCE_DELAY, p.shake_delay},
        {A::EXTERNAL_EMERGENCY_STOP_ENABLE, p.ext_stop},
        {A::EXTERNAL_EMERGENCY_STOP_TRIGGER_MODE, p.ext_mode},
        {A::BLOCKAGE_THRESHOLD, p.blockage_threshold},
        {A::STALL_CONFIGURATION, p.blockage_threshold_mode},
        {A::CLOSED_LOOP_STALL_LENGTH, p.blockage_len},
        {A::ENCODER_CPR, p.cpr},
        {A::POWER_DOWN_AUTO_SAVE_POSITION_ENABLE, p.power_save_pos},
        {A::CLOSED_LOOP_TORQUE_LOOP_ENABLE, p.torque_loop},
        {A::CLOSED_LOOP_PRE_FILTER_PARAMETER, p.pre_filter},
        {A::CLOSED_LOOP_POST_FILTER_PARAMETER, p.post_filter},
        {A::CLOSED_LOOP_PARAMETER_KP, p.kp},
        {A::CLOSED_LOOP_PARAMETER_KI, p.ki},
        {A::CLOSED_LOOP_PARAMETER_KD, p.kd},
    };
    // The registers this device type has (the table says which).
    std::erase_if(steps, [&](const ParamStep &step) { return !register_table::row(step.address).present_on(device_type); });
    return steps;
}

const char *field_name(const ParamStep &step)
{
    return register_table::row(step.address).field;
}

// The register value of a step, checked: out of range is refused. A flag
// goes out as 0 or 1; a number as the table encodes its register.
std::uint32_t encoded(const ParamStep &step)
{
    const RegisterRow &row = register_table::row(step.address);
    if (row.is_flag())
        return *step.value != 0 ? 1 : 0;
    if (row.words == 2)
        return row.is_signed() ? signed_u32(*step.value, row.field) : unsigned_u32(*step.value, row.field);
    return u16_field(*step.value, row.field);
}

} // namespace

void XQT518NW::write_all_param(int device_id, DeviceType device_type, const MotorParam &param)
{
    // Every field but the position counter must be there: the counter is
    // written only when the caller holds a value for it that the user chose
    // (a counter read earlier would set a moving motor back).
    std::vector<ParamStep> steps = param_steps(param, device_type);
    for (const ParamStep &step : steps)
        if (!step.value && step.address != A::MOTOR_POSITION)
            throw RangeError(tr("参数 %1 未赋值").arg(QLatin1String(field_name(step))).toStdString());
    write_param_steps(device_id, steps, register_table::row(A::OPEN_LOOP_ENABLE).present_on(device_type) ? param.enable_open_loop : std::nullopt);
}

void XQT518NW::write_param_set(int device_id, DeviceType device_type, const MotorParam &param)
{
    write_param_steps(device_id, param_steps(param, device_type),
                      register_table::row(A::OPEN_LOOP_ENABLE).present_on(device_type) ? param.enable_open_loop : std::nullopt);
}

void XQT518NW::write_param_steps(int device_id, std::vector<ParamStep> steps, std::optional<std::int64_t> open_loop)
{
    // The whole record is checked before the first frame: one field out of
    // range sends nothing at all, instead of half a configuration.
    std::erase_if(steps, [](const ParamStep &step) { return !step.value; });
    std::vector<std::uint32_t> values;
    for (const ParamStep &step : steps)
        values.push_back(encoded(step));

    ExchangeLog::plan(static_cast<int>(steps.size()) + (open_loop ? 1 : 0));
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (register_table::row(steps[i].address).words == 2)
            write_u32(device_id, steps[i].address, values[i]);
        else
            write_data(device_id, steps[i].address, values[i]);
    }
    // A field nobody filled is left out. Filled, the open-loop switch is a
    // step like the others: a node that does not take it has not taken the
    // parameter set.
    if (!open_loop)
        return;
    write_u32(device_id, A::OPEN_LOOP_ENABLE, *open_loop != 0 ? 1 : 0);
}

// --- ports ---

std::uint16_t XQT518NW::read_port_status(int device_id)
{
    return read_u16(device_id, A::GPIO_VALUE);
}

void XQT518NW::update_port_status(int device_id, std::int64_t port_status)
{
    write_data(device_id, A::GPIO_VALUE, port_status);
}

std::pair<std::uint16_t, std::uint32_t> XQT518NW::read_port_config(int device_id)
{
    const std::uint16_t direction = read_u16(device_id, A::GPIO_DIRECTION);
    const std::uint32_t config = read_u32(device_id, A::GPIO_CONFIGURATION);
    return {direction, config};
}

void XQT518NW::save_port_config(int device_id, std::int64_t port_direction, std::int64_t port_config)
{
    const auto direction = u16_field(port_direction, "port_direction");
    const auto config = unsigned_u32(port_config, "port_config");
    write_data(device_id, A::GPIO_DIRECTION, direction);
    write_u32(device_id, A::GPIO_CONFIGURATION, config);
}

// --- offline program ---
// One command is one 32-bit word in the two registers at the pointer: value in
// the high word, then the option byte, then the command letter's code.

int XQT518NW::get_offline_cmd_num(int device_id)
{
    return read_u16(device_id, A::OFFLINE_CMD_NUMBER);
}

OfflineCmd XQT518NW::get_offline_cmd(int device_id, std::int64_t pointer)
{
    write_data(device_id, A::OFFLINE_CMD_POINTER, pointer);
    const std::uint32_t word = read_u32(device_id, A::OFFLINE_CMD);
    OfflineCmd cmd;
    cmd.number = pointer;
    cmd.value = word >> 16;
    cmd.option = static_cast<int>((word & 0xFFFF) >> 8);
    cmd.cmd = QString(QChar(static_cast<char16_t>(word & 0xFF)));
    return cmd;
}

void XQT518NW::run_current_command(int device_id, std::int64_t pointer)
{
    write_data(device_id, A::OFFLINE_CMD_POINTER, pointer);
    ExchangeLog::next(StepRole::Starts);
    write_data(device_id, A::OFFLINE_CMD_RUN, 1);
}

void XQT518NW::write_offline_cmd_num(int device_id, std::int64_t num)
{
    write_data(device_id, A::OFFLINE_CMD_NUMBER, num);
}

void XQT518NW::write_offline_cmd_to_buffer(int device_id, const OfflineCmd &offline_cmd)
{
    // Checked before the pointer moves: a refused command leaves the
    // controller's buffer and pointer as they were.
    const auto pointer = u16_field(offline_cmd.number, "number");
    if (offline_cmd.value < 0 || offline_cmd.value > 0xFFFF)
        throw RangeError(tr("离线指令值超出范围 (0..65535): %1").arg(offline_cmd.value).toStdString());
    // The option and the letter are one byte each: a wider one would spill
    // into its neighbour and store another command.
    if (offline_cmd.option < 0 || offline_cmd.option > 0xFF)
        throw RangeError(tr("离线指令选项超出范围 (0..255): %1").arg(offline_cmd.option).toStdString());
    if (offline_cmd.cmd.size() != 1 || offline_cmd.cmd.at(0).unicode() > 0xFF)
        throw RangeError(tr("离线指令字母无效: \"%1\"").arg(offline_cmd.cmd).toStdString());
    const std::uint32_t word = (static_cast<std::uint32_t>(offline_cmd.value) << 16) |
                               (static_cast<std::uint32_t>(offline_cmd.option) << 8) | offline_cmd.cmd.at(0).unicode();
    write_data(device_id, A::OFFLINE_CMD_POINTER, pointer);
    write_u32(device_id, A::OFFLINE_CMD, word);
}

void XQT518NW::write_offline_cmd_to_flash(int device_id)
{
    write_data(device_id, A::OFFLINE_CMD_SAVE, 1);
}

void XQT518NW::offline_auto_run(int device_id, std::int64_t auto_run)
{
    if (auto_run != 0) {
        write_data(device_id, A::OFFLINE_AUTO_RUN, 1);
        write_data(device_id, A::OFFLINE_CMD_POINTER, 0);
    } else {
        write_data(device_id, A::OFFLINE_AUTO_RUN, 0);
    }
}

void XQT518NW::offline_auto_run_and_save(int device_id, std::int64_t auto_run)
{
    offline_auto_run(device_id, auto_run);
    write_data(device_id, A::POWER_DOWN_AUTO_SAVE_ENABLE, save_parameters_value);
}
