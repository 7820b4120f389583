// The controller operations of the driver: which frames each one sends, in
// which order, how it decodes the replies and where it stops on bad input.
// A table of cases against a scripted register bank on a pseudo-terminal, and
// a few whole transfers against the simulated bus.
#include "core/errors.h"
#include "modbus/serial_port.h"
#include "device/register_names.h"
#include "device/xqt518nw.h"
#include "sim_bus.h"
#include "support/pty_peer.h"
#include "support/trace_collector.h"

#include <QtTest>

#include <functional>
#include <memory>

using A = Xqt518Nw_Address;
using frames::from_hex;

// An operation of the case table: runs on the driver and describes its result
// ("" for an operation that returns nothing).
using Call = std::function<QString(XQT518NW &)>;
// QTest keeps table cells as meta-type values and QFETCH takes them back with a type check, so the
// function alias is registered here. The macro has to stand at global scope, outside the unnamed
// namespace below.
Q_DECLARE_METATYPE(Call)

namespace {

// One driver wired to a scripted peer. The order of the members matters: the peer exists before
// the port that opens its path, port and trace exist before the driver that gets their addresses,
// and destruction runs the other way round, so the driver goes before what it points to.
struct Bench {
    RegisterBank bank;
    PtyPeer peer;
    SerialPort port{peer.path(), 115200, QStringLiteral("N"), 8, 1.0};
    TraceCollector trace;
    XQT518NW driver{&port, &trace};
    // The responder is installed once all members exist and before a test can run an operation, so
    // the first request already meets the bank. Presets may follow, since they change the bank
    // itself.
    Bench() { peer.set_responder(bank.responder()); }

    // "24590=FFFFFFFE;!24576": register contents in line order, and
    // registers that never answer.
    void preset(const QString &presets)
    {
        // "!8232" silences register 8232; "4097=3005" puts the bytes 30 05 at 4097. A longer value
        // runs on into the following registers, two bytes each, so 16 bytes at 4122 cover the
        // eight that a name read asks for. An empty string yields no items and leaves the bank as
        // it is.
        for (const QString &item : presets.split(u';', Qt::SkipEmptyParts)) {
            if (item.startsWith(u'!'))
                bank.silence(std::uint16_t(item.mid(1).toInt()));
            else
                bank.set_bytes(std::uint16_t(item.section(u'=', 0, 0).toInt()),
                               QByteArray::fromHex(item.section(u'=', 1).toLatin1()));
        }
    }
    // A described frame holds the node, the kind, the register name and a last field that depends
    // on the kind: the number of registers for R, the decimal value for the single write W, the
    // data bytes in hex for the multiple write M. Repeated tries count as frames of their own, so
    // retries are visible in the list.
    QStringList sent() const { return frames::describe(peer.frames()); }
    // Counts the trace lines that show neither a sent nor a received frame. The operations report
    // a write without an echo this way instead of throwing, so this is the only trace of such a
    // loss that a test can compare.
    int warnings() const
    {
        int n = 0;
        for (const QString &l : trace.untimed())
            n += !(l.startsWith(u">>>") || l.startsWith(u"<<<"));
        return n;
    }
};

// Turns a lambda on the driver into a table cell. Both kinds of lambda have to end in one function
// type, so one that returns nothing gives an empty string and any other must return something
// convertible to QString.
template<typename F>
Call op(F f)
{
    return [f](XQT518NW &d) -> QString {
        // The choice is made at compile time because returning the result of a void call as a
        // QString would not compile.
        if constexpr (std::is_void_v<std::invoke_result_t<F, XQT518NW &>>) {
            f(d);
            return {};
        } else {
            return f(d);
        }
    };
}

// The name of the error a call ends with, and its message.
QString failure_of(const std::function<void()> &f, QString *message)
{
    // Only the two errors the driver is expected to raise are turned into names. Any other
    // exception passes through and fails the test instead of being taken for one of them.
    try {
        f();
    } catch (const RangeError &e) {
        *message = QString::fromStdString(e.what());
        return QStringLiteral("RangeError");
    } catch (const NoReplyError &e) {
        *message = QString::fromStdString(e.what());
        return QStringLiteral("NoReplyError");
    }
    // An empty name stands for success and equals the empty error cell of a row. The message is
    // left untouched in that case.
    return {};
}

// Optional arguments let a row leave out a field by passing {} and so test a missing value apart
// from a zero. The 64-bit integers carry values beyond the register's range into the driver, where
// the refusal is to be observed.
NormalModeParam normal(std::optional<bool> absolute, std::optional<std::int64_t> direction, std::optional<std::int64_t> accel,
                       std::optional<std::int64_t> decel, std::optional<std::int64_t> max_speed,
                       std::optional<std::int64_t> target)
{
    NormalModeParam p;
    p.isabsolute = absolute;
    p.direction = direction;
    p.accel_coef = accel;
    p.decel_coef = decel;
    p.max_speed = max_speed;
    p.target_position = target;
    return p;
}

// Serves both the PP and the PV starts. The start speed is no argument because none of the start
// operations in the table sends it; it keeps its default.
PP_PVModeParam pp_pv(std::optional<std::int64_t> accel, std::optional<std::int64_t> decel,
                     std::optional<std::int64_t> run_speed, std::optional<std::int64_t> target,
                     std::optional<std::int64_t> control_word)
{
    PP_PVModeParam p;
    p.accel = accel;
    p.decel = decel;
    p.run_speed = run_speed;
    p.target_position = target;
    p.control_word = control_word;
    return p;
}

// The letter is a string and the numbers are wider than their places in the command word, so rows
// can hand over a letter, option or value that does not fit.
OfflineCmd offline(std::int64_t number, const QString &letter, int option, std::int64_t value)
{
    OfflineCmd c;
    c.number = number;
    c.cmd = letter;
    c.option = option;
    c.value = value;
    return c;
}

// A record with every field set and in range, so the driver accepts it as it stands. Tests spoil
// one field at a time, and a refusal can then come only from that field. The position is negative
// to show the sign on the wire: -2 goes out as FFFFFFFE.
MotorParam full_motor_param()
{
    MotorParam p;
    p.group_id = 3;
    p.motor_enable = 1;
    p.motor_position = -2;
    p.solenoid_valve = 1;
    p.subdivision = 16;
    p.max_current = 20;
    p.start_speed = 100;
    p.end_speed = 90;
    p.current_decay = 2;
    p.shake_delay = 10;
    p.ext_stop = 0x13;
    p.ext_mode = 0x02;
    p.blockage_threshold = 70;
    p.blockage_threshold_mode = 1;
    p.blockage_len = 400;
    p.cpr = 4000;
    p.power_save_pos = 1;
    p.torque_loop = 0;
    p.pre_filter = 5;
    p.post_filter = 6;
    p.kp = 7;
    p.ki = 8;
    p.kd = 9;
    p.enable_open_loop = 1;
    return p;
}

QString list(const std::vector<std::int64_t> &values)
{
    QStringList out;
    for (auto v : values)
        out << QString::number(v);
    return out.join(u',');
}

// The registers of the whole-parameter read in order, with the device types
// that take part: a = all, c = all but type 0, k = neither 0 nor 3.
const std::vector<std::pair<A, char>> whole_read_steps = {
    {A::GROUP_ID, 'a'}, {A::MOTOR_ENABLE, 'a'}, {A::MOTOR_POSITION, 'a'}, {A::BRAKE_CONTROL, 'a'},
    {A::SUBDIVISION_NUMBER, 'a'}, {A::MAX_PHASE_CURRENT, 'a'}, {A::START_SPEED, 'a'}, {A::STOP_SPEED, 'a'},
    {A::CURRENT_DECAY, 'a'}, {A::EXTERNAL_EMERGENCY_STOP_DEBOUNCE_DELAY, 'a'},
    {A::EXTERNAL_EMERGENCY_STOP_ENABLE, 'a'}, {A::EXTERNAL_EMERGENCY_STOP_TRIGGER_MODE, 'a'},
    {A::BLOCKAGE_THRESHOLD, 'a'}, {A::STALL_CONFIGURATION, 'a'}, {A::CLOSED_LOOP_STALL_LENGTH, 'c'},
    {A::ENCODER_CPR, 'c'}, {A::POWER_DOWN_AUTO_SAVE_POSITION_ENABLE, 'k'}, {A::CLOSED_LOOP_TORQUE_LOOP_ENABLE, 'c'},
    {A::CLOSED_LOOP_PRE_FILTER_PARAMETER, 'c'}, {A::CLOSED_LOOP_POST_FILTER_PARAMETER, 'c'},
    {A::CLOSED_LOOP_PARAMETER_KP, 'c'}, {A::CLOSED_LOOP_PARAMETER_KI, 'c'}, {A::CLOSED_LOOP_PARAMETER_KD, 'c'},
    {A::OPEN_LOOP_ENABLE, 'c'}, {A::ACCELERATION_COEFFICIENT, 'a'}, {A::DECELERATION_COEFFICIENT, 'a'},
    {A::MAX_SPEED, 'a'}, {A::PP_PV_MODE_START_SPEED, 'a'}, {A::PP_PV_MODE_STOP_SPEED, 'a'},
    {A::PP_PV_MODE_ACCELERATION, 'a'}, {A::PP_PV_MODE_DECELERATION, 'a'}, {A::PP_PV_MODE_RUNNING_SPEED, 'a'},
};
// Registers whose value spans two words. The expected read frame asks for 2 registers for these
// and for 1 otherwise; a register missing here would make the comparison in whole_read() fail.
const std::set<A> two_register = {A::MOTOR_POSITION, A::OPEN_LOOP_ENABLE, A::MAX_SPEED, A::PP_PV_MODE_START_SPEED,
                                  A::PP_PV_MODE_STOP_SPEED, A::PP_PV_MODE_ACCELERATION, A::PP_PV_MODE_DECELERATION,
                                  A::PP_PV_MODE_RUNNING_SPEED};

// A device without a type compares unequal to every number, so it passes both conditions and is
// treated like type 1. Of the 32 steps, nine carry 'c' and one 'k': type 0 keeps 32 - 10 = 22,
// type 3 loses only the 'k' step and keeps 31.
bool takes_part(char rule, DeviceType type)
{
    return rule == 'a' || (rule == 'c' && type != 0) || (rule == 'k' && type != 0 && type != 3);
}

// The integer column cannot hold an absent type, so -1 stands for it and becomes an empty
// DeviceType. Type 0 is a real type and must not be mistaken for that.
DeviceType type_of(int column) { return column < 0 ? DeviceType() : DeviceType(column); }

} // namespace

// Every slot builds its own bench or simulated bus, so register contents, frames and trace lines
// do not carry over from one row to the next and the rows can run alone or in any order.
class TestDriverOps : public QObject {
    Q_OBJECT
private slots:
    // The cells of a row follow the order and the types of the columns. An empty frame list claims
    // that the operation sent nothing, which for bad input means the refusal came before the first
    // frame. The result cell is not looked at when the row expects an error.
    void operation_data()
    {
        QTest::addColumn<QString>("preset");
        QTest::addColumn<Call>("call");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QString>("error"); // "Type field" or empty
        using L = QStringList;

        // identity, status and basic motor operations
        QTest::newRow("probe answers its id") << "8232=0001" << op([](XQT518NW &d) { return QString::number(d.device_usable(1)); })
                                              << "1" << L{"1 R MODBUS_SLAVE_ADDRESS 1"} << "";
        // An answer alone is not enough: node 1 replies with 9, and the probe reports 0 because
        // the id read back differs from the one asked.
        QTest::newRow("probe answers another id") << "8232=0009" << op([](XQT518NW &d) { return QString::number(d.device_usable(1)); })
                                                  << "0" << L{"1 R MODBUS_SLAVE_ADDRESS 1"} << "";
        // The probe gives up after one frame and reports 0 without an error, unlike the other
        // silent reads in this table, which are tried three times.
        QTest::newRow("probe of a silent node") << "!8232" << op([](XQT518NW &d) { return QString::number(d.device_usable(1)); })
                                                << "0" << L{"1 R MODBUS_SLAVE_ADDRESS 1"} << "";
        // The request is addressed to the old id 1 and carries the new one as its value.
        QTest::newRow("new node id") << "" << op([](XQT518NW &d) { d.edit_device_id(1, 7); }) << "" << L{"1 W MODBUS_SLAVE_ADDRESS 7"} << "";
        // 115200 is 0001C200 in hex and does not fit into 16 bits, so it goes out as a multiple
        // write of two registers, high word first.
        QTest::newRow("baud rate") << "" << op([](XQT518NW &d) { d.edit_baudrate(1, 115200); }) << ""
                                   << L{"1 M MODBUS_RTU_BAUDRATE 0001C200"} << "";
        // 4294967296 is 2^32, the first value that two registers cannot hold. Cut to 32 bits it
        // would become 0, so it has to be refused.
        QTest::newRow("baud rate beyond 32 bits") << "" << op([](XQT518NW &d) { d.edit_baudrate(1, 4294967296LL); }) << ""
                                                  << L{} << "RangeError baudrate";
        QTest::newRow("negative baud rate") << "" << op([](XQT518NW &d) { d.edit_baudrate(1, -1); }) << "" << L{}
                                            << "RangeError baudrate";
        // Prints "none" for an absent type, which keeps a word of 0 apart from type 0. In the rows
        // below the type is the first hex digit of the word: 3005 gives 3 and 0005 gives 0, while
        // 0000 gives no type at all.
        auto type = op([](XQT518NW &d) {
            const DeviceType t = d.read_device_type(1);
            return t ? QString::number(*t) : QStringLiteral("none");
        });
        QTest::newRow("device type 0x3005") << "4097=3005" << type << "3" << L{"1 R DEVICE_TYPE 1"} << "";
        QTest::newRow("device type 0x0005") << "4097=0005" << type << "0" << L{"1 R DEVICE_TYPE 1"} << "";
        QTest::newRow("device type word 0") << "4097=0000" << type << "none" << L{"1 R DEVICE_TYPE 1"} << "";
        auto name = op([](XQT518NW &d) { return d.read_device_name(1); });
        // Eight registers hold 16 bytes; the NULs that pad the name at the end are dropped, so 41
        // 42 43 and thirteen NULs come back as ABC.
        QTest::newRow("name ABC") << "4122=41424300000000000000000000000000" << name << "ABC" << L{"1 R DEVICE_NAME 8"} << "";
        QTest::newRow("name of NULs") << "4122=00000000000000000000000000000000" << name << "" << L{"1 R DEVICE_NAME 8"} << "";
        // Only NULs at the end are padding: one between A and B stays, and so does the blank after
        // B. The expected text needs its length of 4, since without it the conversion would stop
        // at the first NUL.
        QTest::newRow("NUL inside a name stays") << "4122=41004220000000000000000000000000" << name
                                                 << QString::fromUtf8("A\0B ", 4) << L{"1 R DEVICE_NAME 8"} << "";
        // The stray byte FF becomes the replacement character U+FFFD and the bytes after it are
        // still decoded. The literal is split before the A because a hex escape takes all hex
        // digits that follow and would swallow it.
        QTest::newRow("name not UTF-8") << "4122=FF41E4B8AD0000000000000000000000" << name
                                        << QString::fromUtf8("\xEF\xBF\xBD" "A中") << L{"1 R DEVICE_NAME 8"} << "";
        // A name that cannot be read is empty after three tries and raises no error.
        QTest::newRow("name of a silent node") << "!4122" << name << "" << L(3, "1 R DEVICE_NAME 8") << "";
        auto info = op([](XQT518NW &d) { return d.read_device_info(1).join(u'|'); });
        // The name here fills only 12 of its 16 bytes; the rest of the bank reads as zero and
        // falls away as padding.
        QTest::newRow("identity") << "4122=5851543531384E572D303036;4130=56312E30;4132=322E3034" << info
                                  << "XQT518NW-006|V1.0|2.04" << L{"1 R DEVICE_NAME 8", "1 R HARDWARE_VERSION 2", "1 R SOFTWARE_VERSION 2"} << "";
        // One silent register costs its own field and not the whole result: after three tries the
        // hardware version is empty and the software version is still asked for.
        QTest::newRow("identity, hardware silent")
            << "4122=4142;!4130;4132=56322E30" << info << "AB||V2.0"
            << L{"1 R DEVICE_NAME 8", "1 R HARDWARE_VERSION 2", "1 R HARDWARE_VERSION 2", "1 R HARDWARE_VERSION 2", "1 R SOFTWARE_VERSION 2"} << "";
        auto status = op([](XQT518NW &d) {
            const auto [error, control] = d.read_device_status(1);
            return QStringLiteral("%1,%2").arg(error).arg(control);
        });
        QTest::newRow("status") << "24576=003F;24577=001F" << status << "63,31" << L{"1 R ERROR_STATUS 1", "1 R CONTROLLER_STATUS 1"} << "";
        // Status has no substitute value, so three silent tries end in an error, and the
        // controller status is not asked for any more.
        QTest::newRow("status, error word silent") << "!24576" << status << "" << L(3, "1 R ERROR_STATUS 1") << "NoReplyError";
        QTest::newRow("clear error status") << "" << op([](XQT518NW &d) { d.clear_motor_status(1); }) << ""
                                            << L{"1 W ERROR_STATUS 255"} << "";
        QTest::newRow("clear controller status") << "" << op([](XQT518NW &d) { d.clear_control_status(1); }) << ""
                                                 << L{"1 W CONTROLLER_STATUS 247"} << "";
        // Position is a signed 32-bit number. FFFFFFFE has to come out as -2, and 00010000 as
        // 65536 shows that the first register is the high word; with the words swapped it would be
        // 1.
        auto position = op([](XQT518NW &d) { return QString::number(d.read_motor_position(1)); });
        QTest::newRow("position -2") << "24590=FFFFFFFE" << position << "-2" << L{"1 R MOTOR_POSITION 2"} << "";
        QTest::newRow("position 65536") << "24590=00010000" << position << "65536" << L{"1 R MOTOR_POSITION 2"} << "";
        QTest::newRow("enable") << "" << op([](XQT518NW &d) { d.set_motor_enable(1, true); }) << "" << L{"1 W MOTOR_ENABLE 1"} << "";
        QTest::newRow("disable") << "" << op([](XQT518NW &d) { d.set_motor_enable(1, false); }) << "" << L{"1 W MOTOR_ENABLE 0"} << "";
        QTest::newRow("brake") << "" << op([](XQT518NW &d) { d.set_solenoid_value(1, 3); }) << "" << L{"1 W BRAKE_CONTROL 3"} << "";
        // 65536 is one above the largest 16-bit value. The error cell names no field, so
        // operation() checks only the type of the error.
        QTest::newRow("brake out of range") << "" << op([](XQT518NW &d) { d.set_solenoid_value(1, 65536); }) << "" << L{}
                                            << "RangeError";
        QTest::newRow("save") << "" << op([](XQT518NW &d) { d.save_param_power_down(1); }) << "" << L{"1 W POWER_DOWN_AUTO_SAVE_ENABLE 2"} << "";
        QTest::newRow("stop") << "" << op([](XQT518NW &d) { d.stop_stepping(1); }) << "" << L{"1 W TERMINATE_STEP 0"} << "";

        // motion modes
        QTest::newRow("relative move -200")
            << "" << op([](XQT518NW &d) { d.save_position_param_and_start_stepping(1, normal(false, 0, 5, 6, 1000, -200)); })
            << ""
            << L{"1 W WORK_MODE 0", "1 W ACCELERATION_COEFFICIENT 5", "1 W DECELERATION_COEFFICIENT 6", "1 M MAX_SPEED 000003E8", "1 W ROTATION_DIRECTION 0", "1 M STEP_COMMAND FFFFFF38"}
            << "";
        // The absolute flag selects the register of the last write: ABSOLUTE_POSITION_STEP here,
        // STEP_COMMAND for the relative move above. The target comes last in both, after mode,
        // coefficients, speed and direction, so these are set before it arrives.
        QTest::newRow("absolute move 1000")
            << "" << op([](XQT518NW &d) { d.save_position_param_and_start_stepping(1, normal(true, 1, 5, 6, 800, 1000)); })
            << ""
            << L{"1 W WORK_MODE 0", "1 W ACCELERATION_COEFFICIENT 5", "1 W DECELERATION_COEFFICIENT 6", "1 M MAX_SPEED 00000320", "1 W ROTATION_DIRECTION 1", "1 M ABSOLUTE_POSITION_STEP 000003E8"}
            << "";
        // A missing field is refused like one out of range, and before the first frame, so the
        // work mode is not changed for a move that cannot be completed.
        QTest::newRow("move without target")
            << "" << op([](XQT518NW &d) { d.save_position_param_and_start_stepping(1, normal(true, 1, 5, 6, 800, {})); })
            << "" << L{} << "RangeError target_position";
        // 3000000000 exceeds 2147483647. Kept to its low 32 bits it would read as -1294967296, a
        // move in the other direction.
        QTest::newRow("move target 3000000000, never wrapped")
            << "" << op([](XQT518NW &d) { d.save_position_param_and_start_stepping(1, normal(false, 0, 5, 6, 800, 3000000000LL)); })
            << "" << L{} << "RangeError target_position";
        QTest::newRow("move speed -2147483649")
            << "" << op([](XQT518NW &d) { d.save_position_param_and_start_stepping(1, normal(false, 0, 5, 6, -2147483649LL, 1)); })
            << "" << L{} << "RangeError max_speed";
        QTest::newRow("move direction 65536")
            << "" << op([](XQT518NW &d) { d.save_position_param_and_start_stepping(1, normal(false, 65536, 5, 6, 1, 1)); })
            << "" << L{} << "RangeError direction";
        // The extreme values themselves are accepted: 65535 for a coefficient, 7FFFFFFF for the
        // speed and 80000000 for the target. The rows above lie just outside such limits.
        QTest::newRow("move at the 32-bit limits")
            << "" << op([](XQT518NW &d) { d.save_position_param_and_start_stepping(1, normal(true, 0, 0, 65535, 2147483647LL, -2147483648LL)); })
            << "" << L{"1 W WORK_MODE 0", "1 W ACCELERATION_COEFFICIENT 0", "1 W DECELERATION_COEFFICIENT 65535", "1 M MAX_SPEED 7FFFFFFF", "1 W ROTATION_DIRECTION 0", "1 M ABSOLUTE_POSITION_STEP 80000000"}
            << "";
        // A velocity start needs neither direction nor target, so both may be absent. It ends with
        // a single-register write of 0 to STEP_COMMAND, where the relative move sends two
        // registers with its distance.
        QTest::newRow("velocity start")
            << "" << op([](XQT518NW &d) { d.save_velocity_param_and_start_stepping(1, normal({}, {}, 2, 3, -100, {})); })
            << "" << L{"1 W WORK_MODE 1", "1 W ACCELERATION_COEFFICIENT 2", "1 W DECELERATION_COEFFICIENT 3", "1 M MAX_SPEED FFFFFF9C", "1 W STEP_COMMAND 0"} << "";
        // The cell holds the end of the message as well, so field name, permitted range and
        // offending value are all checked here. The valid acceleration before it is not sent
        // either.
        QTest::newRow("velocity start, coefficient too big")
            << "" << op([](XQT518NW &d) { d.save_velocity_param_and_start_stepping(1, normal({}, {}, 2, 65536, 1, {})); })
            << "" << L{} << "RangeError decel_coef 超出范围 (0..65535): 65536";
        QTest::newRow("velocity start, speed 3000000000")
            << "" << op([](XQT518NW &d) { d.save_velocity_param_and_start_stepping(1, normal({}, {}, 2, 3, 3000000000LL, {})); })
            << "" << L{} << "RangeError max_speed 超出范围 (-2147483648..2147483647): 3000000000";
        QTest::newRow("velocity speed -2147483648") << "" << op([](XQT518NW &d) { d.update_velo_target_speed(1, -2147483648LL); })
                                                    << "" << L{"1 M MAX_SPEED 80000000"} << "";
        QTest::newRow("velocity speed 2147483647") << "" << op([](XQT518NW &d) { d.update_velo_target_speed(1, 2147483647LL); })
                                                   << "" << L{"1 M MAX_SPEED 7FFFFFFF"} << "";
        QTest::newRow("velocity speed 3000000000") << "" << op([](XQT518NW &d) { d.update_velo_target_speed(1, 3000000000LL); })
                                                   << "" << L{} << "RangeError speed";
        // 2147483648 is one above the highest speed accepted two rows earlier. Together with the
        // row below, which is one under the lowest, it fixes both ends of the range.
        QTest::newRow("velocity speed 2^31") << "" << op([](XQT518NW &d) { d.update_velo_target_speed(1, 2147483648LL); })
                                             << "" << L{} << "RangeError speed";
        QTest::newRow("velocity speed below -2^31")
            << "" << op([](XQT518NW &d) { d.update_velo_target_speed(1, -2147483649LL); }) << "" << L{} << "RangeError speed";
        // The control word follows the four motion values, so they are in place when it arrives.
        // It goes out as given: 112 here, 16 in the next row.
        QTest::newRow("PP start immediate absolute")
            << "" << op([](XQT518NW &d) { d.save_pp_param_and_start_stepping(1, pp_pv(100, 200, -50, -1000, 112)); }) << ""
            << L{"1 W WORK_MODE 4", "1 M PP_PV_MODE_ACCELERATION 00000064", "1 M PP_PV_MODE_DECELERATION 000000C8", "1 M PP_PV_MODE_RUNNING_SPEED FFFFFFCE", "1 M PP_PV_MODE_TARGET_POSITION FFFFFC18",
                 "1 W PP_PV_MODE_CONTROL_WORD 112"}
            << "";
        QTest::newRow("PP start plain")
            << "" << op([](XQT518NW &d) { d.save_pp_param_and_start_stepping(1, pp_pv(1, 2, 3, 4, 16)); }) << ""
            << L{"1 W WORK_MODE 4", "1 M PP_PV_MODE_ACCELERATION 00000001", "1 M PP_PV_MODE_DECELERATION 00000002", "1 M PP_PV_MODE_RUNNING_SPEED 00000003", "1 M PP_PV_MODE_TARGET_POSITION 00000004",
                 "1 W PP_PV_MODE_CONTROL_WORD 16"}
            << "";
        // A PV start ignores the control word of the record: 99 goes in and 0 goes out. The absent
        // target is no error either, because this mode does not send one.
        QTest::newRow("PV start sends control word 0")
            << "" << op([](XQT518NW &d) { d.save_pv_param_and_start_stepping(1, pp_pv(100, 200, 300, {}, 99)); }) << ""
            << L{"1 W WORK_MODE 5", "1 M PP_PV_MODE_ACCELERATION 00000064", "1 M PP_PV_MODE_DECELERATION 000000C8", "1 M PP_PV_MODE_RUNNING_SPEED 0000012C", "1 W PP_PV_MODE_CONTROL_WORD 0"} << "";
        QTest::newRow("PV start, negative acceleration")
            << "" << op([](XQT518NW &d) { d.save_pv_param_and_start_stepping(1, pp_pv(-1, 200, 300, {}, {})); }) << ""
            << L{} << "RangeError accel";
        QTest::newRow("PP start, target beyond 32 bits")
            << "" << op([](XQT518NW &d) { d.save_pp_param_and_start_stepping(1, pp_pv(1, 2, 3, 4294967296LL, 16)); }) << ""
            << L{} << "RangeError target_position";
        QTest::newRow("PP start, control word 65536")
            << "" << op([](XQT518NW &d) { d.save_pp_param_and_start_stepping(1, pp_pv(1, 2, 3, 4, 65536)); }) << ""
            << L{} << "RangeError control_word";
        // 2^31 would fit an unsigned register pair but is refused. The whole-parameter read
        // decodes the same register as unsigned, so it can return an acceleration that a start
        // then rejects.
        QTest::newRow("PV start, acceleration 2^31")
            << "" << op([](XQT518NW &d) { d.save_pv_param_and_start_stepping(1, pp_pv(2147483648LL, 200, 300, {}, {})); }) << ""
            << L{} << "RangeError accel";
        QTest::newRow("PV speed 3000000000") << "" << op([](XQT518NW &d) { d.update_pv_target_speed(1, 3000000000LL); }) << ""
                                             << L{} << "RangeError speed";
        // The acceleration in front of the missing field is valid, yet nothing is sent: the whole
        // record is checked before the first write.
        QTest::newRow("PV start, no deceleration")
            << "" << op([](XQT518NW &d) { d.save_pv_param_and_start_stepping(1, pp_pv(1, {}, 300, {}, {})); }) << ""
            << L{} << "RangeError decel";
        QTest::newRow("PV speed -100") << "" << op([](XQT518NW &d) { d.update_pv_target_speed(1, -100); }) << ""
                                       << L{"1 M PP_PV_MODE_RUNNING_SPEED FFFFFF9C"} << "";

        // ports
        QTest::newRow("port levels") << "24625=0805" << op([](XQT518NW &d) { return QString::number(d.read_port_status(1)); })
                                     << "2053" << L{"1 R GPIO_VALUE 1"} << "";
        QTest::newRow("set port levels") << "" << op([](XQT518NW &d) { d.update_port_status(1, 0x0805); }) << ""
                                         << L{"1 W GPIO_VALUE 2053"} << "";
        QTest::newRow("port levels out of range") << "" << op([](XQT518NW &d) { d.update_port_status(1, -1); }) << "" << L{}
                                                  << "RangeError";
        // Direction is one register and configuration two. 0801 gives 2049, and 00410005 gives 65
        // * 65536 + 5 = 4259845.
        auto config = op([](XQT518NW &d) {
            const auto [direction, configuration] = d.read_port_config(1);
            return QStringLiteral("%1,%2").arg(direction).arg(configuration);
        });
        QTest::newRow("port configuration") << "24622=0801;24623=00410005" << config << "2049,4259845"
                                            << L{"1 R GPIO_DIRECTION 1", "1 R GPIO_CONFIGURATION 2"} << "";
        // The direction is read first and its silence ends the operation, so the configuration is
        // not requested.
        QTest::newRow("port configuration, direction silent")
            << "!24622" << config << "" << L(3, "1 R GPIO_DIRECTION 1") << "NoReplyError";
        QTest::newRow("save port configuration") << "" << op([](XQT518NW &d) { d.save_port_config(1, 2049, 196608); }) << ""
                                                 << L{"1 W GPIO_DIRECTION 2049", "1 M GPIO_CONFIGURATION 00030000"} << "";
        // The configuration is an unsigned 32-bit value, so 2^32 is refused here and -1 in the
        // next row. The direction 1 is valid in both, but it is not written ahead of the check.
        QTest::newRow("configuration beyond 32 bits")
            << "" << op([](XQT518NW &d) { d.save_port_config(1, 1, 4294967296LL); }) << "" << L{}
            << "RangeError port_config";
        QTest::newRow("negative configuration") << "" << op([](XQT518NW &d) { d.save_port_config(1, 1, -1); }) << ""
                                                << L{} << "RangeError port_config";
        QTest::newRow("direction out of range") << "" << op([](XQT518NW &d) { d.save_port_config(1, 65536, 0); }) << ""
                                                << L{} << "RangeError";

        // offline program
        QTest::newRow("command count") << "24635=0005" << op([](XQT518NW &d) { return QString::number(d.get_offline_cmd_num(1)); })
                                       << "5" << L{"1 R OFFLINE_CMD_NUMBER 1"} << "";
        // Prints the letter as its code so that an unprintable one can be compared; -1 would mean
        // that the command does not hold exactly one character.
        auto command = op([](XQT518NW &d) {
            const OfflineCmd c = d.get_offline_cmd(1, 2);
            return QStringLiteral("%1 %2 %3 %4").arg(c.number).arg(c.cmd.size() == 1 ? c.cmd.at(0).unicode() : -1).arg(c.option).arg(c.value);
        });
        // The first word is the value and the second holds option and letter: 03E8 is 1000, 02 the
        // option and 41 the letter A, code 65. The number 2 is the slot that was asked for.
        QTest::newRow("command A,2,1000") << "24638=03E80241" << command << "2 65 2 1000" << L{"1 W OFFLINE_CMD_POINTER 2", "1 R OFFLINE_CMD 2"} << "";
        // An empty slot yields one character of code 0, not an empty string, which is why the
        // second field is 0 and not -1.
        QTest::newRow("empty command slot") << "24638=00000000" << command << "2 0 0 0" << L{"1 W OFFLINE_CMD_POINTER 2", "1 R OFFLINE_CMD 2"} << "";
        // Only the read is repeated; the pointer is written once and stays valid for the three
        // tries.
        QTest::newRow("command slot silent") << "!24638" << command << ""
                                             << L{"1 W OFFLINE_CMD_POINTER 2", "1 R OFFLINE_CMD 2", "1 R OFFLINE_CMD 2", "1 R OFFLINE_CMD 2"} << "NoReplyError";
        // The pointer selects the slot, so it has to be written before the run command.
        QTest::newRow("run command") << "" << op([](XQT518NW &d) { d.run_current_command(1, 3); }) << ""
                                     << L{"1 W OFFLINE_CMD_POINTER 3", "1 W OFFLINE_CMD_RUN 1"} << "";
        QTest::newRow("write count") << "" << op([](XQT518NW &d) { d.write_offline_cmd_num(1, 4); }) << "" << L{"1 W OFFLINE_CMD_NUMBER 4"} << "";
        QTest::newRow("write A,2,1000") << "" << op([](XQT518NW &d) { d.write_offline_cmd_to_buffer(1, offline(0, "A", 2, 1000)); })
                                        << "" << L{"1 W OFFLINE_CMD_POINTER 0", "1 M OFFLINE_CMD 03E80241"} << "";
        QTest::newRow("command value out of range")
            << "" << op([](XQT518NW &d) { d.write_offline_cmd_to_buffer(1, offline(5, "A", 2, 65536)); }) << ""
            << L{} << "RangeError";
        QTest::newRow("command option out of range")
            << "" << op([](XQT518NW &d) { d.write_offline_cmd_to_buffer(1, offline(0, "A", 256, 1)); }) << ""
            << L{} << "RangeError";
        // The character's code is 4E2D hex, more than the one byte a command has for its letter.
        // It is refused before the pointer is moved.
        QTest::newRow("command letter beyond one byte")
            << "" << op([](XQT518NW &d) { d.write_offline_cmd_to_buffer(1, offline(0, QStringLiteral("中"), 1, 1)); }) << ""
            << L{} << "RangeError";
        QTest::newRow("store program") << "" << op([](XQT518NW &d) { d.write_offline_cmd_to_flash(1); }) << ""
                                       << L{"1 W OFFLINE_CMD_SAVE 1"} << "";
        QTest::newRow("auto run off") << "" << op([](XQT518NW &d) { d.offline_auto_run(1, 0); }) << "" << L{"1 W OFFLINE_AUTO_RUN 0"} << "";
        // Any flag other than 0 goes out as 1, so 7 becomes 1. Switching on also sets the command
        // pointer back to 0; switching off leaves the pointer alone.
        QTest::newRow("auto run on") << "" << op([](XQT518NW &d) { d.offline_auto_run(1, 7); }) << ""
                                     << L{"1 W OFFLINE_AUTO_RUN 1", "1 W OFFLINE_CMD_POINTER 0"} << "";
        QTest::newRow("auto run off and save") << "" << op([](XQT518NW &d) { d.offline_auto_run_and_save(1, 0); }) << ""
                                               << L{"1 W OFFLINE_AUTO_RUN 0", "1 W POWER_DOWN_AUTO_SAVE_ENABLE 2"} << "";
        QTest::newRow("auto run on and save") << "" << op([](XQT518NW &d) { d.offline_auto_run_and_save(1, 1); }) << ""
                                              << L{"1 W OFFLINE_AUTO_RUN 1", "1 W OFFLINE_CMD_POINTER 0", "1 W POWER_DOWN_AUTO_SAVE_ENABLE 2"} << "";
        // Writes without an echo are neither repeated nor raised as errors: the three go out once
        // each and the sequence runs to its end. operation() expects one trace warning for each of
        // them.
        QTest::newRow("auto run on and save, silent node")
            << "!24636;!24637;!8207" << op([](XQT518NW &d) { d.offline_auto_run_and_save(1, 1); }) << ""
            << L{"1 W OFFLINE_AUTO_RUN 1", "1 W OFFLINE_CMD_POINTER 0", "1 W POWER_DOWN_AUTO_SAVE_ENABLE 2"} << "";
    }
    // Runs one row: fill the bank, run the call, then compare error, result, frames and warnings.
    // The frames are compared after a failure too, which is how a row proves that refused input
    // sent nothing or that a silent read was tried three times.
    void operation()
    {
        QFETCH(QString, preset);
        QFETCH(Call, call);
        QFETCH(QString, result);
        QFETCH(QStringList, sent);
        QFETCH(QString, error);
        Bench bench;
        bench.preset(preset);

        QString got;
        QString message;
        const QString failure = failure_of([&] { got = call(bench.driver); }, &message);

        // "RangeError baudrate" splits at the first blank: the front is the type and the rest must
        // occur in the message. An empty cell gives two empty parts; the first demands success and
        // the second is contained in any message.
        QCOMPARE(failure, error.section(u' ', 0, 0));
        QVERIFY2(message.contains(error.section(u' ', 1, -1)), qPrintable(message));
        if (failure.isEmpty())
            QCOMPARE(got, result);
        QCOMPARE(bench.sent(), sent);
        // Writes that got no echo are shown once each, and nothing else is.
        int silent_writes = 0;
        // A frame counts when it is a write and its register is silenced in the preset: "1 W
        // OFFLINE_AUTO_RUN 1" gives the name, the name gives 24636, and "!24636" is searched for.
        // Reads are left out because their loss shows as an error or an empty value. Each name in
        // the sent column must be known to the lookup, whose result is dereferenced.
        for (const QString &frame : sent)
            silent_writes += !frame.contains(u" R ") &&
                             preset.contains(u'!' + QString::number(value(*register_by_name(frame.section(u' ', 2, 2)))));
        QCOMPARE(bench.warnings(), silent_writes);
    }

    void command_frame()
    {
        Bench bench;
        bench.driver.write_offline_cmd_to_buffer(1, offline(0, QStringLiteral("A"), 2, 1000));
        // Checks the raw bytes that the described frames hide. Frame 0 is the pointer write, so
        // the command is frame 1: node 01, function 10 hex, register 603E (24638), 2 registers, 4
        // data bytes, value 03E8, option 02, letter 41 and the checksum. If the frame is missing,
        // value() gives an empty array and the comparison fails.
        QCOMPARE(bench.peer.frames().value(1), from_hex("01 10 60 3E 00 02 04 03 E8 02 41 98 15"));
    }

    // The counts are written out as numbers instead of taken from whole_read_steps, so a step lost
    // from that table is noticed even if the driver lost it too.
    void whole_read_data()
    {
        QTest::addColumn<int>("type"); // -1: no type
        QTest::addColumn<int>("reads");
        QTest::newRow("type 0") << 0 << 22;
        QTest::newRow("type 3") << 3 << 31;
        QTest::newRow("type 1") << 1 << 32;
        QTest::newRow("no type") << -1 << 32;
    }
    void whole_read()
    {
        QFETCH(int, type);
        QFETCH(int, reads);
        Bench bench;
        const DeviceType device_type = type_of(type);
        // Registers not named here read as 0, which pp.decel below relies on. The same bytes
        // FFFFFF9C are given to a signed speed and to the acceleration, so that the two ways of
        // decoding them can be told apart.
        bench.preset("8206=0003;24593=0001;24590=FFFFFFFE;24588=0010;24633=00C5;24668=0190;24660=0FA0;24670=0001;"
                     "24665=0009;24630=00000001;24586=0005;24579=FFFFFF9C;24683=00000064;24679=FFFFFF9C;24690=FFFFFF9C");

        const auto [motor, normal_mode, pp] = bench.driver.read_all_param(1, device_type);

        // Rebuilds the frame list from the step table for this device type. Comparing whole lists
        // checks the order and the register counts as well as the selection.
        QStringList expected;
        for (const auto &[address, rule] : whole_read_steps)
            if (takes_part(rule, device_type))
                expected << QStringLiteral("1 R %1 %2").arg(register_name(value(address))).arg(two_register.count(address) ? 2 : 1);
        QCOMPARE(expected.size(), reads);
        QCOMPARE(bench.sent(), expected);

        QCOMPARE(motor.group_id, 3);
        QCOMPARE(motor.motor_position, -2);
        QCOMPARE(motor.subdivision, 16);
        QCOMPARE(motor.blockage_threshold, 197); // the word as sent
        QCOMPARE(normal_mode.accel_coef, 5);
        QCOMPARE(normal_mode.max_speed, -100);
        QCOMPARE(pp.start_speed, 100);
        QCOMPARE(pp.accel, 4294967196LL); // unsigned: the same bytes as run_speed
        QCOMPARE(pp.run_speed, -100);
        QCOMPARE(pp.decel, 0);
        // These fields have no step in the whole read, so they must stay absent and not appear as
        // 0, which would look like a value from the device.
        QVERIFY(!normal_mode.isabsolute && !normal_mode.direction && !normal_mode.target_position);
        QVERIFY(!pp.target_position && !pp.control_word);
        // A skipped step leaves its field empty. For type 0 that holds for all nine 'c' steps, so
        // callers can tell a register the device does not take part in from one that reads 0.
        const std::vector<std::optional<std::int64_t>> closed = {motor.blockage_len, motor.cpr, motor.torque_loop,
                                                                 motor.pre_filter, motor.post_filter, motor.kp,
                                                                 motor.ki, motor.kd, motor.enable_open_loop};
        for (const auto &field : closed)
            QCOMPARE(field.has_value(), type != 0);
        QCOMPARE(motor.power_save_pos.has_value(), type != 0 && type != 3);
        if (type != 0) {
            QCOMPARE(motor.cpr, 4000);
            QCOMPARE(motor.kd, 9);
            QCOMPARE(motor.enable_open_loop, 1);
        }
    }

    // A device of type 1 may leave the open-loop register unanswered: the field stays empty and
    // the read goes on with the registers after it. That makes 31 single reads and three tries, 34
    // frames.
    void whole_read_without_open_loop_register()
    {
        Bench bench;
        bench.preset("!24630;24586=0007");
        const auto [motor, normal_mode, pp] = bench.driver.read_all_param(1, 1);
        QVERIFY(!motor.enable_open_loop);
        QCOMPARE(motor.kd, 0);
        QCOMPARE(normal_mode.accel_coef, 7);
        QCOMPARE(pp.run_speed, 0);
        const QStringList sent = bench.sent();
        QCOMPARE(sent.size(), 34);
        QCOMPARE(sent.count("1 R OPEN_LOOP_ENABLE 2"), 3);
        QCOMPARE(sent.last(), "1 R PP_PV_MODE_RUNNING_SPEED 2");
    }

    // The tolerance shown for the open-loop register does not hold for the first one: GROUP_ID
    // silent three times ends the whole read with an error, and no further register is tried.
    void whole_read_of_a_silent_node()
    {
        Bench bench;
        bench.preset("!8206");
        QVERIFY_THROWS_EXCEPTION(NoReplyError, bench.driver.read_all_param(1, 1));
        QCOMPARE(bench.sent(), QStringList(3, "1 R GROUP_ID 1"));
    }

    // The write covers the 24 fields of MotorParam. The read has eight steps more, for the normal
    // and PP/PV parameters, so each count here is eight below that of the same type in
    // whole_read_data().
    void whole_write_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("writes");
        QTest::newRow("type 0") << 0 << 14;
        QTest::newRow("type 3") << 3 << 23;
        QTest::newRow("type 1") << 1 << 24;
        QTest::newRow("no type") << -1 << 24;
    }
    void whole_write()
    {
        QFETCH(int, type);
        QFETCH(int, writes);
        Bench bench;
        MotorParam param = full_motor_param();
        param.motor_enable = 5; // a flag goes out as 0 or 1

        bench.driver.write_all_param(1, type_of(type), param);

        const QStringList sent = bench.sent();
        QCOMPARE(sent.size(), writes);
        QCOMPARE(sent.mid(0, 4), QStringList({"1 W GROUP_ID 3", "1 W MOTOR_ENABLE 1", "1 M MOTOR_POSITION FFFFFFFE", "1 W BRAKE_CONTROL 1"}));
        // The first twelve writes are indexes 0 to 11, so 12 and 13 are the stall settings, the
        // last two that type 0 receives. From there on the list depends on the device type.
        QCOMPARE(sent.value(12), "1 W BLOCKAGE_THRESHOLD 70");
        QCOMPARE(sent.value(13), "1 W STALL_CONFIGURATION 1");
        QCOMPARE(sent.contains("1 W POWER_DOWN_AUTO_SAVE_POSITION_ENABLE 1"), type != 0 && type != 3);
        if (type != 0)
            QCOMPARE(sent.last(), "1 M OPEN_LOOP_ENABLE 00000001");
        // Only writes: nothing read back, nothing stored.
        for (const QString &frame : sent)
            QVERIFY2(!frame.contains(u" R ") && !frame.contains(u" POWER_DOWN_AUTO_SAVE_ENABLE "), qPrintable(frame));
        // Looks into the bank and not at the frames: 4000 has arrived where the type has the
        // register, and for type 0 it still holds its initial 0.
        QCOMPARE(bench.bank.get(value(A::ENCODER_CPR)), type != 0 ? 4000 : 0);
    }

    void whole_write_failures_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("writes");
        QTest::addColumn<QString>("error");
        // One bad field anywhere in the record: nothing at all is sent.
        QTest::newRow("negative stall threshold") << "blockage_threshold" << 0 << "RangeError blockage_threshold 超出范围 (0..65535): -1";
        QTest::newRow("position beyond 32 bits") << "motor_position" << 0 << "RangeError motor_position";
        QTest::newRow("position 3000000000") << "motor_position_wrap" << 0 << "RangeError motor_position";
        // KD is written near the end, so a check made step by step would already have sent more
        // than twenty frames. Zero frames show that the whole record is checked first.
        QTest::newRow("KD 65536, the last register") << "kd" << 0 << "RangeError kd 超出范围 (0..65535): 65536";
        QTest::newRow("no KP") << "kp" << 0 << "RangeError kp";
        // The open-loop flag is the exception among the fields: when it is absent, its step is
        // left out without an error and 24 - 1 = 23 writes remain. An absent KP is refused.
        QTest::newRow("no open-loop flag: step passed over") << "enable_open_loop" << 23 << "";
    }
    void whole_write_failures()
    {
        QFETCH(QString, field);
        QFETCH(int, writes);
        QFETCH(QString, error);
        Bench bench;
        MotorParam param = full_motor_param();
        // Two names lead to the motor position, since it is tested with two different values. A
        // name that matches no branch ends in the last one and removes the open-loop flag, so a
        // new row needs its own branch.
        if (field == u"blockage_threshold")
            param.blockage_threshold = -1;
        else if (field == u"motor_position")
            param.motor_position = 4294967296LL;
        else if (field == u"motor_position_wrap")
            param.motor_position = 3000000000LL;
        else if (field == u"kd")
            param.kd = 65536;
        else if (field == u"kp")
            param.kp.reset();
        else
            param.enable_open_loop.reset();

        QString message;
        // Type 1 is used because it takes part in every step; with type 0 the closed-loop fields
        // would not be among the registers written.
        QCOMPARE(failure_of([&] { bench.driver.write_all_param(1, 1, param); }, &message), error.section(u' ', 0, 0));
        QVERIFY2(message.contains(error.section(u' ', 1, -1)), qPrintable(message));
        QCOMPARE(bench.sent().size(), writes);
    }

    // --- against the simulated bus ---

    void program_round_trip_on_the_simulated_bus()
    {
        SimBus bus;
        bus.start();
        bus.add_node(1, 1);
        SerialPort port(bus.port_name(), 115200, QStringLiteral("N"), 8, 1.0);
        TraceCollector trace;
        XQT518NW driver(&port, &trace);
        // The commands include the edges of their fields: value 65535 with option 0, and option
        // 255 with value 0. An exchange of bytes or words would show when they are read back.
        const QList<OfflineCmd> program = {offline(0, "A", 2, 1000), offline(1, "B", 0, 65535), offline(2, "Z", 255, 0)};

        driver.offline_auto_run(1, 0);
        driver.write_offline_cmd_num(1, program.size());
        for (const OfflineCmd &c : program)
            driver.write_offline_cmd_to_buffer(1, c);
        // Two frames come first, auto run off and the count, then two for each command, pointer
        // and contents: 2 + 2 * 3 = 8. Switching auto run on would cost one more, for the pointer.
        QCOMPARE(bus.frame_count(), 2 + 2 * int(program.size()));

        // Forgets the frames of the writing half so that the counts below cover only the reading
        // half. The stored program stays on the node.
        bus.clear_frames();
        driver.offline_auto_run(1, 0);
        const int count = driver.get_offline_cmd_num(1);
        QCOMPARE(count, int(program.size()));
        for (int i = 0; i < count; ++i) {
            const OfflineCmd c = driver.get_offline_cmd(1, i);
            QCOMPARE(c.number, program[i].number);
            QCOMPARE(c.cmd, program[i].cmd);
            QCOMPARE(c.option, program[i].option);
            QCOMPARE(c.value, program[i].value);
        }
        // Function 3 is the Modbus read of holding registers. One read fetches the count and one
        // each command, 4 in all; the other 4 frames are auto run off and one pointer write per
        // command.
        int reads = 0;
        for (const SimFrame &f : bus.frames())
            reads += f.function == 3;
        QCOMPARE(reads, 1 + count);
        QCOMPARE(bus.frame_count() - reads, 1 + count);
        // Every trace line must be a sent or received frame. A line left over would be a warning,
        // such as one for a write without an echo.
        QCOMPARE(trace.untimed().filter(QRegularExpression(QStringLiteral("^(>>>|<<<) "))).size(), trace.lines().size());
    }

    void whole_transfer_on_the_simulated_bus_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("reads");
        QTest::addColumn<int>("writes");
        QTest::newRow("type 0") << 0 << 22 << 14;
        QTest::newRow("type 3") << 3 << 31 << 23;
        QTest::newRow("type 1") << 1 << 32 << 24;
    }
    // Reads everything, changes two fields, writes everything back and reads again. What was read
    // therefore has to be acceptable to the range checks of the write, for each device type.
    void whole_transfer_on_the_simulated_bus()
    {
        QFETCH(int, type);
        QFETCH(int, reads);
        QFETCH(int, writes);
        SimBus bus;
        bus.start();
        bus.add_node(3, type);
        SerialPort port(bus.port_name(), 115200, QStringLiteral("N"), 8, 1.0);
        TraceCollector trace;
        XQT518NW driver(&port, &trace);

        QCOMPARE(driver.read_device_type(3), DeviceType(type));
        // Drops the frame of the type query, which is not part of the transfer being counted.
        bus.clear_frames();
        MotorParam param = std::get<0>(driver.read_all_param(3, type));
        QCOMPARE(bus.frame_count(), reads);
        param.motor_position = -2;
        param.subdivision = 32;
        bus.clear_frames();
        driver.write_all_param(3, type, param);
        QCOMPARE(bus.frame_count(), writes);
        // The frame counts alone do not show that the values arrived, so both changed fields are
        // read back from the node, once with the single read and once with the whole read.
        QCOMPARE(driver.read_motor_position(3), -2);
        QCOMPARE(std::get<0>(driver.read_all_param(3, type)).subdivision, 32);
    }
};

// No test here needs a window, so the main function creates only a core application and the
// program runs without a display.
QTEST_GUILESS_MAIN(TestDriverOps)
#include "test_driver_ops.moc"
