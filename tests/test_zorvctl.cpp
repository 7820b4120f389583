// zorvctl run as a process against the simulated bus: each command's output
// (text and JSON) and frames, the result of every node asked (a silent one
// too, and every one when the port cannot be opened) with the writes it
// confirmed, the exit codes of a silent node, of bad input (nothing sent),
// of a refusal by the controller's state and of a port that cannot be
// opened, hostile parameter files, a save under a file size limit, the
// parameter copy to several nodes, and a value written by zorvctl as
// mbpoll reads it.
#include "model/command_set_file.h"
#include "device/controller_flags.h"
#include "services/operations/param_operations.h"
#include "services/operations/port_operations.h"
#include "services/request_service.h"
#include "sim_bus.h"
#include "support/pty_peer.h"
#include "support/trace_collector.h"
#include "support/zorvctl_process.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

using A = Xqt518Nw_Address;

using namespace zorvctl_process;

// Each test function, and each of its data rows, gets a new bus from init() and gives it up in
// cleanup(), so register values and recorded frames do not pass from one to the next. zorvctl runs
// as a separate process: a test sees its output, its exit code and the frames the bus recorded.
class TestZorvctl : public QObject {
    Q_OBJECT

    std::unique_ptr<SimBus> bus;
    // Shared by all tests of the class and deleted with it. Files stay from row to row, so a test
    // writes its file before using it; "no-such-tty" is a name nothing here creates.
    QTemporaryDir dir;

    // Runs zorvctl on the bus (the port from ZORV_PORT unless the arguments give one).
    Run zorvctl(const QStringList &args) { return run(bus->port_name(), args); }

    // The recorded requests in the order they came, in the short form the expectations use: node,
    // kind, register, then a count for R, a decimal value for W, or the data in hexadecimal for M.
    QStringList requests() const
    {
        QStringList out;
        for (const SimFrame &f : bus->frames())
            out << frames::describe(f.request);
        return out;
    }
    // Leaves out the reads, for tests that care only about what was changed. W is a write of one
    // register and M a write of several.
    QStringList writes() const
    {
        return requests().filter(QRegularExpression(QStringLiteral("^\\d+ [WM] ")));
    }

    // Saves the parameters of a node through zorvctl itself and gives the file's path. The frames
    // of that read are cleared, so that the caller counts only its own. A failure is only warned
    // about here and comes out in the caller's checks.
    QString param_file_path(int node)
    {
        const QString path = dir.filePath(QStringLiteral("node%1.xqtparams").arg(node));
        const Run run = zorvctl({"params", "get", path, "--node", QString::number(node)});
        if (run.code != 0)
            qWarning("params get failed: %s", qPrintable(run.err));
        bus->clear_frames();
        return path;
    }

private slots:
    void initTestCase()
    {
        // Checked once up front: without the program each test below would fail for the same
        // reason, with a less telling message.
        QVERIFY2(QFileInfo::exists(program()), qPrintable(program()));
        QVERIFY(dir.isValid());
    }
    // Nodes 1 and 4 closed-loop (type 1), node 2 open-loop (type 0); id 3 is silent.
    void init()
    {
        // The nodes are put on the bus before it starts, so they are there for the first request.
        // Their registers begin at the bus's defaults, which the tables below rely on, such as
        // 1000 for MAX_SPEED and 16 for SUBDIVISION_NUMBER.
        bus = std::make_unique<SimBus>();
        bus->add_node(1, 1);
        bus->add_node(2, 0);
        bus->add_node(4, 1);
        bus->start();
    }
    void cleanup() { bus.reset(); }

    void commands_data()
    {
        // The arguments, the exact text on standard output, and the exact list of frames. One
        // frame too many, or two in another order, fails the row.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QStringList>("frames");
        // The name is read only where the address probe was answered. Id 3 is silent: it gets the
        // one probe, with no second attempt, and no line in the table.
        QTest::newRow("scan") << QStringList{"scan", "--from", "1", "--to", "3"}
                              << "ID  NAME\n1   XQT518NW-1\n2   XQT518NW-2\n"
                              << QStringList{"1 R MODBUS_SLAVE_ADDRESS 1", "1 R DEVICE_NAME 8", "2 R MODBUS_SLAVE_ADDRESS 1", "2 R DEVICE_NAME 8", "3 R MODBUS_SLAVE_ADDRESS 1"};
        QTest::newRow("info") << QStringList{"info", "--node", "2"}
                              << "NODE  NAME        HARDWARE  SOFTWARE  TYPE\n"
                                 "2     XQT518NW-2  V1.2      V2.0      0\n"
                              << QStringList{"2 R DEVICE_NAME 8", "2 R HARDWARE_VERSION 2", "2 R SOFTWARE_VERSION 2", "2 R DEVICE_TYPE 1"};
        QTest::newRow("status") << QStringList{"status", "--node", "1"}
                                << "NODE  ERROR   FLAGS  CONTROLLER  FLAGS\n1     0x0000  -      0x0000      -\n"
                                << QStringList{"1 R ERROR_STATUS 1", "1 R CONTROLLER_STATUS 1"};
        // The count is in words: two from WORK_MODE on cover it and the register after it, fetched
        // with one request and shown as two lines.
        QTest::newRow("read by name") << QStringList{"read", "WORK_MODE", "2", "--node", "1"}
                                      << "NODE  REGISTER  NAME         VALUE\n1     24583     WORK_MODE    0\n"
                                         "1     24584     START_SPEED  100\n"
                                      << QStringList{"1 R WORK_MODE 2"};
        // A count of words is shown as the map's registers: one value for
        // the two words of MAX_SPEED, not its high word under its name.
        QTest::newRow("read 32-bit with a count") << QStringList{"read", "MAX_SPEED", "2", "--node", "1"}
                                                  << "NODE  REGISTER  NAME       VALUE\n1     24579     MAX_SPEED  1000\n"
                                                  << QStringList{"1 R MAX_SPEED 2"};
        QTest::newRow("read two 32-bit registers with a count")
            << QStringList{"read", "MAX_SPEED", "4", "--node", "1"}
            << "NODE  REGISTER  NAME          VALUE\n1     24579     MAX_SPEED     1000\n1     24581     STEP_COMMAND  0\n"
            << QStringList{"1 R MAX_SPEED 4"};
        // 0x6003 is 24579, the address of MAX_SPEED. Given by name or by number, a 32-bit register
        // is read as two words when no count is given.
        QTest::newRow("read by hexadecimal address") << QStringList{"read", "0x6003", "--node", "1"}
                                                     << "NODE  REGISTER  NAME       VALUE\n1     24579     MAX_SPEED  1000\n"
                                                     << QStringList{"1 R MAX_SPEED 2"};
        QTest::newRow("read by decimal address") << QStringList{"read", "24579", "--node", "1"}
                                                 << "NODE  REGISTER  NAME       VALUE\n1     24579     MAX_SPEED  1000\n"
                                                 << QStringList{"1 R MAX_SPEED 2"};
        // The nodes are served in the order given, each with its own frame and its own line of
        // output.
        QTest::newRow("write one") << QStringList{"write", "GROUP_ID", "7", "--node", "1,4"}
                                   << "node 1: 8206 (GROUP_ID) written\nnode 4: 8206 (GROUP_ID) written\n"
                                   << QStringList{"1 W GROUP_ID 7", "4 W GROUP_ID 7"};
        // Two values go out in one frame, high word first: 0 and 1000 make 000003E8. The output
        // names the register once, since both words belong to MAX_SPEED.
        QTest::newRow("write two") << QStringList{"write", "24579", "0", "1000", "--node", "1"}
                                   << "node 1: 24579 (MAX_SPEED) written\n" << QStringList{"1 M MAX_SPEED 000003E8"};
        QTest::newRow("save") << QStringList{"save", "--node", "1"} << "node 1: parameters saved for power-down\n"
                              << QStringList{"1 W POWER_DOWN_AUTO_SAVE_ENABLE 2"};
        QTest::newRow("stop") << QStringList{"stop", "--node", "4"} << "node 4: stopped\n"
                              << QStringList{"4 W TERMINATE_STEP 0"};
        // Nothing is read first: each node's stop is the first frame to it.
        QTest::newRow("stop two nodes") << QStringList{"stop", "--node", "4,1"} << "node 4: stopped\nnode 1: stopped\n"
                                        << QStringList{"4 W TERMINATE_STEP 0", "1 W TERMINATE_STEP 0"};
        // The two status reads come first, then the settings, and STEP_COMMAND last, so that mode,
        // ramps, speed and direction are in place when the steps arrive. Negative numbers go out
        // in two's complement: -200 is FFFFFF38. The speed of 800 is 00000320.
        QTest::newRow("move position")
            << QStringList{"move", "position", "--node", "1", "--target", "-200", "--accel", "10", "--decel", "12",
                           "--speed", "800"}
            << "node 1: position move started\n"
            << QStringList{"1 R ERROR_STATUS 1", "1 R CONTROLLER_STATUS 1", "1 W WORK_MODE 0", "1 W ACCELERATION_COEFFICIENT 10", "1 W DECELERATION_COEFFICIENT 12", "1 M MAX_SPEED 00000320", "1 W ROTATION_DIRECTION 1",
                           "1 M STEP_COMMAND FFFFFF38"};
        // Here the sign travels in the speed, -300 as FFFFFED4, and no direction is written.
        // STEP_COMMAND again closes the sequence, this time as a single register with 0.
        QTest::newRow("move velocity")
            << QStringList{"move", "velocity", "--node", "1", "--accel", "1", "--decel", "2", "--speed", "-300"}
            << "node 1: velocity move started\n"
            << QStringList{"1 R ERROR_STATUS 1", "1 R CONTROLLER_STATUS 1", "1 W WORK_MODE 1", "1 W ACCELERATION_COEFFICIENT 1", "1 W DECELERATION_COEFFICIENT 2", "1 M MAX_SPEED FFFFFED4", "1 W STEP_COMMAND 0"};
        // Unlike the two modes above, pp reads no status first. The control word comes after the
        // target and the ramps, so it acts on values already written; -1000 is FFFFFC18 and 700 is
        // 000002BC.
        QTest::newRow("move pp")
            << QStringList{"move", "pp", "--node", "1", "--target", "-1000", "--accel", "5", "--decel", "6", "--speed",
                           "700", "--absolute", "--immediate"}
            << "node 1: pp move started\n"
            << QStringList{"1 W WORK_MODE 4", "1 M PP_PV_MODE_ACCELERATION 00000005", "1 M PP_PV_MODE_DECELERATION 00000006", "1 M PP_PV_MODE_RUNNING_SPEED 000002BC",
                           "1 M PP_PV_MODE_TARGET_POSITION FFFFFC18", "1 W PP_PV_MODE_CONTROL_WORD 112"};
        // The pointer selects the row before the run command is given; the other way round, the
        // run would start at whatever row was selected before.
        QTest::newRow("program run") << QStringList{"program", "run", "3", "--node", "1"} << "node 1: row 3 run\n"
                                     << QStringList{"1 W OFFLINE_CMD_POINTER 3", "1 W OFFLINE_CMD_RUN 1"};
        QTest::newRow("ports config get")
            << QStringList{"ports", "config", "get", "--node", "1"}
            << "PORT  DIRECTION  FUNCTION\nP1    input      floating\nP2    input      floating\n"
               "P3    input      floating\nP4    input      floating\nP5    input      floating\n"
               "P6    input      floating\nP7    input      floating\nP8    input      floating\n"
            << QStringList{"1 R GPIO_DIRECTION 1", "1 R GPIO_CONFIGURATION 2"};
        // The present configuration is read first, so that ports not named keep theirs, and read
        // again for the table. P3 is bit 2 of the direction word, hence 4. With two bits per port,
        // its push-pull is 0x10 and the pull-up of P1 is 0x01; with the function switch at 01 that
        // makes 00010011.
        QTest::newRow("ports config set")
            << QStringList{"ports", "config", "set", "P3=output:push-pull", "P1=input:pull-up", "--node", "1"}
            << "PORT  DIRECTION  FUNCTION\nP1    input      pull-up\nP2    input      floating\n"
               "P3    output     push-pull\nP4    input      floating\nP5    input      floating\n"
               "P6    input      floating\nP7    input      floating\nP8    input      floating\n"
            << QStringList{"1 R GPIO_DIRECTION 1", "1 R GPIO_CONFIGURATION 2", "1 W GPIO_DIRECTION 4", "1 M GPIO_CONFIGURATION 00010011", "1 R GPIO_DIRECTION 1",
                           "1 R GPIO_CONFIGURATION 2"};
    }
    void commands()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, output);
        QFETCH(QStringList, frames);
        const Run run = zorvctl(args);
        // The code is checked before the output, with standard error as the message, so a failing
        // command shows its own explanation and not just a difference in text.
        QVERIFY2(run.code == 0, qPrintable(run.err));
        QCOMPARE(run.out, output);
        // A command that succeeds has nothing to say on standard error; a warning there would fail
        // the row.
        QCOMPARE(run.err, QString());
        QCOMPARE(requests(), frames);
    }

    // The configuration goes out with the function switch (bits 16-17) as
    // the port test view writes it: 01 for EXT2, 11 for the analogue input,
    // keeping the node's choice (11 reads as the analogue input, anything
    // else as EXT2), the rest of the word as read.
    void ports_config_set_writes_the_switch_as_the_window_data()
    {
        QTest::addColumn<int>("held"); // the node's high configuration word
        QTest::addColumn<QString>("sent");
        QTest::newRow("switch 00: EXT2") << 0x0000 << "1 M GPIO_CONFIGURATION 00010010";
        QTest::newRow("switch 01: EXT2") << 0x0001 << "1 M GPIO_CONFIGURATION 00010010";
        // The switch bits are replaced, not added to: setting bit 16 on top of 10 would give 11,
        // which means the analogue input.
        QTest::newRow("switch 10: EXT2") << 0x0002 << "1 M GPIO_CONFIGURATION 00010010";
        QTest::newRow("switch 11: analogue input") << 0x0003 << "1 M GPIO_CONFIGURATION 00030010";
        // Only the lowest two bits of the high word change, A5C0 to A5C1. The rest goes back as it
        // was read.
        QTest::newRow("other bits kept") << 0xA5C0 << "1 M GPIO_CONFIGURATION A5C10010";
    }
    void ports_config_set_writes_the_switch_as_the_window()
    {
        QFETCH(int, held);
        QFETCH(QString, sent);
        // The register's own address holds the high word of the 32-bit configuration, which is
        // where the function switch lies.
        QVERIFY(bus->set_reg(1, A::GPIO_CONFIGURATION, static_cast<std::uint16_t>(held)));
        bus->clear_frames();
        const Run run = zorvctl({"ports", "config", "set", "P3=output:push-pull", "--node", "1"});
        QVERIFY2(run.code == 0, qPrintable(run.err));
        QCOMPARE(writes(), (QStringList{"1 W GPIO_DIRECTION 4", sent}));
        // The window's rule gives the same word for the same selection.
        PortConfigChange p3;
        // The list counts from 0, so index 2 is P3; the pair of ones is the selection
        // "output:push-pull" of the command above.
        p3.ports[2] = PortConfigChange::Port{1, 1};
        // The held value is the high word and has to be shifted up by 16 before it can stand for
        // the whole register.
        p3.ain = PortOperations::switch_is_ain(std::uint32_t(held) << 16);
        // Written with eight digits and leading zeros, as the bus describes an M frame. Both sides
        // are put in capitals because arg() gives lower-case hexadecimal digits.
        QCOMPARE(QStringLiteral("1 M GPIO_CONFIGURATION %1")
                     .arg(PortOperations::get_port_config(std::uint32_t(held) << 16, p3), 8, 16, QChar(u'0'))
                     .toUpper(),
                 sent.toUpper());
    }

    void json_output_data()
    {
        QTest::addColumn<QStringList>("args");
        // Steps into the answer separated by slashes: a number picks an element of an array, a
        // name a member of an object. "results/1/name" is the name in the second result.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("scan") << QStringList{"scan", "--to", "2"} << "results/1/name" << QJsonValue("XQT518NW-2");
        QTest::newRow("info") << QStringList{"info", "--node", "4"} << "results/0/device_type" << QJsonValue(1);
        QTest::newRow("status") << QStringList{"status", "--node", "1"} << "results/0/controller_flags/busy"
                                << QJsonValue(false);
        QTest::newRow("read") << QStringList{"read", "SUBDIVISION_NUMBER", "--node", "2"} << "results/0/values/0"
                              << QJsonValue(16);
        // With --json a read gives both forms: "registers" holds one typed value per register,
        // "values" the plain words. For MAX_SPEED at 1000 the words are 0 and 1000, so the next
        // row finds 1000 at index 1.
        QTest::newRow("read with a count, typed") << QStringList{"read", "MAX_SPEED", "2", "--node", "1"}
                                                  << "results/0/registers/0/value" << QJsonValue(1000);
        QTest::newRow("read with a count, its words") << QStringList{"read", "MAX_SPEED", "2", "--node", "1"}
                                                      << "results/0/values/1" << QJsonValue(1000);
        QTest::newRow("params get") << QStringList{"params", "get", "--node", "2"} << "results/0/content/motor/subdivision"
                                    << QJsonValue(16);
        QTest::newRow("params get source") << QStringList{"params", "get", "--node", "2"} << "results/0/content/source/device_type"
                                           << QJsonValue(0);
        QTest::newRow("ports get") << QStringList{"ports", "get", "--node", "1"} << "results/0/ports/P8" << QJsonValue(0);
        QTest::newRow("write") << QStringList{"write", "GROUP_ID", "9", "--node", "4"} << "results/0/values/0"
                               << QJsonValue(9);
        // "written" counts the writes the node confirmed and "of", below, the writes the command
        // had to make. Success means the two are equal.
        QTest::newRow("write confirmed") << QStringList{"write", "GROUP_ID", "9", "--node", "4"} << "results/0/written"
                                         << QJsonValue(1);
        QTest::newRow("stop ok") << QStringList{"stop", "--node", "1"} << "results/0/ok" << QJsonValue(true);
        QTest::newRow("stop of") << QStringList{"stop", "--node", "1"} << "results/0/of" << QJsonValue(1);
        QTest::newRow("save written") << QStringList{"save", "--node", "1"} << "results/0/written" << QJsonValue(1);
        QTest::newRow("move mode") << QStringList{"move", "pv", "--node", "1", "--accel", "1", "--decel", "1", "--speed", "5"}
                                   << "results/0/mode" << QJsonValue("pv");
        QTest::newRow("program run") << QStringList{"program", "run", "2", "--node", "1"} << "results/0/ok"
                                     << QJsonValue(true);
    }
    void json_output()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, path);
        QFETCH(QJsonValue, value);
        const Run run = zorvctl(args << "--json");
        QVERIFY2(run.code == 0, qPrintable(run.err));
        // Standard output has to be one JSON object and nothing else. A stray line of text before
        // or after it would make the parse fail.
        QVERIFY2(QJsonDocument::fromJson(run.out.toUtf8()).isObject(), qPrintable(run.out));
        QCOMPARE(at(run.out, path), value);
    }

    // A read's failure names the node and the register on standard error.
    void a_silent_node_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("info") << QStringList{"info"} << "node 3: ";
        // Here and for "params get" only the number of the register is looked for; the "read" row
        // also asks for the name in brackets after it.
        QTest::newRow("status") << QStringList{"status"} << "register 24576";
        QTest::newRow("read") << QStringList{"read", "GROUP_ID"} << "register 8206 (GROUP_ID)";
        QTest::newRow("params get") << QStringList{"params", "get"} << "register 4097";
    }
    void a_silent_node()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const Run run = zorvctl(args << "--node" << "3");
        // Code 1 is for a node or bus that did not do what was asked, as against 2 for bad input
        // and 3 for a port that cannot be opened.
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QVERIFY2(run.err.startsWith(QLatin1String("zorvctl: ")) && !run.err.contains(QLatin1String("\n#")),
                 qPrintable(run.err));
    }

    // A command that writes gives a result for every node asked: node 4 goes
    // silent (the bus's silent=4 fault), node 1 answers. The silent node's
    // write goes out, its missing echo is its failure, the run goes on.
    void every_node_has_a_result_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("reg");
        QTest::newRow("stop") << QStringList{"stop"} << "TERMINATE_STEP";
        QTest::newRow("save") << QStringList{"save"} << "POWER_DOWN_AUTO_SAVE_ENABLE";
        QTest::newRow("write") << QStringList{"write", "GROUP_ID", "3"} << "GROUP_ID";
    }
    void every_node_has_a_result()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, reg);
        // apply_fault() answers with an empty text when it has accepted the fault, so a misspelt
        // one would stop the test here.
        QCOMPARE(bus->apply_fault(QStringLiteral("silent=4")), QString());
        // The operator appends to args itself, so the list keeps the nodes and --json for the
        // second run below, which then has to take only --json out again.
        const Run run = zorvctl(args << "--node" << "1,4" << "--json");
        // One failed node is enough for exit code 1, although node 1 was served in full.
        QCOMPARE(run.code, 1);
        QCOMPARE(at(run.out, "results/0/node"), QJsonValue(1));
        QCOMPARE(at(run.out, "results/0/ok"), QJsonValue(true));
        QCOMPARE(at(run.out, "results/0/written"), QJsonValue(1));
        QCOMPARE(at(run.out, "results/1/node"), QJsonValue(4));
        QCOMPARE(at(run.out, "results/1/ok"), QJsonValue(false));
        QCOMPARE(at(run.out, "results/1/written"), QJsonValue(0));
        QCOMPARE(at(run.out, "results/1/of"), QJsonValue(1));
        QCOMPARE(at(run.out, "results/1/error/kind"), QJsonValue("no_reply"));
        QCOMPARE(at(run.out, "results/1/error/register"), QJsonValue(reg));
        // No reply at all is told apart from a refusal by the device: the exception code is null
        // because no exception reply came.
        QVERIFY(at(run.out, "results/1/error/exception").isNull());
        QVERIFY(!at(run.out, "results/1/error/message").toString().isEmpty());
        // The words of the success messages must not appear anywhere in the answer, so neither
        // node's result can be read as a claim about the silent one.
        for (const char *claim : {"stopped", "saved", "started", "answers"})
            QVERIFY2(!run.out.contains(claim), qPrintable(run.out));
        // Text: one line per node, the silent one's naming its register.
        bus->clear_frames();
        args.removeAll(QStringLiteral("--json"));
        const Run text = zorvctl(args);
        QCOMPARE(text.code, 1);
        const QStringList lines = text.out.split(u'\n', Qt::SkipEmptyParts);
        // One line for each of the two nodes, in the order asked, so lines[1] is the silent node
        // 4.
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[1].contains(reg), qPrintable(text.out));
    }

    // The change is not made at a node that does not answer at its id.
    void set_id_of_a_silent_node()
    {
        const Run run = zorvctl({"set-id", "9", "--yes", "--node", "3", "--json"});
        QCOMPARE(run.code, 1);
        QCOMPARE(at(run.out, "results/0/node"), QJsonValue(3));
        QCOMPARE(at(run.out, "results/0/ok"), QJsonValue(false));
        QCOMPARE(at(run.out, "results/0/error/kind"), QJsonValue("no_reply"));
        // Neither the new id nor a save goes out. The id is changed only once the node has
        // answered at the old one, and node 3 does not.
        QCOMPARE(writes(), QStringList());
    }

    // A start is held back while the controller's state forbids it, as in
    // the window: refused by the controller's state, read first, is exit
    // status 1 (2 is bad input, with nothing sent); the reads are named.
    void a_stopped_motor_is_not_started_data()
    {
        QTest::addColumn<int>("flag");
        QTest::addColumn<QString>("reason");
        QTest::newRow("external stop") << int(controller_status::ext_stop_1) << "External stop 1";
        QTest::newRow("stalled") << int(controller_status::stall) << "Stall";
        // Zero stands for "raise no flag": the test then starts a real velocity run and lets the
        // simulated controller report the movement itself.
        QTest::newRow("moving") << 0 << "moving"; // a velocity run started first
    }
    void a_stopped_motor_is_not_started()
    {
        QFETCH(int, flag);
        QFETCH(QString, reason);
        // Faults are set straight on the bus, without a frame; the moving case needs a command
        // that succeeds first, hence the check of its exit code.
        if (flag)
            QVERIFY(bus->raise_controller_flags(1, static_cast<std::uint16_t>(flag)));
        else
            QCOMPARE(zorvctl({"move", "pv", "--node", "1", "--accel", "1", "--decel", "1", "--speed", "50"}).code, 0);
        // Drops the frames of the run that was started to get the motor moving. Otherwise the list
        // at the end would hold its writes too.
        bus->clear_frames();
        const Run run = zorvctl({"move", "velocity", "--node", "1", "--accel", "1", "--decel", "1", "--speed", "5", "--json"});
        QCOMPARE(run.code, 1);
        QCOMPARE(at(run.out, "results/0/ok"), QJsonValue(false));
        QCOMPARE(at(run.out, "results/0/error/kind"), QJsonValue("refused"));
        // The result names what was read before the refusal, in order, so a user can tell that the
        // node was reached and left unchanged.
        QCOMPARE(at(run.out, "results/0/read"), QJsonValue(QJsonArray{"ERROR_STATUS", "CONTROLLER_STATUS"}));
        const QString message = at(run.out, "results/0/error/message").toString();
        QVERIFY2(message.contains(reason, Qt::CaseInsensitive) && message.contains(QLatin1String("nothing written")), qPrintable(message));
        // Two reads and no write: the refusal comes between the status and the first setting, so
        // not even the work mode is changed.
        QCOMPARE(requests(), (QStringList{"1 R ERROR_STATUS 1", "1 R CONTROLLER_STATUS 1"}));
    }

    // A port that is not an output is found by reading the configuration:
    // the node's result says so, names the reads and that nothing was written.
    void a_refusal_after_reads_says_what_was_read()
    {
        // On a new bus all ports are inputs, as the "ports config get" row shows, so P1 cannot be
        // driven until it has been configured as an output.
        const Run run = zorvctl({"ports", "set", "P1=1", "--node", "1", "--json"});
        QCOMPARE(run.code, 1);
        QCOMPARE(at(run.out, "results/0/node"), QJsonValue(1));
        QCOMPARE(at(run.out, "results/0/ok"), QJsonValue(false));
        QCOMPARE(at(run.out, "results/0/error/kind"), QJsonValue("refused"));
        QCOMPARE(at(run.out, "results/0/read"), QJsonValue(QJsonArray{"GPIO_DIRECTION", "GPIO_CONFIGURATION"}));
        const QString message = at(run.out, "results/0/error/message").toString();
        // The wording matters: two reads did go out, so the message may say that nothing was
        // written but not that nothing was sent.
        QVERIFY2(message.contains(QLatin1String("P1 of node 1 is an input")) && message.contains(QLatin1String("nothing written"))
                     && !message.contains(QLatin1String("nothing sent")),
                 qPrintable(message));
        QCOMPARE(requests(), (QStringList{"1 R GPIO_DIRECTION 1", "1 R GPIO_CONFIGURATION 2"}));
    }

    // --attempts sets how often a read without a reply is sent.
    void attempts_of_a_read_data()
    {
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<int>("sent");
        // The number is the total of frames, not of repeats after the first: without the option a
        // silent node is asked three times, with 1 just once.
        QTest::newRow("default") << QStringList{} << 3;
        QTest::newRow("one") << QStringList{"--attempts", "1"} << 1;
        QTest::newRow("five") << QStringList{"--attempts", "5"} << 5;
    }
    void attempts_of_a_read()
    {
        QFETCH(QStringList, extra);
        QFETCH(int, sent);
        const Run run = zorvctl(QStringList{"read", "GROUP_ID", "--node", "3"} + extra);
        QCOMPARE(run.code, 1);
        // The repeats are the same request each time, to the same node for the same register.
        QCOMPARE(requests(), QStringList(sent, QStringLiteral("3 R GROUP_ID 1")));
    }

    void bad_input_sends_nothing_data()
    {
        QTest::addColumn<QStringList>("args");
        // A part of the error text that must be there, mostly the word or value the user has to
        // correct.
        QTest::addColumn<QString>("message");
        // A register holds 16 bits, so 65535 is the largest value; 70000 must be refused and not
        // cut to the 4464 its low 16 bits would give.
        QTest::newRow("value too large") << QStringList{"write", "GROUP_ID", "70000", "--node", "1"} << "70000";
        QTest::newRow("unknown register") << QStringList{"write", "NO_SUCH", "1", "--node", "1"} << "NO_SUCH";
        QTest::newRow("negative acceleration")
            << QStringList{"move", "pp", "--node", "1", "--target", "1", "--accel", "-1", "--decel", "1", "--speed", "1"}
            << "--accel";
        // The target is a signed 32-bit number, at most 2147483647. Cut to 32 bits, 3000000000
        // would become a move the other way.
        QTest::newRow("target too far")
            << QStringList{"move", "position", "--node", "1", "--target", "3000000000", "--accel", "1", "--decel",
                           "1", "--speed", "1"}
            << "--target";
        // A move has no silent default for its speed: a field left out is an error that names the
        // option.
        QTest::newRow("missing mode field") << QStringList{"move", "pv", "--node", "1", "--accel", "1", "--decel", "1"}
                                            << "--speed";
        QTest::newRow("no node") << QStringList{"stop"} << "--node";
        QTest::newRow("unknown command") << QStringList{"spin", "--node", "1"} << "spin";
        // --verify is known to "params set" but means nothing to "stop", so it is refused and not
        // ignored.
        QTest::newRow("option of another command") << QStringList{"stop", "--node", "1", "--verify"} << "--verify";
        // Modbus station addresses end at 247, so this is the first one past the range.
        QTest::newRow("id out of range") << QStringList{"set-id", "248", "--node", "1", "--yes"} << "248";
        // A plain write may not change the id or the baud rate, since the node would no longer be
        // found where the command left it. The message points to the command made for it.
        QTest::newRow("node id register")
            << QStringList{"write", "MODBUS_SLAVE_ADDRESS", "5", "--node", "1"} << "set-id";
        QTest::newRow("baud register") << QStringList{"write", "MODBUS_RTU_BAUDRATE", "0", "9600", "--node", "1"}
                                       << "set-baud";
        QTest::newRow("unlisted rate") << QStringList{"set-baud", "57600", "--node", "1", "--yes"} << "RATE";
        // The ports are P1 to P8; this is the first name past the end.
        QTest::newRow("not a port") << QStringList{"ports", "set", "P9=1", "--node", "1"} << "P9";
        QTest::newRow("missing program") << QStringList{"program", "put", "/nonexistent/x.cmds", "--node", "1"}
                                         << "x.cmds";
        QTest::newRow("missing parameter file")
            << QStringList{"params", "set", "/nonexistent/x.xqtparams", "--node", "1"} << "x.xqtparams";
        // One above the limit, so the row also fixes the limit itself. The message has to give
        // both the value and the limit.
        QTest::newRow("speed over the limit")
            << QStringList{"move", "velocity", "--node", "1", "--accel", "1", "--decel", "1", "--speed", "200001"}
            << "--speed 200001 is over the controller's limit of 200000";
    }
    void bad_input_sends_nothing()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const Run run = zorvctl(args);
        // Code 2 tells a script that the command line was at fault, and that trying again as it
        // stands is of no use.
        QCOMPARE(run.code, 2);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QCOMPARE(run.err.count(u'\n'), 1);
        // Not even a read may go out: all of these are found before the bus is used.
        QCOMPARE(requests(), QStringList());
    }

    void a_parameter_file_that_does_not_fit_writes_nothing_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("node");
        QTest::addColumn<QString>("message");
        QTest::newRow("out of range")
            << QByteArray(R"({"format": "xqtparams", "format_version": 1, "motor": {"blockage_threshold": -1}})") << "1"
            << "motor.blockage_threshold";
        QTest::newRow("future version") << QByteArray(R"({"format": "xqtparams", "format_version": 9})") << "1"
                                        << "9";
        QTest::newRow("corrupt") << QByteArray(R"({"format": "xqtparams", )") << "1" << "JSON";
        // The JSON reader would take the second group's values.
        QTest::newRow("group twice, once escaped")
            << QByteArray(R"({"format": "xqtparams", "format_version": 1, "motor": {"kp": 1}, "mot\u006fr": {"kp": 2}})") << "1"
            << "key \"motor\" appears twice";
        // Refused by its size, before it is parsed: the same message however
        // long the file, never one about its content.
        QByteArray big = R"({"format": "xqtparams", "format_version": 1, "motor": {)";
        // Adds keys with different names until the text is longer than 1 MiB, with a comma before
        // each but the first. Closed with "}}" below it is well-formed JSON, so its length is what
        // has to be refused and not its syntax.
        for (int i = 0; big.size() <= 1024 * 1024; ++i)
            big += (i ? ", " : "") + QByteArray("\"k") + QByteArray::number(i) + "\": 0";
        QTest::newRow("over 1 MiB") << big + "}}" << "1" << "a parameter file has at most 1048576 bytes (1 MiB)";
    }
    void a_parameter_file_that_does_not_fit_writes_nothing()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, node);
        QFETCH(QString, message);
        const QString path = dir.filePath(QStringLiteral("bad.xqtparams"));
        // The same file name serves all rows; each one puts its own content there before the
        // command runs.
        write_file(path, json);
        const Run run = zorvctl({"params", "set", path, "--node", node, "--verify"});
        QCOMPARE(run.code, 2);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        // Only writes are ruled out in this test. params_set_refuses_a_doubtful_file is stricter
        // and allows no frame at all.
        QCOMPARE(writes(), QStringList());
    }

    // As the window's apply: a closed-loop field is skipped and listed on a
    // type-0 node, which still gets the rest; the type-1 node takes it.
    void params_set_skips_fields_a_node_lacks()
    {
        const QString path = dir.filePath(QStringLiteral("kp.xqtparams"));
        // Two fields are enough: kp exists only on closed-loop nodes, subdivision on both types.
        // The source type of 1 matches node 4 and differs from node 2.
        write_file(path, R"({"format": "xqtparams", "format_version": 1, "source": {"device_type": 1},
                            "motor": {"kp": 100, "subdivision": 32}})");
        // Results follow the order of --node, so results/0 is node 4 and results/1 is node 2.
        const Run run = zorvctl({"params", "set", path, "--node", "4,2", "--verify", "--json"});
        QVERIFY2(run.code == 0, qPrintable(run.err));
        QCOMPARE(at(run.out, "results/0/skipped"), QJsonValue(QJsonArray()));
        QCOMPARE(at(run.out, "results/1/skipped"), QJsonValue(QJsonArray{"kp"}));
        for (const int i : {0, 1}) {
            const QString r = QStringLiteral("results/%1/").arg(i);
            QCOMPARE(at(run.out, r + "ok"), QJsonValue(true));
            QCOMPARE(at(run.out, r + "verified"), QJsonValue(true));
            QVERIFY(at(run.out, r + "written").toInt() > 0);
            // A skipped field is not counted in "of". Node 2 therefore reaches its full count and
            // "ok" without kp, and a script need not treat the skip as a failure.
            QCOMPARE(at(run.out, r + "written"), at(run.out, r + "of"));
        }
        // The registers on the bus are looked at as well, so the test does not rest on what the
        // command says of itself.
        QCOMPARE(bus->reg(4, A::CLOSED_LOOP_PARAMETER_KP), 100);
        QCOMPARE(bus->reg(2, A::SUBDIVISION_NUMBER), 32);
        // Node 2 is of another type than the file was made for: applied all
        // the same, and said.
        QVERIFY(at(run.out, "results/0/file_device_type").isUndefined());
        // The types are given only where they differ: the result of node 4 has no such member,
        // that of node 2 has both its own type and the file's.
        QCOMPARE(at(run.out, "results/1/device_type"), QJsonValue(0));
        QCOMPARE(at(run.out, "results/1/file_device_type"), QJsonValue(1));
        const Run text = zorvctl({"params", "set", path, "--node", "2"});
        QVERIFY2(text.code == 0, qPrintable(text.err));
        QVERIFY2(text.out.endsWith(QLatin1String("; the file was made for device type 1, this node is type 0\n")), qPrintable(text.out));
    }

    // Every node asked has a result naming the port's error.
    void a_port_that_cannot_be_opened()
    {
        // The --port argument takes the place of the bus's port, which would have opened.
        const Run run = zorvctl({"status", "--node", "1", "--port", dir.filePath("no-such-tty")});
        // Code 3 is kept for the port, so a script can tell a missing cable or a wrong path from a
        // node that does not answer.
        QCOMPARE(run.code, 3);
        QVERIFY2(run.err.contains(QLatin1String("no-such-tty")), qPrintable(run.err));
        QCOMPARE(run.err.count(u'\n'), 1);
        // With no port nobody can be asked, yet both nodes still get a result, so a reader of the
        // JSON finds the nodes it asked for in each case.
        const Run json = zorvctl({"info", "--node", "1,2", "--json", "--port", dir.filePath("no-such-tty")});
        QCOMPARE(json.code, 3);
        for (const int i : {0, 1}) {
            const QString r = QStringLiteral("results/%1/").arg(i);
            // The nodes asked are 1 and 2, so the one at index i is i + 1.
            QCOMPARE(at(json.out, r + "node"), QJsonValue(i + 1));
            QCOMPARE(at(json.out, r + "ok"), QJsonValue(false));
            QCOMPARE(at(json.out, r + "error/kind"), QJsonValue("not_connected"));
            QVERIFY2(at(json.out, r + "error/message").toString().contains(QLatin1String("cannot open ")
                                                                             + dir.filePath("no-such-tty")),
                     qPrintable(json.out));
        }
    }

    // A read whose file cannot be saved (a file size limit, SIGXFSZ at its
    // default) is no success: the node's result says why and still holds
    // the values read, and the old file stays.
    void params_get_is_ok_only_once_the_file_is_saved()
    {
        const QString path = dir.filePath(QStringLiteral("kept.xqtparams"));
        write_file(path, "the file as it was\n");
        // The last argument is the file size limit, too small for a node's full parameters. The
        // namespace has to be written out because the variable being declared is also called run
        // and would hide the function.
        const Run run = zorvctl_process::run(bus->port_name(), {"params", "get", path, "--node", "1", "--json"}, 1024);
        QCOMPARE(run.code, 1);
        QCOMPARE(at(run.out, "results/0/node"), QJsonValue(1));
        QCOMPARE(at(run.out, "results/0/ok"), QJsonValue(false));
        QCOMPARE(at(run.out, "results/0/error/kind"), QJsonValue("not_saved"));
        QVERIFY2(at(run.out, "results/0/error/message").toString().contains(QLatin1String("File too large")), qPrintable(run.out));
        // The reading itself succeeded, so its values are still in the answer and need not be
        // fetched again.
        QCOMPARE(at(run.out, "results/0/content/motor/subdivision"), QJsonValue(16));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Compared byte for byte: a save that cut the old file short before failing would be
        // caught here.
        QCOMPARE(f.readAll(), QByteArray("the file as it was\n"));
        // In text, the node's line says it.
        const Run text = zorvctl_process::run(bus->port_name(), {"params", "get", path, "--node", "1"}, 1024);
        QCOMPARE(text.code, 1);
        QVERIFY2(text.out.startsWith(QLatin1String("node 1: parameters read, not saved: ")) && text.out.contains(QLatin1String("File too large")),
                 qPrintable(text.out + text.err));
    }

    // The same request service and driver as the window: the same frames.
    void params_get_reads_what_the_window_reads()
    {
        TraceCollector trace;
        // The service runs inside the test and uses the same port as the program, one after the
        // other, so both lists come from the same bus in the same state.
        RequestService service(&trace);
        service.connect_serial(bus->port_name(), 9600, QStringLiteral("N"), 8, 1);
        ParamOperations(service).read_node(4);
        // Closed before zorvctl starts, so that two programs do not hold the port at once and take
        // each other's replies.
        service.disconnect_serial();
        const QStringList window = requests();
        // Fixes the number of reads as well. Without it, two empty lists would also count as
        // equal.
        QCOMPARE(window.size(), 4 + 32);
        // The first list is already copied, so clearing here leaves requests() with the frames of
        // zorvctl alone.
        bus->clear_frames();
        const Run run = zorvctl({"params", "get", "--node", "4", "--json"});
        QVERIFY2(run.code == 0, qPrintable(run.err));
        QCOMPARE(requests(), window);
    }

    // One controller's parameters to three others, one of them silent.
    void params_copy_to_several_nodes_with_verification()
    {
        // A third closed-loop node is added to the running bus, so that there is one target before
        // the silent node 3 and one after it.
        bus->add_node(5, 1);
        // Both values are unlike the ones a new node starts with, so finding them on nodes 4 and 5
        // later proves the copy.
        bus->set_reg(1, A::SUBDIVISION_NUMBER, 64);
        bus->set_reg(1, A::CLOSED_LOOP_PARAMETER_KP, 321);
        const QString path = param_file_path(1);
        // The silent node stands in the middle on purpose: node 5 is reached only if its failure
        // does not end the run.
        const Run run = zorvctl({"params", "set", path, "--node", "4,3,5", "--verify"});
        QCOMPARE(run.code, 1);
        const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        // The \2 repeats the second group, so the line matches only if as many writes were
        // confirmed as were due, as in "23 of 23". A "22 of 23" does not match.
        static const QRegularExpression confirmed(
            QStringLiteral("^node (4|5): (\\d+) of \\2 writes confirmed, verified; not written: motion inputs \\(.*\\)$"));
        QVERIFY2(confirmed.match(lines[0]).hasMatch() && confirmed.match(lines[2]).hasMatch(), qPrintable(run.out));
        // The line of node 3 names the register whose read got no reply. That read comes before
        // the writes, which is why none of them goes out to it.
        QVERIFY2(lines[1].contains(QLatin1String("DEVICE_TYPE")), qPrintable(run.out));
        for (const int node : {4, 5}) {
            QCOMPARE(bus->reg(node, A::SUBDIVISION_NUMBER), 64);
            QCOMPARE(bus->reg(node, A::CLOSED_LOOP_PARAMETER_KP), 321);
        }
        // The driver settings only, 23 writes per node (not the position
        // counter, which was not asked for), nothing to the silent one.
        const QStringList written = writes();
        QCOMPARE(written.filter(QRegularExpression("^4 ")).size(), 23);
        QCOMPARE(written.filter(QRegularExpression("^5 ")).size(), 23);
        // The silent node is given up at its first read, so no setting is sent to a node that
        // could not confirm it.
        QCOMPARE(written.filter(QRegularExpression("^3 ")).size(), 0);
        QCOMPARE(written.filter(QStringLiteral("MOTOR_POSITION")).size(), 0);
    }

    // A file that is not what it seems is refused whole, by name, before
    // anything is sent: a flag other than 0 or 1 (it would go out as 1), a
    // misspelt key (its value would silently stay as it was), a key twice.
    void params_set_refuses_a_doubtful_file_data()
    {
        // Only the "motor" object changes from row to row; the test puts the valid head of the
        // file around it.
        QTest::addColumn<QByteArray>("motor");
        QTest::addColumn<QString>("named");
        // Besides the bad flag the object holds a good kd of 9, so the row also shows that one bad
        // field keeps the good ones from being written.
        QTest::newRow("flag 5") << QByteArray(R"({"motor_enable": 5, "kd": 9})") << "motor.motor_enable";
        QTest::newRow("misspelt key") << QByteArray(R"({"subdivison": 16})") << "motor.subdivison";
        // Both entries are valid when taken alone. Which of them was meant cannot be known, so
        // neither is used.
        QTest::newRow("key twice") << QByteArray(R"({"kd": 9, "kd": 10})") << "motor.kd";
        // The JSON reader would keep the escaped spelling's 3000.
        QTest::newRow("key twice, once escaped") << QByteArray(R"({"max_current": 1500, "max_curr\u0065nt": 3000})")
                                                 << "key \"motor.max_current\" appears twice";
        // Refused by name like any value that is not a whole number, not passed over unwritten.
        QTest::newRow("null") << QByteArray(R"({"kp": null, "kd": 9})") << "\"motor.kp\" is not a whole number";
    }
    void params_set_refuses_a_doubtful_file()
    {
        QFETCH(QByteArray, motor);
        QFETCH(QString, named);
        const QString path = dir.filePath(QStringLiteral("doubtful.xqtparams"));
        write_file(path, R"({"format": "xqtparams", "format_version": 1, "motor": )" + motor + "}");
        bus->clear_frames();
        const Run run = zorvctl({"params", "set", path, "--node", "1", "--verify"});
        QCOMPARE(run.code, 2);
        QVERIFY2(run.err.contains(named), qPrintable(run.err));
        // No frame of any kind: the file is judged before the node is asked for anything, its
        // device type included.
        QCOMPARE(bus->frame_count(), 0);
    }

    // The position counter goes only when asked for.
    void params_set_position_only_when_asked()
    {
        const QString path = dir.filePath(QStringLiteral("position.xqtparams"));
        write_file(path, R"({"format": "xqtparams", "format_version": 1, "motor": {"motor_position": 777, "kd": 9}})");
        Run run = zorvctl({"params", "set", path, "--node", "1", "--json"});
        QVERIFY2(run.code == 0, qPrintable(run.err));
        // The command succeeds and writes kd alone, although the file holds a position too.
        QCOMPARE(writes(), QStringList{"1 W CLOSED_LOOP_PARAMETER_KD 9"});
        // Without this the list after the second run would begin with the write of the first.
        bus->clear_frames();
        run = zorvctl({"params", "set", path, "--node", "1", "--include-position", "--json"});
        QVERIFY2(run.code == 0, qPrintable(run.err));
        // The position takes both of its words in one frame, 777 being 00000309, and kd follows as
        // before.
        QCOMPARE(writes(), (QStringList{"1 M MOTOR_POSITION 00000309", "1 W CLOSED_LOOP_PARAMETER_KD 9"}));
    }

    void program_put_and_get()
    {
        const QString path = dir.filePath(QStringLiteral("prog.cmds"));
        // First the number of records, 2, low byte first, then four bytes each: letter, option and
        // a value with its low byte first. 41 02 E8 03 is "A" with option 2 and value 1000; 52 00
        // 05 00 is "R" with option 0 and value 5.
        const QByteArray bytes = command_set("02000000" "4102e803" "52000500");
        write_file(path, bytes);
        Run run = zorvctl({"program", "put", path, "--node", "1", "--save", "--autorun", "on"});
        QVERIFY2(run.code == 0, qPrintable(run.err));
        QCOMPARE(run.out, QStringLiteral("node 1: 2 commands written, stored, automatic run on\n"));
        // Automatic run is off before the first row changes and comes on only after the rows are
        // stored, so the controller does not run a half-written program. The pointer moves ahead
        // of each row. A row goes out with the value as high word, then option and letter: 03E8,
        // then 02 41. The pointer returns to 0 before the final save.
        QCOMPARE(requests(), QStringList({"1 W OFFLINE_AUTO_RUN 0", "1 W OFFLINE_CMD_NUMBER 2", "1 W OFFLINE_CMD_POINTER 0", "1 M OFFLINE_CMD 03E80241",
                                          "1 W OFFLINE_CMD_POINTER 1", "1 M OFFLINE_CMD 00050052", "1 W OFFLINE_CMD_SAVE 1", "1 W OFFLINE_AUTO_RUN 1",
                                          "1 W OFFLINE_CMD_POINTER 0", "1 W POWER_DOWN_AUTO_SAVE_ENABLE 2"}));
        const QString back = dir.filePath(QStringLiteral("back.cmds"));
        run = zorvctl({"program", "get", back, "--node", "1", "--json"});
        QVERIFY2(run.code == 0, qPrintable(run.err));
        QCOMPARE(at(run.out, "results/0/rows/0/command"), QJsonValue("A"));
        QCOMPARE(at(run.out, "results/0/rows/1/value"), QJsonValue(5));
        QFile f(back);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // There and back gives the same bytes, so nothing of the file is lost or put in another
        // order on its way through the controller.
        QCOMPARE(f.readAll(), bytes);
    }

    // One row more than the catalogue's MaxCmdCount (100): refused whole.
    void program_longer_than_the_controller_holds()
    {
        const QString path = dir.filePath(QStringLiteral("long.cmds"));
        // The file class writes 101 rows without objection, and each row is valid by itself, so
        // the count is what zorvctl has to refuse.
        CommandSetFile::save(path, std::vector<CommandRecord>(101, CommandRecord{'A', 0, 1}));
        const Run run = zorvctl({"program", "put", path, "--node", "1"});
        QCOMPARE(run.code, 2);
        // Both numbers must be in the message: how many rows the file has and how many are
        // allowed.
        QVERIFY2(run.err.contains(QLatin1String("101")) && run.err.contains(QLatin1String("100")), qPrintable(run.err));
        QCOMPARE(requests(), QStringList());
    }

    // What the catalogue or the file refuses is refused whole, in the
    // window's words, before the first frame.
    void program_refused_before_sending_data()
    {
        QTest::addColumn<QByteArray>("records");
        QTest::addColumn<QString>("message");
        // 5A is the letter "Z". The file is well formed, and its length fits its count.
        QTest::newRow("unknown letter") << QByteArray("01000000" "5a000100") << "refused.cmds: ";
        QTest::newRow("unknown option") << QByteArray("01000000" "41090100") << "refused.cmds: ";
        // The first record is a good one and only the second, with 2C 01 for 300, is over the
        // limit, so a check that stops after the first row would miss it.
        QTest::newRow("value over the limit") << QByteArray("02000000" "41000100" "56022c01") << "refused.cmds: ";
        // The count promises 2 records, but the second ends after two of its four bytes. The
        // complete one is not sent either.
        QTest::newRow("cut short") << QByteArray("02000000" "41000100" "4100")
                                   << "refused.cmds is cut short: 1 of 2 records complete; nothing sent";
    }
    void program_refused_before_sending()
    {
        QFETCH(QByteArray, records);
        QFETCH(QString, message);
        const QString path = dir.filePath(QStringLiteral("refused.cmds"));
        write_file(path, command_set(records.constData()));
        const Run run = zorvctl({"program", "put", path, "--node", "1"});
        QCOMPARE(run.code, 2);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QCOMPARE(run.err.count(u'\n'), 1);
        QCOMPARE(bus->frame_count(), 0);
    }

    // An id another station answers at is refused from the probes: the
    // bus's state, exit status 1, nothing written.
    void set_id_guards_and_probes()
    {
        // Node 4 is on the bus, so the new id is taken. Two nodes with one id would answer at the
        // same time and neither could be reached alone.
        Run run = zorvctl({"set-id", "4", "--node", "1", "--yes", "--json"});
        QCOMPARE(run.code, 1);
        QCOMPARE(at(run.out, "results/0/ok"), QJsonValue(false));
        QCOMPARE(at(run.out, "results/0/error/kind"), QJsonValue("refused"));
        QCOMPARE(writes(), QStringList());
        // Leaves out the probes of the refused try, so that the list below belongs to the change
        // to 9.
        bus->clear_frames();
        run = zorvctl({"set-id", "9", "--node", "1", "--yes"});
        QVERIFY2(run.code == 0, qPrintable(run.err));
        QCOMPARE(run.out, QStringLiteral("node 1 now answers as node 9\n"));
        // The save goes out twice, to the old id and then to the new one, so it finds the node
        // whichever of them it listens at by then.
        QCOMPARE(writes(), QStringList({"1 W MODBUS_SLAVE_ADDRESS 9", "1 W POWER_DOWN_AUTO_SAVE_ENABLE 2", "9 W POWER_DOWN_AUTO_SAVE_ENABLE 2"}));
        std::vector<int> ids = bus->node_ids();
        // Sorted because the order in which the bus lists its nodes is not what is tested: 1 must
        // be gone and 9 must be there.
        std::sort(ids.begin(), ids.end());
        QCOMPARE(ids, (std::vector<int>{2, 4, 9}));
    }

    void status_watch_ends_cleanly_on_ctrl_c()
    {
        // Started by hand, since zorvctl() gives its result only when the program has ended, and a
        // watch runs until it is interrupted.
        QProcess p;
        p.start(program(), {"status", "--watch", "--interval", "0.1", "--node", "1", "--port", bus->port_name()});
        QVERIFY(p.waitForStarted());
        QByteArray out;
        // The condition is evaluated again and again, and a read takes its bytes out of the pipe,
        // so each piece has to be added to out. Two lines prove that the watch repeats.
        QTRY_VERIFY_WITH_TIMEOUT((out += p.readAllStandardOutput()).count('\n') >= 2, 10000);
        ::kill(static_cast<pid_t>(p.processId()), SIGINT);
        QVERIFY(p.waitForFinished(10000));
        // A process killed by the signal itself would count as crashed. A normal exit with code 0
        // means that the program caught the signal and ended on its own.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        // Picks up what was printed between the last look and the end, so that the final line is
        // checked too.
        out += p.readAllStandardOutput();
        for (const QByteArray &line : out.trimmed().split('\n')) {
            // Each line must be a complete object by itself. A line cut off by the signal would
            // parse to an empty object and fail at "command".
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            QCOMPARE(o.value("command").toString(), QStringLiteral("status"));
            const QJsonObject result = o.value("results").toArray().at(0).toObject();
            QCOMPARE(result.value("node").toInt(), 1);
            QVERIFY(result.contains("controller_flags"));
        }
        // Ctrl+C ends it with the counts, one line.
        const QByteArray err = p.readAllStandardError();
        QVERIFY2(err.startsWith("zorvctl: status watch: ") && err.count('\n') == 1, err.constData());
    }

    void trace_lines_go_to_standard_error()
    {
        const Run run = zorvctl({"read", "GROUP_ID", "--node", "1", "--trace"});
        QCOMPARE(run.code, 0);
        // The request is spelt out up to its CRC: register 200E is 8206, the address of GROUP_ID,
        // and the count is 1. The CRC bytes may be any, here and in the reply. Nothing may come
        // before or after the two lines.
        static const QRegularExpression line(QStringLiteral(
            "^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} >>> 01 03 20 0E 00 01( [0-9A-F]{2}){2}\n"
            "\\d\\d:\\d\\d:\\d\\d\\.\\d{3} <<< 01 03 02 00 00( [0-9A-F]{2}){2}\n$"));
        QVERIFY2(line.match(run.err).hasMatch(), qPrintable(run.err));
    }

    void every_command_has_help_with_an_example()
    {
        for (const QString &command : {"scan", "info", "status", "params", "save", "move", "stop", "ports",
                                       "program", "set-id", "set-baud", "read", "write"}) {
            // Help needs no --node and no other argument, even for commands that refuse to run
            // without them.
            const Run run = zorvctl({command, "--help"});
            QCOMPARE(run.code, 0);
            QVERIFY2(run.out.startsWith("Usage: zorvctl " + command) && run.out.contains("Example:\n  zorvctl " + command),
                     qPrintable(run.out));
        }
        // Asking for help must not reach the bus, though the port was there to be used.
        QCOMPARE(requests(), QStringList());
    }

    // An independent master reads what zorvctl wrote.
    void mbpoll_reads_what_zorvctl_wrote()
    {
        // Fails and does not skip: a skipped test would pass unnoticed on a machine without the
        // tool, and the comparison would not be made.
        if (QStandardPaths::findExecutable(QStringLiteral("mbpoll")).isEmpty())
            QFAIL("mbpoll is not installed (Debian package mbpoll)");
        QCOMPARE(zorvctl({"write", "GROUP_ID", "1234", "--node", "4"}).code, 0);
        QProcess p;
        // Puts errors of mbpoll into the same text, so that they show up in the message if the
        // value is not found.
        p.setProcessChannelMode(QProcess::MergedChannels);
        // With -0 the addresses count from 0, so 8206 is the number sent on the line; counted from
        // 1, mbpoll would ask for the register before it. -t 4 selects holding registers, and -1
        // makes it poll once and end.
        p.start(QStringLiteral("mbpoll"), {"-m", "rtu", "-b", "9600", "-P", "none", "-0", "-t", "4", "-o", "0.5", "-a",
                                           "4", "-r", "8206", "-c", "1", "-1", bus->port_name()});
        QVERIFY(p.waitForFinished(10000));
        const QString out = QString::fromLocal8Bit(p.readAll());
        QCOMPARE(p.exitCode(), 0);
        QVERIFY2(out.contains(QStringLiteral("[8206]: \t1234\n")), qPrintable(out));
    }
};

QTEST_GUILESS_MAIN(TestZorvctl)
#include "test_zorvctl.moc"
