// The request service's life cycle: no driver before the first connect, a
// driver on the opened port after it, the port's not-open error after a
// disconnect, and a new driver after a reconnect. Every controller operation
// is tried in each state, and an operation's outcome tells the same.
#include "core/errors.h"
#include "services/operations/node_operations.h"
#include "services/request_service.h"
#include "modbus/serial_port.h"
#include "support/pty_peer.h"
#include "support/trace_collector.h"

#include <QtTest>

#include <functional>
#include <utility>
#include <vector>

namespace {

using DriverCall = std::pair<const char *, std::function<void(RequestService &)>>;

// Pairs each operation's name, used in failure messages, with a call. The calls ask the service
// for its driver when they run, not when the list is built, so one list serves before the connect,
// while connected and after the disconnect.
std::vector<DriverCall> every_operation()
{
    // Every field listed gets a value, so write_all_param has something to send for each of them.
    // The lambda captures a copy, as this local is gone when the calls run.
    MotorParam motor;
    for (ParamInt *f : {&motor.group_id, &motor.motor_enable, &motor.motor_position, &motor.solenoid_valve,
                        &motor.subdivision, &motor.max_current, &motor.start_speed, &motor.end_speed,
                        &motor.current_decay, &motor.shake_delay, &motor.ext_stop, &motor.ext_mode,
                        &motor.blockage_threshold, &motor.blockage_threshold_mode})
        *f = 1;
    NormalModeParam normal;
    normal.isabsolute = false;
    normal.direction = normal.accel_coef = normal.decel_coef = normal.max_speed = normal.target_position = 1;
    PP_PVModeParam pp;
    pp.accel = pp.decel = pp.run_speed = pp.target_position = pp.control_word = 16;
    OfflineCmd cmd;
    cmd.cmd = QStringLiteral("A");
    // While connected, the calls run in this order against one peer, so none may spoil the next.
    // edit_device_id therefore writes the id 1 the node already has, and edit_baudrate the 9600
    // the port is opened with.
    return {
        {"device_usable", [](RequestService &s) { s.driver()->device_usable(1); }},
        {"edit_device_id", [](RequestService &s) { s.driver()->edit_device_id(1, 1); }},
        {"edit_baudrate", [](RequestService &s) { s.driver()->edit_baudrate(1, 9600); }},
        {"read_device_info", [](RequestService &s) { s.driver()->read_device_info(1); }},
        {"read_device_name", [](RequestService &s) { s.driver()->read_device_name(1); }},
        {"read_device_status", [](RequestService &s) { s.driver()->read_device_status(1); }},
        {"read_device_type", [](RequestService &s) { s.driver()->read_device_type(1); }},
        {"read_all_param", [](RequestService &s) { s.driver()->read_all_param(1, 0); }},
        {"clear_motor_status", [](RequestService &s) { s.driver()->clear_motor_status(1); }},
        {"clear_control_status", [](RequestService &s) { s.driver()->clear_control_status(1); }},
        {"write_all_param", [motor](RequestService &s) { s.driver()->write_all_param(1, 0, motor); }},
        {"read_motor_position", [](RequestService &s) { s.driver()->read_motor_position(1); }},
        {"set_motor_enable", [](RequestService &s) { s.driver()->set_motor_enable(1, true); }},
        {"set_solenoid_value", [](RequestService &s) { s.driver()->set_solenoid_value(1, 1); }},
        {"save_param_power_down", [](RequestService &s) { s.driver()->save_param_power_down(1); }},
        {"stop_stepping", [](RequestService &s) { s.driver()->stop_stepping(1); }},
        {"save_position_param_and_start_stepping",
         [normal](RequestService &s) { s.driver()->save_position_param_and_start_stepping(1, normal); }},
        {"save_velocity_param_and_start_stepping",
         [normal](RequestService &s) { s.driver()->save_velocity_param_and_start_stepping(1, normal); }},
        {"update_velo_target_speed", [](RequestService &s) { s.driver()->update_velo_target_speed(1, 5); }},
        {"save_pp_param_and_start_stepping", [pp](RequestService &s) { s.driver()->save_pp_param_and_start_stepping(1, pp); }},
        {"save_pv_param_and_start_stepping", [pp](RequestService &s) { s.driver()->save_pv_param_and_start_stepping(1, pp); }},
        {"update_pv_target_speed", [](RequestService &s) { s.driver()->update_pv_target_speed(1, 5); }},
        {"read_port_status", [](RequestService &s) { s.driver()->read_port_status(1); }},
        {"update_port_status", [](RequestService &s) { s.driver()->update_port_status(1, 1); }},
        {"read_port_config", [](RequestService &s) { s.driver()->read_port_config(1); }},
        {"save_port_config", [](RequestService &s) { s.driver()->save_port_config(1, 1, 1); }},
        {"get_offline_cmd_num", [](RequestService &s) { s.driver()->get_offline_cmd_num(1); }},
        {"get_offline_cmd", [](RequestService &s) { s.driver()->get_offline_cmd(1, 0); }},
        {"run_current_command", [](RequestService &s) { s.driver()->run_current_command(1, 0); }},
        {"write_offline_cmd_num", [](RequestService &s) { s.driver()->write_offline_cmd_num(1, 1); }},
        {"write_offline_cmd_to_buffer", [cmd](RequestService &s) { s.driver()->write_offline_cmd_to_buffer(1, cmd); }},
        {"write_offline_cmd_to_flash", [](RequestService &s) { s.driver()->write_offline_cmd_to_flash(1); }},
        {"offline_auto_run", [](RequestService &s) { s.driver()->offline_auto_run(1, 0); }},
        {"offline_auto_run_and_save", [](RequestService &s) { s.driver()->offline_auto_run_and_save(1, 0); }},
    };
}

// Whether a call ends with an error of type E.
template<typename E>
bool fails_with(const std::function<void()> &f)
{
    // True only for E or a type derived from it. Another exception and a normal return both give
    // false, so a wrong kind of error does not pass for the expected one.
    try {
        f();
    } catch (const E &) {
        return true;
    } catch (...) {
        return false;
    }
    return false;
}

} // namespace

class TestRequestService : public QObject {
    Q_OBJECT
private slots:
    // One long test, because each state is reached from the one before: never connected,
    // connected, a failed connect, closed, connected again. The steps cannot be reordered or run
    // alone.
    void life_cycle()
    {
        RegisterBank bank;
        bank.set(value(Xqt518Nw_Address::MODBUS_SLAVE_ADDRESS), 1);
        // The count 4 is what the first read through the new driver must bring back.
        bank.set(value(Xqt518Nw_Address::OFFLINE_CMD_NUMBER), 4);
        PtyPeer peer;
        peer.set_responder(bank.responder());
        TraceCollector trace;
        // Declared after the peer and the trace collector, so it is destroyed before them and
        // never outlives the collector it points to.
        RequestService service(&trace);
        const auto operations = every_operation();
        // Fixes the size of the list, so an operation added or dropped there must be matched here.
        QCOMPARE(operations.size(), size_t(34));

        for (const auto &[name, call] : operations)
            QVERIFY2(fails_with<NotConnectedError>([&] { call(service); }), name);
        // An operation tells the same as its outcome, and throws nothing.
        const NodeOutcome unconnected = NodeOperations(service).save_power_down(1);
        QVERIFY(!unconnected.ok());
        QCOMPARE(unconnected.failure->kind, FailureKind::NotConnected);
        // Closing before any port was ever opened is an error, unlike the second close further
        // down, which follows a real connection.
        QVERIFY(fails_with<PortError>([&] { service.disconnect_serial(); }));
        QVERIFY(peer.frames().isEmpty());
        QVERIFY(!service.serial_link());

        service.connect_serial(peer.path(), 9600, QStringLiteral("N"), 8, 1.0);
        QVERIFY(service.driver()->device_usable(1));
        // Held to the end of the test on purpose: while the old link is alive, a new one cannot be
        // given the same address, so the later comparison of pointers is reliable.
        const std::shared_ptr<SerialLink> first_link = service.serial_link();
        QVERIFY(first_link);
        QCOMPARE(first_link, service.serial_connect_service.ser);
        // Must come before the loop, whose write_offline_cmd_num call overwrites the 4 with 1.
        QCOMPARE(service.driver()->get_offline_cmd_num(1), 4);
        for (const auto &[name, call] : operations)
            QVERIFY2(!fails_with<std::exception>([&] { call(service); }), name);
        // The peer's frame count at this point, the base for proving later that a closed port
        // sends nothing.
        const int after_first = int(peer.frames().size());

        // A port that cannot be opened leaves the connection in use.
        QVERIFY(fails_with<PortError>(
            [&] { service.connect_serial(QStringLiteral("/dev/zorv-no-such-port"), 9600, QStringLiteral("N"), 8, 1.0); }));
        // The old link must still carry traffic, not just exist. This call also puts one more
        // frame on the peer, which the count below allows for.
        QVERIFY(service.driver()->device_usable(1));
        QCOMPARE(service.serial_link(), first_link);

        service.disconnect_serial();
        service.disconnect_serial(); // closing a closed port does nothing
        // The same calls as before the first connect, but now the error has to be the port's own.
        for (const auto &[name, call] : operations)
            QVERIFY2(fails_with<PortError>([&] { call(service); }), name);
        const NodeOutcome closed = NodeOperations(service).save_power_down(1);
        QVERIFY(closed.failure->is(ExchangeStatus::LinkLost));
        // No step of the operation was answered, so none may be counted as acknowledged.
        QCOMPARE(closed.acknowledged, 0);
        // If the loop had left 60 frames, there must now be 61: one from device_usable after the
        // failed connect, none from all the calls on the closed port.
        QCOMPARE(int(peer.frames().size()), after_first + 1);

        // Speed and stop bits both differ from the first connect, so the checks below show that
        // the new settings reached the port and are not left over.
        service.connect_serial(peer.path(), 115200, QStringLiteral("N"), 8, 2.0);
        QVERIFY(service.serial_link() != first_link);
        // The cast gives null if the link is of another kind, so it is checked before the port's
        // settings are read.
        auto *port = dynamic_cast<SerialPort *>(service.serial_link().get());
        QVERIFY(port);
        QCOMPARE(port->port()->baudRate(), 115200);
        QCOMPARE(port->port()->stopBits(), QSerialPort::TwoStop);
        QVERIFY(service.driver()->device_usable(1));
        // The register held 4 and then 1, so reading 9 proves that both the write and the read
        // went through the new driver.
        service.driver()->write_offline_cmd_num(1, 9);
        QCOMPARE(service.driver()->get_offline_cmd_num(1), 9);
    }
};

// No widgets are used, so a core application is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TestRequestService)
#include "test_request_service.moc"
