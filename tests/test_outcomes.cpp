// What the operations say they did, against the simulated bus on a real
// pseudo-terminal: a table of operations and faults (a node silent from its
// k-th request, a register the node refuses, a damaged reply, the link cut
// half-way), each outcome compared with what the bus's frame log shows the
// controller acknowledged.
#include "core/errors.h"
#include "modbus/modbus_rtu.h"
#include "device/register_names.h"
#include "services/operations/motion_operations.h"
#include "services/operations/node_operations.h"
#include "services/operations/outcome_text.h"
#include "services/operations/param_operations.h"
#include "services/operations/port_operations.h"
#include "services/operations/program_operations.h"
#include "services/operations/register_operations.h"
#include "services/request_service.h"
#include "sim_bus.h"

#include <QtTest>

#include <functional>
#include <thread>

namespace {

struct NullSink : TraceSink {
    void log_message(const QString &) override {}
};

constexpr int node = 2;

// The request frames of the bus's log that are writes (the open-loop switch,
// written last, is one of the steps).
std::vector<SimFrame> writes_of(const std::vector<SimFrame> &frames)
{
    std::vector<SimFrame> out;
    for (const SimFrame &f : frames)
        if (f.function == 6 || f.function == 16)
            out.push_back(f);
    return out;
}

std::vector<OfflineCmd> program_of_rows(int rows)
{
    std::vector<OfflineCmd> commands;
    for (int r = 0; r < rows; ++r) {
        OfflineCmd c;
        c.number = r;
        c.cmd = QStringLiteral("A");
        c.option = 0;
        c.value = 100 + r;
        commands.push_back(c);
    }
    return commands;
}

using Op = std::function<NodeOutcome(RequestService &)>;

struct Fixture {
    SimBus bus;
    NullSink sink;
    RequestService service{&sink};
    MotorParam record;

    Fixture()
    {
        bus.add_node(node, 1);
        bus.start();
        service.connect_serial(bus.port_name(), 115200, QStringLiteral("N"), 8, 1);
        record = std::get<0>(ParamOperations(service).read(node, 1));
        bus.clear_frames();
    }
};

} // namespace

class TestOutcomes : public QObject {
    Q_OBJECT
private slots:
    void write_all_param_data();
    void write_all_param();
    void program_cut_off_names_the_rows();
    void link_cut_half_way();
    void single_writes_data();
    void single_writes();
    void refused_before_the_first_frame();
    void a_refused_read_says_so();
    void id_change_acknowledged();
    void start_check_data();
    void start_check();
};

void TestOutcomes::write_all_param_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("step"); // 0: the step is found in the frame log

    QTest::newRow("acknowledged") << "" << true << 0 << 0;
    QTest::newRow("silent from the 19th request") << "silentfrom=2:19" << false << int(ExchangeStatus::NoReply) << 19;
    QTest::newRow("one register refused")
        << QStringLiteral("exception=%1:3").arg(value(Xqt518Nw_Address::SUBDIVISION_NUMBER)) << false << int(ExchangeStatus::Exception) << 0;
    QTest::newRow("every 3rd reply damaged") << "crcevery=3" << false << int(ExchangeStatus::CrcError) << 3;
}

void TestOutcomes::write_all_param()
{
    QFETCH(QString, fault);
    QFETCH(bool, ok);
    QFETCH(int, kind);
    QFETCH(int, step);
    Fixture f;
    if (!fault.isEmpty())
        QCOMPARE(f.bus.apply_fault(fault), QString());

    const NodeOutcome o = ParamOperations(f.service).write_all(node, 1, f.record);
    const auto writes = writes_of(f.bus.frames());
    // The sequence is not changed by a failure: every write went out.
    QCOMPARE(int(writes.size()), o.planned);
    QVERIFY(o.planned >= 20);
    int echoed = 0;
    int first_unechoed = 0;
    for (int i = 0; i < int(writes.size()); ++i) {
        const bool echo = !writes[i].reply.isEmpty() && writes[i].exception == 0 &&
                          writes[i].reply == modbus_rtu::write_reply(writes[i].request);
        echoed += echo ? 1 : 0;
        if (!echo && first_unechoed == 0)
            first_unechoed = i + 1;
    }
    QCOMPARE(o.ok(), ok);
    if (ok) {
        QCOMPARE(o.acknowledged, o.planned);
        QCOMPARE(OutcomeText::describe(o), QStringLiteral("站点 2: %1 步全部已确认").arg(o.planned));
        return;
    }
    QCOMPARE(o.failure->kind, FailureKind::Exchange);
    QCOMPARE(int(o.failure->status), kind);
    QCOMPARE(o.failure->step, step ? step : first_unechoed);
    QCOMPARE(o.failure->address, std::optional<std::uint16_t>(writes[o.failure->step - 1].address));
    // A reply with a broken CRC is no echo either, though the node answered.
    if (!o.failure->is(ExchangeStatus::CrcError))
        QCOMPARE(o.acknowledged, echoed);
    QVERIFY(o.partial());
    const QString text = OutcomeText::describe(o);
    QVERIFY2(text.startsWith(QStringLiteral("站点 2: %1 个参数中 %2 个已确认, 第 %3 步 (%4)")
                                 .arg(o.planned)
                                 .arg(o.acknowledged)
                                 .arg(o.failure->step)
                                 .arg(register_name(*o.failure->address))),
             qPrintable(text));
    QVERIFY(text.endsWith(QStringLiteral("控制器现在混合了新旧参数")));
    if (o.failure->is(ExchangeStatus::Exception))
        QCOMPARE(o.failure->exception_code, 3);
}

void TestOutcomes::program_cut_off_names_the_rows()
{
    Fixture f;
    // Requests: the automatic run off, the count, then two writes a row: the
    // 8th request is the word of row 3.
    QCOMPARE(f.bus.apply_fault(QStringLiteral("silentfrom=2:8")), QString());
    int progressed = 0;
    const NodeOutcome o = ProgramOperations(f.service).write(node, program_of_rows(10), [&](int rows) { progressed = rows; });
    QCOMPARE(progressed, 10);
    QVERIFY(!o.ok());
    QCOMPARE(o.planned, 10);
    QCOMPARE(o.acknowledged, 2);
    QCOMPARE(o.failure->step, 3);
    QVERIFY(o.failure->is(ExchangeStatus::NoReply));
    QCOMPARE(OutcomeText::describe(o),
             QStringLiteral("站点 2: 10 行中 2 行已确认, 第 3 行 无应答; 控制器中存储的程序不完整 (指令数已写为 10, 只收到 2 行)"));
}

void TestOutcomes::link_cut_half_way()
{
    Fixture f;
    // The bus goes away after the 6th request: the port fails under the
    // sequence, which stops there.
    std::thread cutter([&] {
        if (f.bus.wait_for_frames(6, 5000))
            f.bus.stop();
    });
    const NodeOutcome o = ProgramOperations(f.service).write(node, program_of_rows(20));
    cutter.join();
    QVERIFY(!o.ok());
    QVERIFY(o.failure->is(ExchangeStatus::LinkLost));
    QVERIFY(o.acknowledged <= 2);
    QCOMPARE(o.planned, 20);
    QVERIFY(OutcomeText::describe(o).startsWith(QStringLiteral("站点 2: ")));
}

void TestOutcomes::single_writes_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reg");
    QTest::newRow("stop, silent node") << 0 << "silent=2" << "TERMINATE_STEP";
    QTest::newRow("save, silent node") << 1 << "silent=2" << "POWER_DOWN_AUTO_SAVE_ENABLE";
    QTest::newRow("outputs refused") << 2 << QStringLiteral("exception=%1:4").arg(value(Xqt518Nw_Address::GPIO_VALUE))
                                     << "GPIO_VALUE";
    QTest::newRow("stop, acknowledged") << 0 << "" << "";
    QTest::newRow("motor enable, acknowledged") << 3 << "" << "";
}

void TestOutcomes::single_writes()
{
    QFETCH(int, which);
    QFETCH(QString, fault);
    QFETCH(QString, reg);
    Fixture f;
    if (!fault.isEmpty())
        QCOMPARE(f.bus.apply_fault(fault), QString());
    const std::vector<Op> ops{
        [](RequestService &s) { return MotionOperations(s).stop(node); },
        [](RequestService &s) { return NodeOperations(s).save_power_down(node); },
        [](RequestService &s) { return PortOperations(s).drive_outputs(node, 1); },
        [](RequestService &s) { return MotionOperations(s).set_motor_enable(node, true); },
    };
    const NodeOutcome o = ops[std::size_t(which)](f.service);
    QCOMPARE(o.ok(), reg.isEmpty());
    if (o.ok()) {
        QCOMPARE(o.acknowledged, 1);
        return;
    }
    QCOMPARE(o.acknowledged, 0);
    QCOMPARE(register_name(*o.failure->address), reg);
    QVERIFY2(OutcomeText::describe(o).startsWith(QStringLiteral("站点 2: ") + reg + u' '),
             qPrintable(OutcomeText::describe(o)));
}

void TestOutcomes::refused_before_the_first_frame()
{
    Fixture f;
    for (const std::uint16_t reg : {value(Xqt518Nw_Address::MODBUS_SLAVE_ADDRESS), value(Xqt518Nw_Address::MODBUS_RTU_BAUDRATE),
                                    std::uint16_t(value(Xqt518Nw_Address::MODBUS_RTU_BAUDRATE) + 1)}) {
        const NodeOutcome o = RegisterOperations(f.service).write(node, reg, {5});
        QCOMPARE(o.failure->kind, FailureKind::Refused);
    }
    // The slave address inside a longer write is refused as well.
    QCOMPARE(RegisterOperations(f.service).write(node, value(Xqt518Nw_Address::MODBUS_SLAVE_ADDRESS) - 1, {1, 2, 3})
                 .failure->kind,
             FailureKind::Refused);
    // An id and a rate changed together would lose the rate.
    QVERIFY(NodeOperations::config_refusal(2, 3, true));
    QVERIFY(NodeOperations::config_refusal(2, 248, false));
    QVERIFY(!NodeOperations::config_refusal(2, 3, false));
    QVERIFY(!NodeOperations::config_refusal(2, 2, true));
    QCOMPARE(NodeOperations(f.service).change_baud(node, 12345).failure->kind, FailureKind::Refused);
    QCOMPARE(f.bus.frame_count(), 0);
}

void TestOutcomes::a_refused_read_says_so()
{
    Fixture f;
    QCOMPARE(f.bus.apply_fault(QStringLiteral("exception=%1:2").arg(value(Xqt518Nw_Address::CONTROLLER_STATUS))), QString());
    try {
        MotionOperations(f.service).status(node);
        QFAIL("a refused read gave a value");
    } catch (const ExchangeError &e) {
        QCOMPARE(e.status(), ExchangeStatus::Exception);
        QCOMPARE(e.exception_code(), 2);
        QCOMPARE(e.address(), int(value(Xqt518Nw_Address::CONTROLLER_STATUS)));
    }
}

void TestOutcomes::id_change_acknowledged()
{
    Fixture f;
    const NodeOutcome o = NodeOperations(f.service).change_id(node, 9);
    QVERIFY2(o.ok(), qPrintable(OutcomeText::describe(o)));
    QCOMPARE(o.acknowledged, 2);
    QVERIFY(NodeOperations(f.service).probe(9));

    // The node is gone: the change it never acknowledged is a failure, and
    // the save that follows at its old id is not counted against it.
    f.bus.set_silent(9, true);
    const NodeOutcome lost = NodeOperations(f.service).change_id(9, 10);
    QVERIFY(!lost.ok());
    QCOMPARE(lost.failure->step, 1);
    QCOMPARE(register_name(*lost.failure->address), QStringLiteral("MODBUS_SLAVE_ADDRESS"));
}

// The start check is the start's own: a position or velocity start reads the
// status and is held back, with nothing written, while the motor must not
// start; a speed of 0 is held back before anything is sent; the profile
// modes start without it. The window and zorvctl present this refusal.
void TestOutcomes::start_check_data()
{
    using Mode = MotionOperations::Mode;
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("flags"); // CONTROLLER_STATUS
    QTest::addColumn<qint64>("speed");
    QTest::addColumn<QString>("held"); // the refusal; empty: the start goes out
    QTest::addColumn<int>("reads");
    QTest::newRow("at rest") << int(Mode::Velocity) << 0 << qint64(100) << "" << 2;
    QTest::newRow("external stop 1") << int(Mode::Position) << 1 << qint64(100) << "外部停止1有效" << 2;
    QTest::newRow("stall before stop 3") << int(Mode::Velocity) << 20 << qint64(100) << "堵转" << 2;
    QTest::newRow("speed 200000") << int(Mode::Position) << 0 << qint64(200000) << "" << 2;
    QTest::newRow("speed 200001") << int(Mode::Position) << 0 << qint64(200001) << "速度限制200000" << 2;
    QTest::newRow("negative speed") << int(Mode::Velocity) << 0 << qint64(-5000) << "" << 2;
    QTest::newRow("speed 0, nothing sent") << int(Mode::Velocity) << 4 << qint64(0) << "速度为 0: 电机不会运动, 请先输入速度" << 0;
    QTest::newRow("pp unchecked") << int(Mode::ProfilePosition) << 4 << qint64(100) << "" << 0;
}

void TestOutcomes::start_check()
{
    QFETCH(int, mode);
    QFETCH(int, flags);
    QFETCH(qint64, speed);
    QFETCH(QString, held);
    QFETCH(int, reads);
    Fixture f;
    QVERIFY(f.bus.set_reg(node, Xqt518Nw_Address::CONTROLLER_STATUS, static_cast<std::uint16_t>(flags)));
    NormalModeParam normal;
    normal.accel_coef = normal.decel_coef = 1;
    normal.max_speed = speed;
    normal.target_position = 10;
    normal.direction = 1;
    normal.isabsolute = false;
    PP_PVModeParam pp;
    pp.accel = pp.decel = 10;
    pp.run_speed = speed;
    pp.target_position = 10;
    pp.control_word = 16;
    const NodeOutcome o = MotionOperations(f.service).start(node, MotionOperations::Mode(mode), normal, pp);
    const auto frames = f.bus.frames();
    const auto writes = writes_of(frames);
    QCOMPARE(int(frames.size() - writes.size()), reads);
    if (held.isEmpty()) {
        QVERIFY2(o.ok(), qPrintable(OutcomeText::describe(o)));
        QVERIFY(o.started);
        QVERIFY(!writes.empty());
        return;
    }
    QVERIFY(!o.ok());
    QCOMPARE(o.failure->kind, FailureKind::Held);
    QCOMPARE(o.failure->message, held);
    QCOMPARE(o.failure->address.has_value(), reads > 0); // the status register, once read
    QCOMPARE(o.acknowledged, 0);
    QVERIFY(writes.empty());
}

QTEST_GUILESS_MAIN(TestOutcomes)
#include "test_outcomes.moc"
