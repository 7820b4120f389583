// zorvctl as a production line's scripts use it, run as a process against
// the simulated bus: Ctrl+C and SIGTERM between units of work with the
// outcome so far, the dry run's frames (decoded) with nothing sent, registers
// read and written as the map types them, every check made before the port
// is opened, a refused read named as such, the watch across a restarted bus,
// the line settings over a device server, a locked port's holder, --quiet,
// the program read's automatic-run switch and its exact line when the
// switch, the save or the restore fails, a program as text, the warning of
// an id a default scan misses, the JSON of every command against its schema,
// and the man page and completion made from the help.
#include "model/command_set_file.h"
#include "sim_bus.h"
#include "support/pty_peer.h"
#include "support/ser2net_server.h"
#include "support/zorvctl_process.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

using A = Xqt518Nw_Address;
using namespace zorvctl_process;

namespace {

// The requests of a dry run's output lines, described as the bus describes
// frames; each line has the log's decoding after two spaces.
QStringList dry_run_requests(const QString &out)
{
    // Capture 1 is the run of hex bytes. The two spaces after it end the bytes and begin the
    // decoding, so a decoding that itself starts with hex digits is not taken for data.
    static const QRegularExpression line(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} >>> ((?:[0-9A-F]{2} )*[0-9A-F]{2})  \\S.*$"));
    QStringList requests;
    // Lines of other shapes, such as the skipped checks and the closing "nothing sent", are passed
    // over. If the log's line format changes, the list comes back empty and the comparison with
    // the expected frames fails.
    for (const QString &l : out.split(u'\n')) {
        const auto m = line.match(l);
        if (m.hasMatch())
            requests << frames::describe(frames::from_hex(m.captured(1).toLatin1().constData()));
    }
    return requests;
}

// With ZORV_SOURCE_DIR unset the path starts at /cli. Python then normally can't open the schema,
// and schema_problems returns that as a failure text instead of an empty result.
QString schema_path()
{
    return qEnvironmentVariable("ZORV_SOURCE_DIR") + QStringLiteral("/cli/zorvctl-results.schema.json");
}

// What python3-jsonschema finds wrong with each document (one per file), empty when all match.
QString schema_problems(const QStringList &files)
{
    // The schema itself is checked first: a malformed one raises, which ends the script with a
    // non-zero code. Mismatches in the documents are printed, one line per error with its place in
    // the document, and leave the exit code at 0.
    static const char *script = R"(
import json, sys, jsonschema
schema = json.load(open(sys.argv[1]))
jsonschema.Draft202012Validator.check_schema(schema)
bad = []
for path in sys.argv[2:]:
    for error in jsonschema.Draft202012Validator(schema).iter_errors(json.load(open(path))):
        bad.append("%s: %s at %s" % (path, error.message, list(error.absolute_path)))
print("\n".join(bad))
)";
    QProcess p;
    // With -c, Python puts "-c" in sys.argv[0], so the schema is argv[1] and the documents start
    // at argv[2], as the script reads them.
    p.start(QStringLiteral("python3"), QStringList{"-c", QString::fromLatin1(script), schema_path()} + files);
    // Python missing, the module missing, an unreadable schema, a document that is not JSON, or
    // more than a minute's run all end here. The returned text is not empty, so callers comparing
    // with an empty string fail too.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("python3-jsonschema failed: ") + QString::fromUtf8(p.readAllStandardError());
    // print adds a newline even to an empty list; trimming it makes "all match" the empty string.
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

// Drives the zorvctl binary from outside and checks three things against each other: its exit
// code, its two output streams, and the frames the simulated bus recorded. init gives each test,
// and each data row, a bus of its own, while the temporary folder is shared by all of them. Short
// commands go through zorvctl(); those that must be signalled or read while running go through
// start().
class TestZorvctlLines : public QObject {
    Q_OBJECT

    std::unique_ptr<SimBus> bus;
    // Lives as long as the test object, so files written by one test are still there for the next.
    // A test that depends on a file's content writes it first.
    QTemporaryDir dir;

    // Waits for the command to end and returns its code and both outputs. Tests that add --port to
    // args count on that option winning over the bus's port given here.
    Run zorvctl(const QStringList &args) { return run(bus->port_name(), args); }

    // Frames recorded since the start or the last clear_frames, as text. In "1 R MOTOR_POSITION 2"
    // the last number is how many registers are read; "1 W MAX_SPEED 7" writes one word in
    // decimal; "1 M MAX_SPEED 00001388" writes several words, shown in hex.
    QStringList requests() const
    {
        // Builds a new list on every call, so while zorvctl is still running two calls can differ.
        // The tests here call it once the process has ended.
        QStringList out;
        for (const SimFrame &f : bus->frames())
            out << frames::describe(f.request);
        return out;
    }

    // zorvctl started on the bus, for a test that signals it or reads it as it goes.
    std::unique_ptr<QProcess> start(const QStringList &args, const QString &port = {})
    {
        // The caller owns the process. QProcess kills a child that is still running when it is
        // destroyed, so a check that fails and returns early does not leave a zorvctl behind on
        // the bus.
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The port goes in through the environment, leaving args as a user would type them. An
        // empty port means the test's own bus; the watch test passes its link instead.
        env.insert(QStringLiteral("ZORV_PORT"), port.isEmpty() ? bus->port_name() : port);
        p->setProcessEnvironment(env);
        p->start(program(), args);
        // QVERIFY can't be used here because it returns without a value, and this function returns
        // a pointer. qFatal ends the whole test program instead.
        if (!p->waitForStarted())
            qFatal("zorvctl did not start");
        return p;
    }

    // Writes a command set file of identical rows: command 'A', option 0, value 1. On the bus such
    // a row is "1 M OFFLINE_CMD 00010041": the word 0001 is the value, and 0041 holds the letter A
    // (0x41) with option 0. The row count is in the file name, so programs of different lengths
    // can exist side by side.
    QString program_file(int rows)
    {
        const QString path = dir.filePath(QStringLiteral("rows%1.cmds").arg(rows));
        CommandSetFile::save(path, std::vector<CommandRecord>(std::size_t(rows), CommandRecord{'A', 0, 1}));
        return path;
    }

    // Two parameters, enough to show an order: kp comes first in the file, yet the dry run's
    // expected frames write SUBDIVISION_NUMBER before CLOSED_LOOP_PARAMETER_KP. Changing a value
    // here means changing those frames as well.
    QString param_file()
    {
        const QString path = dir.filePath(QStringLiteral("kp.xqtparams"));
        write_file(path, R"({"format": "xqtparams", "format_version": 1, "source": {"device_type": 1},
                            "motor": {"kp": 100, "subdivision": 32}})");
        return path;
    }

private slots:
    void initTestCase()
    {
        // Qt Test runs no further tests when initTestCase fails, so a binary that was not built
        // gives one clear message with its path instead of a failure per test.
        QVERIFY2(QFileInfo::exists(program()), qPrintable(program()));
        QVERIFY(dir.isValid());
    }
    // Nodes 1 (closed-loop) and 2 (open-loop); id 3 is silent.
    void init()
    {
        // Runs before each data row as well as each plain test. Registers, faults, changed ids and
        // recorded frames from an earlier row are therefore gone, and a frame count starts at 0.
        bus = std::make_unique<SimBus>();
        bus->add_node(1, 1);
        bus->add_node(2, 0);
        bus->start();
    }
    // Runs after a failed test too, so the bus is taken down before init makes the next one.
    void cleanup() { bus.reset(); }

    // Stopped between two rows: the rows the controller confirmed are named,
    // and they are the rows that went out.
    void a_signal_stops_a_program_put_between_rows_data()
    {
        // The exit codes follow the shell's rule of 128 plus the signal's number: SIGINT is 2,
        // giving 130, and SIGTERM is 15, giving 143.
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("name");
        QTest::newRow("SIGINT") << int(SIGINT) << 130 << "SIGINT";
        QTest::newRow("SIGTERM") << int(SIGTERM) << 143 << "SIGTERM";
    }
    void a_signal_stops_a_program_put_between_rows()
    {
        QFETCH(int, signal);
        QFETCH(int, code);
        QFETCH(QString, name);
        // A hundred rows keep the command busy long enough for the signal to arrive in the middle.
        // --save is asked for so that the check on the last frame can show that the save was left
        // out.
        auto p = start({"program", "put", program_file(100), "--node", "1", "--save", "--json"});
        // Going by the dry run's frames for program put, two frames set up and two more go out per
        // row (pointer, then command). Twelve frames are then about five rows, so the signal comes
        // after some rows are written and well before the hundredth.
        QVERIFY(bus->wait_for_frames(12, 20000));
        ::kill(static_cast<pid_t>(p->processId()), signal);
        QVERIFY(p->waitForFinished(20000));
        QCOMPARE(p->exitCode(), code);
        const QString out = QString::fromUtf8(p->readAllStandardOutput());
        const QString err = QString::fromUtf8(p->readAllStandardError());
        QVERIFY2(err.contains("stopped by " + name), qPrintable(err));
        QCOMPARE(at(out, "interrupted"), QJsonValue(true));
        QCOMPARE(at(out, "results/0/ok"), QJsonValue(false));
        QCOMPARE(at(out, "results/0/error/kind"), QJsonValue("interrupted"));
        // The exact row depends on timing, so it is read from the result and only bounded here.
        // The later checks compare the report with itself and with the bus.
        const int written = at(out, "results/0/written").toInt();
        QVERIFY2(written > 0 && written < 100, qPrintable(out));
        // Steps are counted from 1 and name the row that was not done: with 5 rows written the
        // step is 6 and the message says "5 of 100 rows".
        QCOMPARE(at(out, "results/0/error/step"), QJsonValue(written + 1));
        QVERIFY2(at(out, "results/0/error/message").toString().contains(QStringLiteral("%1 of 100 rows").arg(written)), qPrintable(out));
        // Each row confirmed went out whole; nothing after the stop (no save).
        QCOMPARE(requests().filter(QStringLiteral("1 M OFFLINE_CMD ")).size(), written);
        // A row is its pointer write followed by its command write. A stop between the two would
        // leave OFFLINE_CMD_POINTER as the last frame, and a save would leave
        // POWER_DOWN_AUTO_SAVE_ENABLE; both fail here.
        QCOMPARE(requests().last().startsWith(QLatin1String("1 M OFFLINE_CMD ")), true);
    }

    // params set stops between nodes: SIGTERM during the silent node's type
    // read leaves every node unwritten, each with its result.
    void a_signal_stops_params_set_between_nodes()
    {
        // The silent node stands in the middle on purpose: node 1 has been asked before it, and
        // node 2 is still to come when the signal arrives.
        auto p = start({"params", "set", param_file(), "--node", "1,3,2", "--json"});
        // The first frame goes to node 1 and the second to node 3. Nothing answers the second, so
        // the wait for its reply is the time in which the signal lands.
        QVERIFY(bus->wait_for_frames(2, 20000));
        ::kill(static_cast<pid_t>(p->processId()), SIGTERM);
        QVERIFY(p->waitForFinished(20000));
        QCOMPARE(p->exitCode(), 143);
        const QString out = QString::fromUtf8(p->readAllStandardOutput());
        // Results keep the order of --node: 1, 3, 2. Node 1 is reported as interrupted as well,
        // although it can answer, because nothing was written to it.
        for (const int i : {0, 1, 2}) {
            QCOMPARE(at(out, QStringLiteral("results/%1/ok").arg(i)), QJsonValue(false));
            QCOMPARE(at(out, QStringLiteral("results/%1/error/kind").arg(i)), QJsonValue("interrupted"));
        }
        // Matches a single (W) or multiple (M) write to any node. The types of all nodes are read
        // before the first write, so a stop in that phase must leave no write at all.
        QCOMPARE(requests().filter(QRegularExpression(QStringLiteral("^\\d+ [WM] "))), QStringList());
        // No read of node 2 either: the command stops after the node it is waiting for and does
        // not finish the list first.
        QCOMPARE(requests().filter(QStringLiteral("2 R ")), QStringList());
    }

    // An interrupted scan lists what it found and the ids it did probe.
    void an_interrupted_scan_names_the_ids_probed()
    {
        auto p = start({"scan", "--json"});
        // Far fewer frames than the 126 ids of the default range need, so the scan is certain to
        // be under way still.
        QVERIFY(bus->wait_for_frames(8, 20000));
        ::kill(static_cast<pid_t>(p->processId()), SIGINT);
        QVERIFY(p->waitForFinished(20000));
        QCOMPARE(p->exitCode(), 130);
        const QString out = QString::fromUtf8(p->readAllStandardOutput());
        int last = 0;
        // A probe reads one register, the slave address. The trailing 1 and the end anchor keep
        // out longer reads, which would not show that an id was probed.
        static const QRegularExpression probe(QStringLiteral("^(\\d+) R MODBUS_SLAVE_ADDRESS 1$"));
        for (const QString &r : requests())
            if (const auto m = probe.match(r); m.hasMatch())
                last = std::max(last, m.captured(1).toInt());
        // At least 3, because nodes 1 and 2 must both have been found for the checks below; under
        // 126, because otherwise the scan was finished and not interrupted.
        QVERIFY(last >= 3 && last < 126);
        QCOMPARE(at(out, "from"), QJsonValue(1));
        // "to" is the last id that went out on the bus, not the 126 that was planned. A script can
        // then tell ids that were silent from ids that were not tried.
        QCOMPARE(at(out, "to"), QJsonValue(last));
        QCOMPARE(at(out, "interrupted"), QJsonValue(true));
        QCOMPARE(at(out, "results/1/node"), QJsonValue(2));
        QVERIFY(p->readAllStandardError().contains(QStringLiteral("probed ids 1 to %1 of 1 to 126").arg(last).toUtf8()));
    }

    // Values are checked in the form they take on the wire. 5000 is 0x1388, sent as the 32-bit
    // 00001388; -200 is 2^32 - 200, or FFFFFF38; 19200 is 0x4B00. "skipped" counts the steps that
    // depend on a reply, which a dry run can't have.
    void a_dry_run_prints_the_frames_and_sends_nothing_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("frames");
        QTest::addColumn<int>("skipped");
        QTest::newRow("write typed") << QStringList{"write", "MAX_SPEED", "5000", "--node", "1"}
                                     << QStringList{"1 M MAX_SPEED 00001388"} << 0;
        QTest::newRow("write negative") << QStringList{"write", "MOTOR_POSITION", "-200", "--node", "1,2"}
                                        << QStringList{"1 M MOTOR_POSITION FFFFFF38", "2 M MOTOR_POSITION FFFFFF38"} << 0;
        // The save is listed twice, once for the old id 1 and once for the new id 9. The two
        // skipped steps are the ones that need a read.
        QTest::newRow("set-id") << QStringList{"set-id", "9", "--yes", "--node", "1"}
                                << QStringList{"1 W MODBUS_SLAVE_ADDRESS 9", "1 W POWER_DOWN_AUTO_SAVE_ENABLE 2", "9 W POWER_DOWN_AUTO_SAVE_ENABLE 2"} << 2;
        // A dry run changes nothing: it needs no --yes.
        QTest::newRow("set-id without --yes") << QStringList{"set-id", "9", "--node", "1"}
                                              << QStringList{"1 W MODBUS_SLAVE_ADDRESS 9", "1 W POWER_DOWN_AUTO_SAVE_ENABLE 2", "9 W POWER_DOWN_AUTO_SAVE_ENABLE 2"} << 2;
        QTest::newRow("set-baud") << QStringList{"set-baud", "19200", "--yes", "--node", "1"}
                                  << QStringList{"1 M MODBUS_RTU_BAUDRATE 00004B00", "1 W POWER_DOWN_AUTO_SAVE_ENABLE 2"} << 2;
        QTest::newRow("set-baud without --yes") << QStringList{"set-baud", "19200", "--node", "1"}
                                                << QStringList{"1 M MODBUS_RTU_BAUDRATE 00004B00", "1 W POWER_DOWN_AUTO_SAVE_ENABLE 2"} << 2;
        QTest::newRow("params set") << QStringList{"params", "set", "PARAMS", "--node", "1,2", "--verify"}
                                    << QStringList{"1 W SUBDIVISION_NUMBER 32", "1 W CLOSED_LOOP_PARAMETER_KP 100",
                                                   "2 W SUBDIVISION_NUMBER 32", "2 W CLOSED_LOOP_PARAMETER_KP 100"} << 3;
        QTest::newRow("program put") << QStringList{"program", "put", "PROGRAM", "--node", "1"}
                                     << QStringList{"1 W OFFLINE_AUTO_RUN 0", "1 W OFFLINE_CMD_NUMBER 2", "1 W OFFLINE_CMD_POINTER 0", "1 M OFFLINE_CMD 00010041",
                                                    "1 W OFFLINE_CMD_POINTER 1", "1 M OFFLINE_CMD 00010041"} << 0;
    }
    void a_dry_run_prints_the_frames_and_sends_nothing()
    {
        QFETCH(QStringList, args);
        QFETCH(QStringList, frames);
        QFETCH(int, skipped);
        // The data rows can't know the file paths, so PARAMS and PROGRAM are swapped for them
        // here. The match is case-sensitive, which leaves the command words "params" and "program"
        // alone.
        args.replaceInStrings(QStringLiteral("PARAMS"), param_file()).replaceInStrings(QStringLiteral("PROGRAM"), program_file(2));
        // This run has the real bus as its port, so the frame count at the end shows that nothing
        // was sent even though sending was possible.
        const Run text = zorvctl(args + QStringList{"--dry-run"});
        QVERIFY2(text.code == 0, qPrintable(text.err));
        QCOMPARE(dry_run_requests(text.out), frames);
        // Each frame decoded as the log view decodes it.
        if (args.first() == u"write" && args.contains(QStringLiteral("MAX_SPEED")))
            QVERIFY2(text.out.contains(QLatin1String(" 16 EE  01 M MAX_SPEED = 5000\n")), qPrintable(text.out));
        // The expected number covers the whole output, not each node: "params set" with --verify
        // on two nodes gives 3.
        QCOMPARE(text.out.count(QStringLiteral("skipped (dry run, needs a read): ")), skipped);
        // The leading space in " written" matches the success line "node 1: ... written", which
        // would claim a write that did not take place.
        QVERIFY2(!text.out.contains(QLatin1String(" written")) && text.out.contains(QLatin1String("dry run, nothing sent")), qPrintable(text.out));
        // No port is opened: one that does not exist will do.
        const Run json = zorvctl(args + QStringList{"--dry-run", "--json", "--port", dir.filePath("no-such-tty")});
        QVERIFY2(json.code == 0, qPrintable(json.err));
        QCOMPARE(at(json.out, "dry_run"), QJsonValue(true));
        // "frames" and "decoded_frames" run in parallel, one entry per request, so both must have
        // the length of the expected list.
        QCOMPARE(at(json.out, "frames").toArray().size(), frames.size());
        QCOMPARE(at(json.out, "decoded_frames").toArray().size(), frames.size());
        QCOMPARE(at(json.out, "results/0/written"), QJsonValue(0));
        QCOMPARE(at(json.out, "skipped_checks").toArray().size(), skipped);
        // Covers both runs above, since the bus has been recording from init onwards.
        QCOMPARE(bus->frame_count(), 0);
    }

    // The type in the register map decides how many registers are read and which write is used.
    // MOTOR_POSITION without a count reads 2 registers and shows one number; with --raw the count
    // 2 is given and each word has its own line. MAX_SPEED goes out as a 32-bit M write, or as a
    // single-word W write with --raw.
    void registers_by_name_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QStringList>("frames");
        QTest::newRow("read signed 32-bit") << QStringList{"read", "MOTOR_POSITION"}
                                            << "NODE  REGISTER  NAME            VALUE\n1     24590     MOTOR_POSITION  -200\n"
                                            << QStringList{"1 R MOTOR_POSITION 2"};
        QTest::newRow("read raw words") << QStringList{"read", "MOTOR_POSITION", "2", "--raw"}
                                        << "NODE  REGISTER  NAME            VALUE\n1     24590     MOTOR_POSITION  65535\n"
                                           "1     24591     -               65336\n"
                                        << QStringList{"1 R MOTOR_POSITION 2"};
        // Text is packed two characters to a register: the 8 registers read hold up to 16
        // characters, of which the name uses 10.
        QTest::newRow("read text") << QStringList{"read", "DEVICE_NAME"}
                                   << "NODE  REGISTER  NAME         VALUE\n1     4122      DEVICE_NAME  XQT518NW-1\n"
                                   << QStringList{"1 R DEVICE_NAME 8"};
        QTest::newRow("write 32-bit") << QStringList{"write", "MAX_SPEED", "5000"} << "node 1: 24579 (MAX_SPEED) written\n"
                                      << QStringList{"1 M MAX_SPEED 00001388"};
        QTest::newRow("write negative") << QStringList{"write", "STEP_COMMAND", "-1"} << "node 1: 24581 (STEP_COMMAND) written\n"
                                        << QStringList{"1 M STEP_COMMAND FFFFFFFF"};
        QTest::newRow("write raw word") << QStringList{"write", "MAX_SPEED", "7", "--raw"} << "node 1: 24579 (MAX_SPEED) written\n"
                                        << QStringList{"1 W MAX_SPEED 7"};
    }
    void registers_by_name()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, output);
        QFETCH(QStringList, frames);
        // The two words are -200 with the high word at the lower address: FFFF then FF38. Typed,
        // they read as -200; raw, as 65535 and 65336. Swapped words would give another number.
        QVERIFY(bus->set_reg(1, A::MOTOR_POSITION, 0xFFFF));
        QVERIFY(bus->set_reg(1, value(A::MOTOR_POSITION) + 1, 0xFF38));
        bus->clear_frames();
        // Node 1 is added here for all rows, so the expected outputs and frames name that node.
        const Run run = zorvctl(args << "--node" << "1");
        QVERIFY2(run.code == 0, qPrintable(run.err));
        QCOMPARE(run.out, output);
        QCOMPARE(requests(), frames);
    }

    // Arguments, values and output folders are checked before the port is
    // opened: a missing port does not hide bad input (exit 2, not 3).
    void refused_before_the_port_is_opened_data()
    {
        // Messages are matched in part, so a row holds just the words that tell its cause. Where
        // the register's type matters the message must name it, because the allowed range follows
        // from it: 0 to 65535 for GROUP_ID, from -2147483648 for MAX_SPEED.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("unsigned register, negative") << QStringList{"write", "GROUP_ID", "-1", "--node", "1"}
                                                     << "GROUP_ID (unsigned 16-bit) VALUE must be a whole number from 0 to 65535, not \"-1\"";
        QTest::newRow("signed register, too large") << QStringList{"write", "MAX_SPEED", "3000000000", "--node", "1"}
                                                    << "MAX_SPEED (signed 32-bit) VALUE must be a whole number from -2147483648";
        // "-1" has to be taken as the ROW argument and then refused for its range. Read as an
        // option, it would give a different message.
        QTest::newRow("negative row") << QStringList{"program", "run", "-1", "--node", "1"} << "ROW must be a whole number from 0";
        QTest::newRow("write-only register") << QStringList{"read", "MODBUS_RTU_BAUDRATE", "--node", "1"} << "write-only";
        QTest::newRow("params get folder") << QStringList{"params", "get", "/nonexistent/dir/x.xqtparams", "--node", "1"}
                                           << "the folder /nonexistent/dir does not exist";
        QTest::newRow("program get folder") << QStringList{"program", "get", "/nonexistent/x.cmds", "--node", "1"}
                                            << "the folder /nonexistent does not exist";
        // A not-a-number value compares false with any limit, so a plain "below the minimum" test
        // lets it through. It has its own row for that reason, next to infinity and zero.
        QTest::newRow("interval nan") << QStringList{"status", "--watch", "--interval", "nan", "--node", "1"} << "--interval";
        QTest::newRow("interval inf") << QStringList{"status", "--watch", "--interval", "inf", "--node", "1"} << "--interval";
        QTest::newRow("interval 0") << QStringList{"status", "--watch", "--interval", "0", "--node", "1"} << "--interval";
        // A dry run lists writes. A command whose purpose is to read has nothing to list, so the
        // option is refused.
        QTest::newRow("dry run of a read") << QStringList{"params", "get", "--dry-run", "--node", "1"} << "--dry-run";
    }
    void refused_before_the_port_is_opened()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        // With both a bad argument and a missing port, the exit code shows which was looked at
        // first: 2 for the argument, 3 for the port.
        const Run missing = zorvctl(args + QStringList{"--port", dir.filePath("no-such-tty")});
        QCOMPARE(missing.code, 2);
        QVERIFY2(missing.err.contains(message), qPrintable(missing.err));
        // One line, and no usage text after it, so a script's log keeps the cause in view.
        QCOMPARE(missing.err.count(u'\n'), 1);
        // The same arguments with a working port must fail in the same way and leave the bus
        // untouched.
        const Run present = zorvctl(args);
        QCOMPARE(present.code, 2);
        QCOMPARE(bus->frame_count(), 0);
    }

    // The controller's refusal is told as one, after the read's attempts.
    void a_refused_read_names_the_exception()
    {
        // The fault is written as register, then exception code: register 100 answers with
        // exception 2. An empty string back means that the bus accepted the setting.
        QCOMPARE(bus->apply_fault(QStringLiteral("exception=100:2")), QString());
        const Run run = zorvctl({"read", "100", "--node", "1", "--json"});
        QCOMPARE(run.code, 1);
        // The "(-)" is where the register's name would be; the map has none for 100. With --json
        // the message still goes to the error stream, and standard output carries the document.
        QVERIFY2(run.err.contains(QLatin1String("register 100 (-): refused: exception 02 (illegal data address)")), qPrintable(run.err));
        QCOMPARE(at(run.out, "results/0/error/kind"), QJsonValue("exception"));
        QCOMPARE(at(run.out, "results/0/error/exception"), QJsonValue(2));
        // Three requests for one read: the refusal is tried again like any failed attempt, and
        // reported once.
        QCOMPARE(requests().size(), 3);
    }

    // The watch goes on across a simulated bus that is restarted at the same
    // path, and Ctrl+C ends it with its counts.
    void status_watch_opens_a_lost_link_again()
    {
        // A pseudo-terminal's own path can differ at each start, so the simulator is given a fixed
        // link. The watch opens the link and finds the second simulator under the same name.
        const QString link = dir.filePath(QStringLiteral("watched-tty"));
        const QString sim = qEnvironmentVariable("ZORV_BIN_DIR", QStringLiteral(".")) + QStringLiteral("/xqt518nw-sim");
        auto start_sim = [&] {
            auto s = std::make_unique<QProcess>();
            s->start(sim, {"--nodes", "1", "--link", link});
            // Its first line, the pseudo-terminal's path, says it serves.
            if (!s->waitForStarted() || !s->waitForReadyRead(10000))
                qFatal("xqt518nw-sim did not start");
            return s;
        };
        auto first_sim = start_sim();
        auto p = start({"status", "--watch", "--interval", "0.1", "--node", "1", "--json"}, link);
        QByteArray out;
        // The macro evaluates its expression again and again, so each round adds whatever has
        // arrived to out. One JSON line is one poll, and the first shows that the link worked
        // before it is cut.
        QTRY_VERIFY_WITH_TIMEOUT((out += p->readAllStandardOutput()).count('\n') >= 1, 10000);
        first_sim->terminate();
        // The first simulator must be gone before the second is started, since both use the same
        // link path.
        QVERIFY(first_sim->waitForFinished(10000));
        QByteArray err;
        // The second simulator is held back until the watch has noticed the loss and said so.
        // Started earlier, it could hide the outage that the test is about.
        QTRY_VERIFY_WITH_TIMEOUT((err += p->readAllStandardError()).contains("opening it again"), 20000);
        auto second_sim = start_sim();
        QTRY_VERIFY_WITH_TIMEOUT((err += p->readAllStandardError()).contains("open again"), 30000);
        const int before = int(out.count('\n'));
        QTRY_VERIFY_WITH_TIMEOUT((out += p->readAllStandardOutput()).count('\n') >= before + 2, 10000);
        ::kill(static_cast<pid_t>(p->processId()), SIGINT);
        QVERIFY(p->waitForFinished(20000));
        // Ctrl+C is the normal way to end a watch, so the code is 0 when the last poll went well,
        // not the 130 of an interrupted scan.
        QCOMPARE(p->exitCode(), 0);
        // Both streams are read once more after the exit: the summary with its counts is written
        // at the end, after the last polling read.
        err += p->readAllStandardError();
        QVERIFY2(err.contains(", 1 reconnects"), err.constData());
        out += p->readAllStandardOutput();
        // The last document is the one that matters: polls during the outage may have failed, but
        // the final one must have reached the node again.
        const QByteArray last = out.trimmed().split('\n').last();
        QCOMPARE(at(QString::fromUtf8(last), "results/0/ok"), QJsonValue(true));
    }

    // A watch whose node is silent when it ends exits 1.
    void a_status_watch_ending_on_an_error_exits_1()
    {
        // Node 3 is not on the bus, so each poll fails while the port itself stays fine. This
        // separates a silent node from a lost link.
        auto p = start({"status", "--watch", "--interval", "0.1", "--node", "3", "--json"});
        QByteArray out;
        // A poll must be complete before the signal, otherwise there would be no last result to
        // decide the exit code.
        QTRY_VERIFY_WITH_TIMEOUT((out += p->readAllStandardOutput()).count('\n') >= 1, 10000);
        QCOMPARE(at(QString::fromUtf8(out.split('\n').first()), "results/0/error/kind"), QJsonValue("no_reply"));
        ::kill(static_cast<pid_t>(p->processId()), SIGINT);
        QVERIFY(p->waitForFinished(20000));
        QCOMPARE(p->exitCode(), 1);
        QVERIFY(p->readAllStandardError().contains("the last poll failed"));
    }

    // Over a device server the line settings are the server's: said, not ignored.
    void line_settings_over_tcp_are_the_device_servers_data()
    {
        // Both rows are expected to succeed: the notice is a warning beside the result, not an
        // error. The first names the options that have no effect, the second tells the user what
        // to set on the server.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("notice");
        QTest::newRow("status --baud") << QStringList{"status", "--node", "1", "--baud", "19200", "--parity", "E"}
                                       << "--baud, --parity: the line settings belong to the device server";
        QTest::newRow("set-baud") << QStringList{"set-baud", "19200", "--yes", "--node", "1"}
                                  << "stays at its own speed: set it to 19200 bit/s";
    }
    void line_settings_over_tcp_are_the_device_servers()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, notice);
        // A missing ser2net is a failure and not a skip, so a run without it can't pass for a
        // complete one.
        if (!Ser2NetServer::available())
            QFAIL("ser2net is not installed (Debian package ser2net)");
        Ser2NetServer server;
        QCOMPARE(server.start(bus->port_name()), QString());
        // Calls run directly, because zorvctl() would give the bus's own port instead of the
        // server's address.
        const Run result = run(server.url(), args);
        QVERIFY2(result.code == 0, qPrintable(result.err));
        QVERIFY2(result.err.contains(notice), qPrintable(result.err));
        // zorvctl can't change the speed on the server's side, so it must not claim that the node
        // now answers at the new one.
        QVERIFY2(!result.out.contains(QLatin1String("now answers")), qPrintable(result.out));
    }

    // A port another program has locked names that program.
    void a_locked_port_names_its_holder()
    {
        // QSerialPort takes a lock file when it opens a port. The object stays in scope to the end
        // of the test, so the lock is held while zorvctl tries the same port.
        QSerialPort holder(bus->port_name());
        QVERIFY2(holder.open(QIODevice::ReadWrite), qPrintable(holder.errorString()));
        const Run run = zorvctl({"status", "--node", "1"});
        QCOMPARE(run.code, 3);
        // The lock file names this test's process (its name cut to 15 characters by the system).
        QVERIFY2(run.err.contains(QStringLiteral("in use by test_zorvctl_li (process %1").arg(QCoreApplication::applicationPid())),
                 qPrintable(run.err));
    }

    // Covers success, where both streams stay empty, and a mixed outcome. In the second run node 1
    // is written without a word and the silent node 3 gives the one error line and exit code 1.
    void quiet_prints_only_errors()
    {
        Run run = zorvctl({"write", "GROUP_ID", "3", "--node", "1", "--quiet"});
        QCOMPARE(run.code, 0);
        QCOMPARE(run.out + run.err, QString());
        run = zorvctl({"write", "GROUP_ID", "3", "--node", "1,3", "--quiet"});
        QCOMPARE(run.code, 1);
        QCOMPARE(run.out, QString());
        QVERIFY2(run.err.contains(QLatin1String("GROUP_ID")) && run.err.count(u'\n') == 1, qPrintable(run.err));
    }

    // The read switches the automatic run off, says so, and switches it on
    // again only when asked, without the save at power-down.
    void program_get_says_it_switches_the_automatic_run_off_data()
    {
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<bool>("restored");
        QTest::newRow("left off") << QStringList{} << false;
        QTest::newRow("restored") << QStringList{"--restore-autorun"} << true;
    }
    void program_get_says_it_switches_the_automatic_run_off()
    {
        QFETCH(QStringList, extra);
        QFETCH(bool, restored);
        // Puts a known one-row program on the controller, so that the read has something to fetch
        // and the "1 commands" in the output is fixed.
        QCOMPARE(zorvctl({"program", "put", program_file(1), "--node", "1"}).code, 0);
        // program put switches the automatic run off as well. Without this, its frame would
        // satisfy the check on the first request below.
        bus->clear_frames();
        const Run run = zorvctl(QStringList{"program", "get", dir.filePath("back.cmds"), "--node", "1"} + extra);
        QVERIFY2(run.code == 0, qPrintable(run.err));
        QVERIFY2(run.out.startsWith(QLatin1String("node 1: automatic run switched off for the read; 1 commands written")), qPrintable(run.out));
        // The switch-off has to come before any reading, so it must be the first request and not
        // merely one of them.
        QCOMPARE(requests().first(), QStringLiteral("1 W OFFLINE_AUTO_RUN 0"));
        QCOMPARE(requests().contains(QStringLiteral("1 W OFFLINE_AUTO_RUN 1")), restored);
        QCOMPARE(run.out.contains(QLatin1String("automatic run on again (not stored)")), restored);
        // Neither the switch-off nor the restore may be made permanent, so no save request is
        // allowed in either row.
        QCOMPARE(requests().filter(QStringLiteral("POWER_DOWN_AUTO_SAVE_ENABLE")), QStringList());
        const Run help = zorvctl({"program", "--help"});
        QVERIFY(help.out.contains(QLatin1String("automatic run is switched off")) && help.out.contains(QLatin1String("--restore-autorun")));
    }

    // Every step of program get is said as it went: the switch-off only when
    // the controller took it (not under exception 04, not from a silent
    // node), the file only when it was saved (not over a file size limit,
    // SIGXFSZ at its default), the automatic run restored when asked even
    // after a failed save, or its refusal said. The node is always in the
    // results, and the old file stays when nothing is saved.
    void program_get_says_exactly_what_happened_data()
    {
        // "line" is the complete output, with FILE where the path goes. "switched_off" also stands
        // for "the rows were read", since in these rows the read goes ahead exactly when the
        // switch-off was accepted.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("node");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<qint64>("size_limit");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("switched_off");
        QTest::addColumn<QString>("kind");
        const QString refused = QStringLiteral("OFFLINE_AUTO_RUN refused: exception 04 (slave device failure)");
        QTest::newRow("exception 04 on OFFLINE_AUTO_RUN")
            << "exception=24636:4" << 1 << 2 << QStringList{} << qint64(0)
            << "node 1: automatic run not switched off (" + refused + "); nothing written to FILE" << false << "exception";
        // The same fault meets both writes to the register, so the refusal appears twice: once for
        // the switch-off and once for the restore that was asked for.
        QTest::newRow("exception 04, restore asked")
            << "exception=24636:4" << 1 << 2 << QStringList{"--restore-autorun"} << qint64(0)
            << "node 1: automatic run not switched off (" + refused + "); nothing written to FILE; automatic run not switched on again ("
                   + refused + ")"
            << false << "exception";
        QTest::newRow("silent node") << "" << 3 << 2 << QStringList{} << qint64(0)
                                     << "node 3: automatic run not switched off (OFFLINE_AUTO_RUN no reply); nothing written to FILE"
                                     << false << "no_reply";
        // 50 rows make a file of 268 bytes, over a limit the port's lock file is under.
        QTest::newRow("save over a file size limit, restore asked")
            << "" << 1 << 50 << QStringList{"--restore-autorun"} << qint64(256)
            << "node 1: automatic run switched off for the read; 50 commands read, not saved: cannot write command set file FILE: "
               "File too large (the file is as it was); automatic run on again (not stored)"
            << true << "not_saved";
    }
    void program_get_says_exactly_what_happened()
    {
        QFETCH(QString, fault);
        QFETCH(int, node);
        QFETCH(int, rows);
        QFETCH(QStringList, extra);
        QFETCH(qint64, size_limit);
        QFETCH(QString, line);
        QFETCH(bool, switched_off);
        QFETCH(QString, kind);
        // The program goes to node 1 before the fault is set, because put writes OFFLINE_AUTO_RUN
        // itself and would be refused. In the silent-node row it still goes to node 1, as node 3
        // can't take it.
        QCOMPARE(zorvctl({"program", "put", program_file(rows), "--node", "1"}).code, 0);
        if (!fault.isEmpty())
            QCOMPARE(bus->apply_fault(fault), QString());
        const QString path = dir.filePath(QStringLiteral("kept.cmds"));
        // The target starts with content that is not a command set, so any write, even a partial
        // one, shows up at the end.
        write_file(path, "the file as it was\n");
        const QStringList args = QStringList{"program", "get", path, "--node", QString::number(node)} + extra;
        bus->clear_frames();
        const Run text = run(bus->port_name(), args, size_limit);
        QCOMPARE(text.code, 1);
        // Compares the whole output, so an extra or missing clause fails. QString(line) makes a
        // copy because replace changes the string it is called on.
        QCOMPARE(text.out, QString(line).replace(QStringLiteral("FILE"), path) + u'\n');
        // The restore is sent exactly when it was asked for, even after a refused switch-off: the
        // first command may have reached the controller in some other way than its answer says.
        QCOMPARE(requests().contains(QStringLiteral("%1 W OFFLINE_AUTO_RUN 1").arg(node)), extra.contains(QStringLiteral("--restore-autorun")));
        // The same command again, now for its JSON. The fault is still set and the program still
        // stored, so the outcome must be the same as in text.
        const Run json = run(bus->port_name(), args + QStringList{"--json"}, size_limit);
        QCOMPARE(json.code, 1);
        QCOMPARE(at(json.out, "results/0/node"), QJsonValue(node));
        QCOMPARE(at(json.out, "results/0/ok"), QJsonValue(false));
        QCOMPARE(at(json.out, "results/0/autorun_switched_off"), QJsonValue(switched_off));
        QCOMPARE(at(json.out, "results/0/error/kind"), QJsonValue(kind));
        // The JSON message and the text line are one sentence, so a script and a user are told the
        // same thing.
        QCOMPARE(at(json.out, "results/0/error/message"), QJsonValue(text.out.trimmed()));
        // Restoring works in these rows just when switching off did, since one fault governs both
        // writes.
        if (extra.contains(QStringLiteral("--restore-autorun")))
            QCOMPARE(at(json.out, "results/0/autorun_restored"), QJsonValue(switched_off));
        // Rows that were read are given in the JSON even when the file could not be saved: 50 of
        // them in the size-limit row, none where the read did not start.
        QCOMPARE(at(json.out, "results/0/rows").toArray().size(), switched_off ? rows : 0);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("the file as it was\n"));
    }

    // A program as text, row by row with the catalogue's names: read from a
    // controller to standard output, or a command set file shown with no
    // port and no node (nothing sent).
    void a_program_as_text()
    {
        const QString path = dir.filePath(QStringLiteral("text.cmds"));
        // The first four bytes are the row count, low byte first: 3. Each row is command, option
        // and a 16-bit value, low byte first: 41 02 e803 is 'A', option 2, 0x03E8 = 1000. 5a is
        // 'Z', a command the catalogue lacks.
        write_file(path, command_set("03000000" "4102e803" "52000500" "5a010000"));
        const QString table = QStringLiteral("ROW  COMMAND                   OPTION           VALUE\n"
                                             "0    A Move absolute           2 Set speed      1000\n"
                                             "1    R Move relative           0 Forward steps  5\n"
                                             "2    Z (not in the catalogue)  1                0\n");
        // The empty port shows that "program show" needs none.
        const Run shown = run(QString(), {"program", "show", path});
        QCOMPARE(shown.code, 0);
        QCOMPARE(shown.out, table);
        // Showing a file with an unknown command succeeds, since looking at it does no harm; the
        // warning says that sending it would be refused.
        QVERIFY2(shown.err.contains(QLatin1String("program put would refuse")), qPrintable(shown.err));
        const Run json = run(QString(), {"program", "show", path, "--json"});
        QCOMPARE(at(json.out, "rows/0/command_name"), QJsonValue("Move absolute"));
        QCOMPARE(at(json.out, "rows/0/option_name"), QJsonValue("Set speed"));
        // An unknown command has a null name in the JSON, so the key is there in any case and a
        // reader need not test for it.
        QCOMPARE(at(json.out, "rows/2/command_name"), QJsonValue(QJsonValue::Null));
        QCOMPARE(bus->frame_count(), 0);

        // A second file without the 'Z' row, because put refuses a program with an unknown
        // command.
        const QString two = dir.filePath(QStringLiteral("two.cmds"));
        write_file(two, command_set("02000000" "4102e803" "52000500"));
        QCOMPARE(zorvctl({"program", "put", two, "--node", "1"}).code, 0);
        const Run got = zorvctl({"program", "get", "-", "--node", "1"});
        QCOMPARE(got.code, 0);
        QCOMPARE(got.out, QStringLiteral("ROW  COMMAND          OPTION           VALUE\n"
                                         "0    A Move absolute  2 Set speed      1000\n"
                                         "1    R Move relative  0 Forward steps  5\n"));
        // With "-" the table has standard output to itself, and the sentence about the automatic
        // run moves to the error stream. Piped output is then the table and nothing else.
        QCOMPARE(got.err, QStringLiteral("zorvctl: node 1: automatic run switched off for the read; 2 commands read\n"));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("-"))));
    }

    // An id above the default scan's range is taken, with a warning: a
    // default scan would not find the node again.
    void an_id_a_default_scan_misses_is_warned()
    {
        const Run run = zorvctl({"set-id", "200", "--yes", "--node", "2", "--json"});
        QVERIFY2(run.code == 0, qPrintable(run.err));
        QCOMPARE(at(run.out, "results/0/outside_default_scan"), QJsonValue(true));
        QVERIFY2(run.err.contains(QLatin1String("id 200 is outside the ids a default scan probes (1-126)")), qPrintable(run.err));
        // 126 is the last id inside the range, so it must give no warning. Addressing node 200
        // also proves that the first change took effect.
        const Run inside = zorvctl({"set-id", "126", "--yes", "--node", "200"});
        QVERIFY2(inside.code == 0, qPrintable(inside.err));
        QCOMPARE(inside.err, QString());
    }

    // Every command's JSON, failures and the watch's lines included, as the
    // installed schema describes it.
    void every_command_json_matches_the_schema()
    {
        // The order matters: put comes before the commands that read or run the program, and the
        // id changes come late, since node 2 is used under its old id above. Node 3, the missing
        // port and the request for id 1, which node 1 already has, bring in documents of failures.
        const QList<QStringList> commands{
            {"scan", "--to", "3"},
            {"info", "--node", "1,3"},
            {"status", "--node", "1"},
            {"read", "MOTOR_POSITION", "--node", "1,3"},
            {"write", "MAX_SPEED", "5000", "--node", "1"},
            {"write", "GROUP_ID", "5", "--node", "1", "--dry-run"},
            {"params", "get", "--node", "2"},
            {"params", "get", dir.filePath("p.xqtparams"), "--node", "1"},
            {"params", "set", param_file(), "--node", "1,2,3", "--verify"},
            {"save", "--node", "1"},
            {"stop", "--node", "1,3"},
            {"move", "pv", "--node", "1", "--accel", "1", "--decel", "1", "--speed", "5"},
            {"ports", "get", "--node", "1"},
            {"ports", "config", "get", "--node", "1"},
            {"ports", "set", "P1=1", "--node", "1"},
            {"program", "put", program_file(2), "--node", "1", "--save", "--autorun", "on"},
            {"program", "get", dir.filePath("b.cmds"), "--node", "1", "--restore-autorun"},
            {"program", "run", "0", "--node", "1"},
            {"program", "get", "-", "--node", "1"},
            {"program", "show", program_file(2)},
            {"read", "MAX_SPEED", "4", "--node", "1"},
            {"status", "--node", "1,2", "--port", dir.filePath("no-such-tty")},
            {"move", "velocity", "--node", "1", "--accel", "1", "--decel", "1", "--speed", "5"},
            {"set-id", "9", "--yes", "--node", "2"},
            {"set-id", "1", "--yes", "--node", "9"},
            {"set-baud", "9600", "--yes", "--node", "1"},
        };
        QStringList files;
        for (const QStringList &args : commands) {
            const Run run = zorvctl(args + QStringList{"--json"});
            // Any of the codes 0 to 3 will do, because a failed command must match the schema too.
            // Another code means the process ended in some unplanned way.
            QVERIFY2(run.code >= 0 && run.code <= 3, qPrintable(args.join(u' ') + ": " + run.err));
            // The number is the count of files so far, so names don't repeat, and the watch's
            // lines below carry on the same series.
            const QString path = dir.filePath(QStringLiteral("doc%1.json").arg(files.size()));
            write_file(path, run.out.toUtf8());
            files << path;
        }
        auto p = start({"status", "--watch", "--interval", "0.1", "--node", "1,3", "--json"});
        QByteArray out;
        QTRY_VERIFY_WITH_TIMEOUT((out += p->readAllStandardOutput()).count('\n') >= 2, 10000);
        ::kill(static_cast<pid_t>(p->processId()), SIGINT);
        QVERIFY(p->waitForFinished(20000));
        // The watch prints one document per line, while the script's json.load accepts one per
        // file, so each line gets a file of its own.
        for (const QByteArray &line : out.trimmed().split('\n')) {
            const QString path = dir.filePath(QStringLiteral("doc%1.json").arg(files.size()));
            write_file(path, line);
            files << path;
        }
        QCOMPARE(schema_problems(files), QString());
        // The schema is not a formality: a result without "ok" is refused.
        const QString bad = dir.filePath(QStringLiteral("bad.json"));
        // A result with just a node number. If the schema accepted it, the empty list of problems
        // above would prove little.
        write_file(bad, R"({"command": "read", "results": [{"node": 1}]})");
        QVERIFY(schema_problems({bad}).contains(QLatin1String("'ok' is a required property")));
    }

    // The man page and the completion come from the help: every command and
    // option of --help is in both, and the installed page is the one zorvctl prints.
    void help_pages_are_made_from_the_help()
    {
        const QString bin = qEnvironmentVariable("ZORV_BIN_DIR", QStringLiteral("."));
        // Both files are read from the build's output folder. A build that did not make them fails
        // at the open below.
        QFile man_file(bin + QStringLiteral("/cli/zorvctl.1"));
        QFile completion_file(bin + QStringLiteral("/cli/zorvctl.bash-completion"));
        QVERIFY(man_file.open(QIODevice::ReadOnly) && completion_file.open(QIODevice::ReadOnly));
        const QString man = QString::fromUtf8(man_file.readAll());
        const QString completion = QString::fromUtf8(completion_file.readAll());
        // Compares the complete text, so a page made from an older help is noticed even where the
        // checks below would pass.
        QCOMPARE(man, run(QString(), {"--help-man"}).out);
        // Matches an option at the start of a line with two spaces before it, which is how the
        // help lists its options. Options mentioned within a sentence don't count.
        static const QRegularExpression option(QStringLiteral("^  (--[a-z-]+)"), QRegularExpression::MultilineOption);
        // This list is kept by hand: a new command is checked here once its name is added.
        for (const QString &command : {"scan", "info", "status", "params", "save", "move", "stop", "ports", "program",
                                       "set-id", "set-baud", "read", "write"}) {
            const QString help = run(QString(), {command, "--help"}).out;
            // The help's second line is the command's description; section counts from 0.
            const QString description = help.section(u'\n', 1, 1);
            QVERIFY2(man.contains(".SS " + command + "\n"), qPrintable(command));
            // The man page's source writes a hyphen as "\-", so the same change is made to the
            // help's text before looking for it.
            QVERIFY2(man.contains(QString(description).replace(u'-', QStringLiteral("\\-"))), qPrintable(command));
            // Finds a command's branch in the completion's case statement and the option list in
            // its own="...". The pattern includes the indentation, so it depends on the layout of
            // the generated script.
            static const QRegularExpression own_line(QStringLiteral("^        ([a-z-]+)\\) own=\"([^\"]*)\""), QRegularExpression::MultilineOption);
            QStringList own;
            for (auto it = own_line.globalMatch(completion); it.hasNext();) {
                const auto m = it.next();
                // If no branch has this command's name, own stays empty and the first option of
                // its help fails with the command and option named.
                if (m.captured(1) == command)
                    own = m.captured(2).split(u' ');
            }
            // The help is cut before its examples, so an option shown in an example is not taken
            // for one the command defines.
            for (auto it = option.globalMatch(help.section(QStringLiteral("\nExample:"), 0, 0)); it.hasNext();) {
                const QString o = it.next().captured(1);
                QVERIFY2(own.contains(o), qPrintable(command + " " + o));
                QVERIFY2(man.contains(QString(o).replace(u'-', QStringLiteral("\\-"))), qPrintable(o));
            }
        }
        // Looked for in the whole script, not in a command's own list.
        QVERIFY(completion.contains(QLatin1String("--attempts")));
        // Takes everything after the heading to the end of the page, so the comparison also fixes
        // SEE ALSO as the last section.
        const QString see_also = man.section(QStringLiteral(".SH \"SEE ALSO\"\n"), 1);
        QCOMPARE(see_also, QStringLiteral(".BR zorvmodbus (1),\n.BR xqt518nw\\-sim (1)\n"));
    }
};

// Makes a main with an event loop but without a GUI, so no display is needed. The class is
// declared in this source file, so moc's output must be included after it for the slots to be
// found.
QTEST_GUILESS_MAIN(TestZorvctlLines)
#include "test_zorvctl_lines.moc"
