// The simulated controller bus: Modbus RTU as an independent master (mbpoll)
// sees it, raw frames through the real serial port, the controller behaviour
// behind the registers, the faults, and the xqt518nw-sim program.
#include "sim_bus.h"
#include "sim_rate.h"
#include "modbus/exchange.h"
#include "modbus/modbus_rtu.h"
#include "modbus/serial_port.h"
#include "device/xqt518nw.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

using A = Xqt518Nw_Address;
using Words = std::vector<std::uint16_t>;

namespace {

// The result is the given bytes plus a two-byte CRC. The tests also use it to check replies: they
// cut the last two bytes off, run the rest through here and compare with the whole.
QByteArray with_crc(QByteArray frame)
{
    return modbus_rtu::with_crc(std::move(frame));
}

// High byte first, the Modbus order for addresses, counts and values: 8232 is 0x2028 and goes out
// as 20 28. Bits above the low 16 are masked off, so a larger or negative int is cut and not
// refused.
void put_word(QByteArray &b, int w)
{
    b.append(static_cast<char>((w >> 8) & 0xFF));
    b.append(static_cast<char>(w & 0xFF));
}

// Functions 3, 4 and 6 share this eight-byte layout, and the last word is a count for a read or
// the value for a single write. Nothing is range-checked here, which lets the tests send requests
// the node must refuse, such as a read of 126 registers.
QByteArray request(int node, int function, int address, int count_or_value)
{
    QByteArray b;
    b.append(static_cast<char>(node));
    b.append(static_cast<char>(function));
    put_word(b, address);
    put_word(b, count_or_value);
    return with_crc(b);
}

// Function 16 carries both the register count and a byte count before the data, so n values make a
// frame of 9 + 2n bytes. The byte count is a single byte, which limits a frame to 127 values. A
// normal reply repeats the first six bytes under a new CRC, eight bytes in all.
QByteArray write_many_request(int node, int address, const Words &values)
{
    QByteArray b;
    b.append(static_cast<char>(node));
    b.append(static_cast<char>(16));
    put_word(b, address);
    put_word(b, static_cast<int>(values.size()));
    b.append(static_cast<char>(2 * values.size()));
    for (const auto v : values)
        put_word(b, v);
    return with_crc(b);
}

// The controller keeps 32-bit values in two registers, high word at the lower address. Going
// through unsigned keeps the bit pattern of negative values: -1500 is 0xFFFFFA24 and becomes
// {0xFFFF, 0xFA24}. read32() is the inverse.
Words split32(std::int32_t v)
{
    const auto u = static_cast<std::uint32_t>(v);
    return {static_cast<std::uint16_t>(u >> 16), static_cast<std::uint16_t>(u & 0xFFFF)};
}

// The faults kept per node or per register, as text: "silentfrom 3:5 exception 8206:4".
QString keyed_faults(const SimFaults &f)
{
    // All the silentfrom entries come before the exception entries, whatever order they were
    // applied in. With neither kind set the result is empty, which bad_faults_are_refused() relies
    // on.
    QStringList parts;
    for (const auto &[id, k] : f.silent_from)
        parts << QStringLiteral("silentfrom %1:%2").arg(id).arg(k);
    for (const auto &[address, code] : f.exception_at)
        parts << QStringLiteral("exception %1:%2").arg(address).arg(code);
    return parts.join(u' ');
}

} // namespace

// Qt Test runs the private slots as tests; a slot whose name ends in _data fills the rows for the
// test of the same name. The helpers above the slots talk to the bus in two ways: through the
// serial port, as a master would, and directly through SimBus, to set up a node or to check what
// the port reported.
class TestSim : public QObject {
    Q_OBJECT

    std::unique_ptr<SimBus> bus;
    // Opened on first use by port(). A test that needs another line speed or another port puts its
    // own object here, and every helper then uses that one. It must be reset whenever the bus is
    // replaced, because it stays open on the old bus's port name.
    std::unique_ptr<SerialPort> serial;

    // Gives each test the same three nodes: id 1 of type 1, id 2 of type 0 and id 5 of type 3. The
    // type decides which registers a node has, and tests pick the node accordingly. The state file
    // is named before any node is added and before the bus starts.
    void start_bus(const QString &state_file = {})
    {
        bus = std::make_unique<SimBus>();
        if (!state_file.isEmpty())
            bus->set_state_file(state_file);
        bus->add_node(1, 1);
        bus->add_node(2, 0);
        bus->add_node(5, 3);
        bus->start();
    }

    // Opening is put off until a frame is sent, so a test can rebuild the bus or install its own
    // port first. The nodes of start_bus() have no line speed of their own, so 115200 is as good
    // as any other speed for them.
    SerialPort &port()
    {
        if (!serial)
            serial = std::make_unique<SerialPort>(bus->port_name(), 115200, QStringLiteral("N"), 8, 1.0, 200);
        return *serial;
    }

    // Sends a frame and reads up to `expect` bytes of reply (what came within the time-out).
    QByteArray exchange(const QByteArray &frame, int expect)
    {
        // Bytes left from an earlier exchange would otherwise be read as the start of this reply.
        // Some tests do leave bytes behind: exceptions() reads five bytes even when the normal
        // reply is longer.
        port().discard_input();
        port().write_all(frame);
        return port().read(expect);
    }

    // A reply to a read is id, function, byte count, two bytes per register and two of CRC, so 5 +
    // 2 * count bytes: 7 for one register. Silence, an exception reply, a short reply and a wrong
    // CRC all give nullopt; a test that must tell them apart calls exchange() and looks at the
    // bytes.
    std::optional<Words> read_regs(int node, std::uint16_t address, int count)
    {
        const QByteArray reply = exchange(request(node, 3, address, count), 5 + 2 * count);
        // The length is tested first, so the CRC comparison sees a reply of full length.
        if (reply.size() != 5 + 2 * count || reply != with_crc(reply.left(reply.size() - 2)))
            return std::nullopt;
        Words words;
        // The casts to an unsigned byte matter where char is signed: for the bytes 03 E8 the low
        // one would otherwise widen to 0xFFE8 and its upper bits would overwrite the 03.
        for (int i = 0; i < count; ++i)
            words.push_back(static_cast<std::uint16_t>((static_cast<std::uint8_t>(reply[3 + 2 * i]) << 8)
                                                       | static_cast<std::uint8_t>(reply[4 + 2 * i])));
        return words;
    }
    std::optional<std::uint16_t> read_reg(int node, A a)
    {
        const auto w = read_regs(node, value(a), 1);
        return w ? std::optional<std::uint16_t>((*w)[0]) : std::nullopt;
    }
    // Both words come from a single request, so the halves of a moving position belong to the same
    // moment. They are joined unsigned and then reinterpreted, so {0xFFFF, 0xFA24} gives -1500.
    std::optional<std::int32_t> read32(int node, A a)
    {
        const auto w = read_regs(node, value(a), 2);
        return w ? std::optional<std::int32_t>(static_cast<std::int32_t>((std::uint32_t((*w)[0]) << 16) | (*w)[1]))
                 : std::nullopt;
    }
    // Returns the raw reply, eight bytes when the write was accepted. Most callers ignore it and
    // find out by reading the register back, so a refused write shows up as a wrong value later in
    // the test.
    QByteArray write_reg(int node, A a, int v) { return exchange(request(node, 6, value(a), v), 8); }
    // One function 16 request carries both halves, so the node never sees a new high word with an
    // old low word.
    QByteArray write32(int node, A a, std::int32_t v) { return exchange(write_many_request(node, value(a), split32(v)), 8); }

    // Runs mbpoll on the bus's port, writing `values` when given; returns its
    // exit code, its output in out.
    int mbpoll(const QStringList &args, QString &out, const QStringList &values = {})
    {
        QProcess p;
        // mbpoll's error text is searched for along with its normal output, so both streams go
        // into one.
        p.setProcessChannelMode(QProcess::MergedChannels);
        // The -0 option makes register numbers start at 0, so the numbers in the tests are the
        // addresses in the frame. The caller's args follow the defaults, which lets a later "-t
        // 4:hex" replace "-t 4". Anything after the port name is a value to write and turns the
        // poll into a write.
        p.start(QStringLiteral("mbpoll"),
                QStringList{"-m", "rtu", "-b", "115200", "-P", "none", "-0", "-t", "4", "-o", "0.5"} + args
                    + QStringList{bus->port_name()} + values);
        // Also reached when mbpoll could not be started. The second wait lets the killed process
        // end before QProcess is destroyed. out is left as it was, and -1 differs from the 0 that
        // the tests take as success.
        if (!p.waitForFinished(10000)) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        out = QString::fromLocal8Bit(p.readAll());
        return p.exitCode();
    }

private slots:
    // A failure here keeps Qt Test from running any of the tests, so a missing tool gives one
    // clear message instead of several odd failures.
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("mbpoll")).isEmpty())
            QFAIL("mbpoll is not installed (Debian package mbpoll)");
    }
    // Runs before every test and before every data row, so registers, faults and the frame log
    // start afresh each time.
    void init() { start_bus(); }
    // The port closes before the bus behind it goes away. Tests that restart the bus call this
    // themselves; running it again afterwards does no harm, since resetting an empty pointer does
    // nothing.
    void cleanup()
    {
        serial.reset();
        bus.reset();
    }

    // --- an independent master ---

    void mbpoll_reads_the_slave_address_of_two_nodes()
    {
        // Register 8232 holds the node's own id, so the value read also shows which node replied.
        for (const int node : {1, 5}) {
            QString out;
            QCOMPARE(mbpoll({"-a", QString::number(node), "-r", "8232", "-c", "1", "-1"}, out), 0);
            // The tab before and the newline after the number make the match exact: a value of 10
            // would not pass for 1.
            QVERIFY2(out.contains(QStringLiteral("[8232]: \t%1\n").arg(node)), qPrintable(out));
        }
    }

    void mbpoll_reads_the_name()
    {
        QString out;
        // The name fills eight registers from 4122 on, two characters in each, 16 bytes in all.
        // Hex output gives four digits per register, which turn straight back into bytes.
        QCOMPARE(mbpoll({"-a", "5", "-r", "4122", "-c", "8", "-t", "4:hex", "-1"}, out), 0);
        QByteArray name;
        static const QRegularExpression line(QStringLiteral("\\[(\\d+)\\]: \\t0x([0-9A-F]{4})"));
        for (auto it = line.globalMatch(out); it.hasNext();)
            name += QByteArray::fromHex(it.next().captured(2).toLatin1());
        // The default name ends in the node's id. Its ten characters are padded with six zero
        // bytes to fill the registers.
        QCOMPARE(name, QByteArray("XQT518NW-5").leftJustified(16, '\0'));
    }

    void mbpoll_writes_one_and_two_registers()
    {
        QString out;
        // With one value mbpoll sends function 6 and with two it sends function 16, so these two
        // calls cover both kinds of write; the frame log below confirms it.
        QCOMPARE(mbpoll({"-a", "1", "-r", "8206"}, out, {"1234"}), 0);
        QCOMPARE(mbpoll({"-a", "1", "-r", "24579"}, out, {"7", "65535"}), 0);
        const auto frames = bus->frames();
        // Copied before the reads further down, which add frames of their own to the log.
        QCOMPARE(frames.size(), 2u);
        QCOMPARE(frames[0].function, 6);
        QCOMPARE(frames[0].values, Words{1234});
        QCOMPARE(frames[1].function, 16);
        QCOMPARE(frames[1].address, 24579);
        QCOMPARE(frames[1].values, (Words{7, 65535}));
        QCOMPARE(mbpoll({"-a", "1", "-r", "24579", "-c", "2", "-1"}, out), 0);
        // For a value with the top bit set mbpoll adds the signed reading in brackets, hence
        // "65535 (-1)".
        QVERIFY2(out.contains(QStringLiteral("[24579]: \t7\n")) && out.contains(QStringLiteral("[24580]: \t65535 (-1)\n")),
                 qPrintable(out));
        QCOMPARE(mbpoll({"-a", "1", "-r", "8206", "-c", "1", "-1"}, out), 0);
        QVERIFY2(out.contains(QStringLiteral("[8206]: \t1234\n")), qPrintable(out));
    }

    void mbpoll_gets_an_exception_for_a_register_outside_the_map()
    {
        QString out;
        // Exception code 2 is the standard "illegal data address". It is checked at both ends: in
        // the text mbpoll prints and in the bus's own log.
        QVERIFY(mbpoll({"-a", "1", "-r", "9999", "-c", "1", "-1"}, out) != 0);
        QVERIFY2(out.contains(QStringLiteral("Illegal data address")), qPrintable(out));
        QCOMPARE(bus->frames().back().exception, 2);
    }

    // --- frames ---

    void replies_byte_for_byte()
    {
        // Read of one register at 8232 from node 1, and its reply.
        QCOMPARE(request(1, 3, 8232, 1).toHex(' '), QByteArray("01 03 20 28 00 01 0f c2"));
        // The reply read byte by byte: id 01, function 03, two data bytes, the value 00 01, then
        // the CRC 79 84.
        QCOMPARE(exchange(request(1, 3, 8232, 1), 7).toHex(' '), QByteArray("01 03 02 00 01 79 84"));
        // Write single: the echo. Write multiple: address and count.
        const QByteArray single = request(1, 6, value(A::GROUP_ID), 3);
        QCOMPARE(exchange(single, 8), single);
        const QByteArray many = write_many_request(1, value(A::MAX_SPEED), {0, 1000});
        QCOMPARE(many.toHex(' '), QByteArray("01 10 60 03 00 02 04 00 00 03 e8 1b 06"));
        // The first six bytes of the request are id, function, address and count. The byte count
        // and the data are not repeated, so the CRC has to be worked out again.
        QCOMPARE(exchange(many, 8), with_crc(many.left(6)));
        QCOMPARE(read32(1, A::MAX_SPEED), 1000);
        // The latest frame is the read made by read32() just above, not the write: function 3 with
        // a count of 2.
        const SimFrame last = bus->frames().back();
        QCOMPARE(last.function, 3);
        QCOMPARE(last.address, value(A::MAX_SPEED));
        QCOMPARE(last.count, 2);
        QVERIFY(last.crc_ok);
    }

    void frame_log()
    {
        QSignalSpy spy(bus.get(), &SimBus::frame_received);
        read_reg(2, A::GROUP_ID);
        write_reg(5, A::GROUP_ID, 4);
        // Waiting with QTRY_COMPARE keeps the event loop turning, so signals that are still queued
        // can reach the spy.
        QTRY_COMPARE(spy.count(), 2);
        // The signal's argument is the frame's index in the log, counted from 0, so the second
        // frame reports 1.
        QCOMPARE(spy[1][0].toInt(), 1);
        // With a time-out of 0 this only asks whether the frames are there already. The same call
        // after clear_frames() must therefore fail at once.
        QVERIFY(bus->wait_for_frames(2, 0));
        const auto frames = bus->frames();
        QCOMPARE(frames[0].node, 2);
        QCOMPARE(frames[0].reply.size(), 7);
        QCOMPARE(frames[1].node, 5);
        QCOMPARE(frames[1].function, 6);
        QCOMPARE(frames[1].values, Words{4});
        bus->clear_frames();
        QCOMPARE(bus->frame_count(), 0);
        QVERIFY(!bus->wait_for_frames(1, 0));
    }

    // Nodes are added and removed while the bus is running. A second node on a taken id throws,
    // unlike the units of units_at_one_id_garble_each_other(), which may share one. The type is
    // read from the top four bits of DEVICE_TYPE.
    void nodes_come_and_go()
    {
        bus->add_node(7, 0);
        QCOMPARE(read_reg(7, A::DEVICE_TYPE).value() >> 12, 0);
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, bus->add_node(7, 1));
        QVERIFY(bus->remove_node(7));
        QCOMPARE(read_reg(7, A::DEVICE_TYPE), std::nullopt);
        QCOMPARE(bus->node_ids(), (std::vector<int>{1, 2, 5}));
    }

    void exceptions_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<int>("code"); // 0: a normal reply
        QTest::newRow("function 4") << request(1, 4, 8232, 1) << 1;
        QTest::newRow("register outside the map") << request(1, 3, 9999, 1) << 2;
        // The software version is two registers long, as identity_registers() shows, so the third
        // register asked for is off the map. One bad register refuses the whole read.
        QTest::newRow("read running past the versions") << request(1, 3, value(A::SOFTWARE_VERSION), 3) << 2;
        QTest::newRow("write to the name") << request(1, 6, value(A::DEVICE_NAME), 1) << 2;
        // A Modbus read may ask for at most 125 registers. The count itself is at fault here, so
        // the code is 3 and not 2.
        QTest::newRow("read of 126 registers") << request(1, 3, value(A::DEVICE_NAME), 126) << 3;
        // From here on the rows check that the map depends on the type. A register the type lacks
        // gives code 2, as if the address did not exist; the same request to a type that has it
        // gets a normal reply.
        QTest::newRow("KP on type 0") << request(2, 3, value(A::CLOSED_LOOP_PARAMETER_KP), 1) << 2;
        QTest::newRow("open loop on type 0") << request(2, 3, value(A::OPEN_LOOP_ENABLE), 2) << 2;
        QTest::newRow("KP on type 3") << request(5, 3, value(A::CLOSED_LOOP_PARAMETER_KP), 1) << 0;
        QTest::newRow("open loop on type 3") << request(5, 3, value(A::OPEN_LOOP_ENABLE), 2) << 0;
        QTest::newRow("save position on type 0") << request(2, 3, value(A::POWER_DOWN_AUTO_SAVE_POSITION_ENABLE), 1) << 2;
        QTest::newRow("save position on type 3") << request(5, 6, value(A::POWER_DOWN_AUTO_SAVE_POSITION_ENABLE), 1) << 2;
        QTest::newRow("save position on type 1") << request(1, 6, value(A::POWER_DOWN_AUTO_SAVE_POSITION_ENABLE), 1) << 0;
        QTest::newRow("encoder CPR on type 1") << request(1, 3, value(A::ENCODER_CPR), 1) << 0;
        QTest::newRow("common registers on type 0") << request(2, 3, value(A::START_SPEED), 6) << 0;
    }
    void exceptions()
    {
        QFETCH(QByteArray, frame);
        QFETCH(int, code);
        // Five bytes are a whole exception reply but just the start of a normal one, where the
        // function byte is all that is checked. Asking for more would make each exception row wait
        // out the time-out.
        const QByteArray reply = exchange(frame, 5);
        QCOMPARE(reply.size(), 5);
        if (code == 0) {
            QCOMPARE(reply[1], frame[1]);
        } else {
            QByteArray expected;
            expected.append(frame[0]);
            // An exception reply repeats the function with its top bit set: 3 comes back as 83
            // hex, and the "function 4" row expects 01 84 01 before the CRC.
            expected.append(static_cast<char>(frame[1] | 0x80));
            expected.append(static_cast<char>(code));
            QCOMPARE(reply.toHex(' '), with_crc(expected).toHex(' '));
        }
    }

    void no_reply_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QByteArray bad = request(1, 3, 8232, 1);
        // Byte 7 is the last of the eight, so flipping one bit there spoils the CRC and leaves id,
        // function and address as they were.
        bad[7] = static_cast<char>(bad[7] ^ 1);
        QTest::newRow("bad CRC") << bad;
        QTest::newRow("another node") << request(9, 3, 8232, 1);
    }
    void no_reply()
    {
        QFETCH(QByteArray, frame);
        QCOMPARE(exchange(frame, 7), QByteArray());
        // A frame that gets no reply is still logged, with an empty reply.
        QCOMPARE(bus->frames().back().request, frame);
        QVERIFY(bus->frames().back().reply.isEmpty());
        // The line is still in step: the next request is answered.
        QCOMPARE(read_reg(1, A::MODBUS_SLAVE_ADDRESS), 1);
    }

    // --- controller behaviour ---

    void identity_registers()
    {
        QCOMPARE(read_reg(1, A::DEVICE_TYPE).value() >> 12, 1);
        QCOMPARE(read_reg(2, A::DEVICE_TYPE).value() >> 12, 0);
        // The rest of DEVICE_TYPE is not zero even when the type in the top bits is, so a reader
        // cannot take a zero type for an empty register.
        QVERIFY(read_reg(2, A::DEVICE_TYPE).value() != 0);
        QCOMPARE(read_reg(5, A::DEVICE_TYPE).value() >> 12, 3);
        const auto hw = read_regs(1, value(A::HARDWARE_VERSION), 4);
        // Each register holds two characters, the first in the high byte. Four registers read in
        // one go give the hardware version "V1.2" followed directly by the software version
        // "V2.0".
        QCOMPARE(hw, (Words{'V' << 8 | '1', '.' << 8 | '2', 'V' << 8 | '2', '.' << 8 | '0'}));
    }

    void id_change()
    {
        // The reply comes from the old id; from then on the node answers to the new one.
        const QByteArray write = request(1, 6, value(A::MODBUS_SLAVE_ADDRESS), 9);
        // The reply has to equal the request, id byte included, so it still carries id 1 although
        // the write has just made the node 9.
        QCOMPARE(exchange(write, 8), write);
        QCOMPARE(read_reg(9, A::MODBUS_SLAVE_ADDRESS), 9);
        QCOMPARE(read_reg(1, A::MODBUS_SLAVE_ADDRESS), std::nullopt);
        QCOMPARE(bus->reg(9, A::GROUP_ID), 0);
        // The renamed node keeps its place in the list, so the ids are in the order the nodes were
        // added and not sorted.
        QCOMPARE(bus->node_ids(), (std::vector<int>{9, 2, 5}));
    }

    void baudrate_is_kept()
    {
        // The new speed is written but not saved, so the read that follows still works on the port
        // opened at 115200.
        write32(1, A::MODBUS_RTU_BAUDRATE, 9600);
        QCOMPARE(read32(1, A::MODBUS_RTU_BAUDRATE), 9600);
    }

    // --- line speeds ---

    // A node set to a line speed answers only a master at that speed (read
    // back from the pseudo-terminal's settings); at another it stays silent,
    // or with wrongrate=garbage sends what the master's receiver makes of its
    // reply: bytes, never a valid one. A node without a speed takes any.
    void line_speed_of_a_node_data()
    {
        QTest::addColumn<int>("master");
        QTest::addColumn<bool>("garbage");
        QTest::addColumn<QString>("heard"); // valid, silent or garbled
        QTest::newRow("its own speed") << 19200 << false << "valid";
        // 19000 is about 1 % below 19200 and counts as the same speed. Garbage is switched on here
        // to show that the fault leaves a master within the tolerance alone.
        QTest::newRow("within 2 %") << 19000 << true << "valid";
        QTest::newRow("another speed") << 9600 << false << "silent";
        QTest::newRow("another speed, garbage") << 9600 << true << "garbled";
        QTest::newRow("a faster one, garbage") << 115200 << true << "garbled";
    }
    void line_speed_of_a_node()
    {
        QFETCH(int, master);
        QFETCH(bool, garbage);
        QFETCH(QString, heard);
        SimIdentity at_19200;
        at_19200.id = 45;
        at_19200.baud = 19200;
        bus->add_node(at_19200);
        if (garbage)
            QCOMPARE(bus->apply_fault(QStringLiteral("wrongrate=garbage")), QString());
        // Any open port is dropped first, and exchange() then uses the one opened here at the
        // master's speed.
        serial.reset();
        serial = std::make_unique<SerialPort>(bus->port_name(), master, QStringLiteral("N"), 8, 1.0, 200);
        const QByteArray probe = request(45, 3, value(A::MODBUS_SLAVE_ADDRESS), 1);
        const QByteArray reply = exchange(probe, 7);
        // A valid reply has the full length, a matching CRC and the node's own id. Any other bytes
        // count as garbled, and no bytes at all as silent.
        const bool valid = reply.size() == 7 && reply == with_crc(reply.left(5)) && reply.at(0) == 45;
        QCOMPARE(valid ? QStringLiteral("valid") : reply.isEmpty() ? QStringLiteral("silent") : QStringLiteral("garbled"),
                 heard);
        // The log keeps the speed the master's port was set to, not the node's own 19200.
        QCOMPARE(bus->frames().back().baud, long(master));
        // The node without a speed answers whatever the master's.
        QCOMPARE(read_reg(1, A::MODBUS_SLAVE_ADDRESS), 1);
    }

    // A speed written takes effect once saved, after the save's reply: the
    // controller is stranded at the new speed as after set-baud.
    void saved_speed_strands_the_node()
    {
        SimIdentity node;
        node.id = 7;
        node.baud = 9600;
        bus->add_node(node);
        serial.reset();
        // The node answers at its own speed, so the port has to start at 9600 before anything can
        // be written to it.
        serial = std::make_unique<SerialPort>(bus->port_name(), 9600, QStringLiteral("N"), 8, 1.0, 200);
        QCOMPARE(write32(7, A::MODBUS_RTU_BAUDRATE, 38400).size(), 8);
        QCOMPARE(read_reg(7, A::MODBUS_SLAVE_ADDRESS), 7); // not stored yet
        // Writing 2 to this register stores the settings; power_down_save_survives_a_restart()
        // saves in the same way. The echo must still arrive at 9600, so the node may change speed
        // only after it has replied.
        const QByteArray save = request(7, 6, value(A::POWER_DOWN_AUTO_SAVE_ENABLE), 2);
        QCOMPARE(exchange(save, 8), save);
        QCOMPARE(read_reg(7, A::MODBUS_SLAVE_ADDRESS), std::nullopt);
        serial.reset(); // the old port lets go of its lock first
        serial = std::make_unique<SerialPort>(bus->port_name(), 38400, QStringLiteral("N"), 8, 1.0, 200);
        QCOMPARE(read_reg(7, A::MODBUS_SLAVE_ADDRESS), 7);
    }

    // New units that share an id all answer: their replies, a few bit times
    // apart on the two-wire line, garble each other even when they are the
    // same bytes; a write reaches every one of them.
    void units_at_one_id_garble_each_other()
    {
        // The unit flag is what allows the second node on id 9; without it add_node() throws for
        // an id in use.
        for (int i = 0; i < 2; ++i) {
            SimIdentity unit;
            unit.id = 9;
            unit.unit = true;
            bus->add_node(unit);
        }
        const QByteArray reply = exchange(request(9, 3, value(A::MODBUS_SLAVE_ADDRESS), 1), 7);
        // There must be bytes, but no valid frame: silence would look to a master like an empty
        // id, while a failed CRC shows that something is there.
        QVERIFY(!reply.isEmpty());
        QVERIFY(reply != with_crc(reply.left(reply.size() - 2)));
        QCOMPARE(bus->frames().back().reply, reply);
        // The reply to this write is garbled as well, so it is not looked at. The read after one
        // unit has gone shows that the write arrived.
        exchange(request(9, 6, value(A::GROUP_ID), 3), 8);
        QCOMPARE(bus->node_ids(), (std::vector<int>{1, 2, 5, 9, 9}));
        // Takes away one of the two units. The one that stays has the line to itself, so its reply
        // is readable again.
        bus->remove_node(9);
        QCOMPARE(read_reg(9, A::GROUP_ID), 3); // the other one took the write too
    }

    // The receiver's view of the line: unchanged at the same speed, other
    // bytes at another.
    void a_receiver_at_another_speed_data()
    {
        QTest::addColumn<int>("sent");
        QTest::addColumn<int>("received");
        QTest::addColumn<bool>("same");
        QTest::newRow("same speed") << 9600 << 9600 << true;
        QTest::newRow("twice as fast") << 9600 << 19200 << false;
        QTest::newRow("half as fast") << 19200 << 9600 << false;
        // An extreme ratio: one bit sent at 110 lasts more than 2300 bit times of the receiver.
        QTest::newRow("110 at 256000") << 110 << 256000 << false;
    }
    void a_receiver_at_another_speed()
    {
        QFETCH(int, sent);
        QFETCH(int, received);
        QFETCH(bool, same);
        // The CRC is cut off and worked out again, which gives the seven-byte reply of
        // replies_byte_for_byte(). as_received() is called directly here, with no bus or port in
        // between.
        const QByteArray reply = with_crc(QByteArray::fromHex("01030200017984").left(5));
        const QByteArray got = sim_rate::as_received(reply, sent, received);
        QCOMPARE(got == reply, same);
    }

    void status_clear_values()
    {
        bus->raise_error_flags(1, 0x3F);
        // These flags make 0x17. The busy bit, 0x08, is left out because a real run sets it below;
        // together they read 0x1F.
        bus->raise_controller_flags(1, 0x07 | 0x10);
        write_reg(1, A::WORK_MODE, 1);
        write32(1, A::MAX_SPEED, 1000);
        write_reg(1, A::STEP_COMMAND, 0); // velocity run: busy until stopped
        QCOMPARE(read_reg(1, A::ERROR_STATUS), 0x3F);
        QCOMPARE(read_reg(1, A::CONTROLLER_STATUS), 0x1F);
        write_reg(1, A::ERROR_STATUS, 255);
        // 247 is 0xF7, every bit of the low byte except busy, so it clears the raised flags and
        // leaves 0x08. Busy goes when the motion ends, here through TERMINATE_STEP.
        write_reg(1, A::CONTROLLER_STATUS, 247);
        QCOMPARE(read_reg(1, A::ERROR_STATUS), 0);
        QCOMPARE(read_reg(1, A::CONTROLLER_STATUS), 0x08); // busy stays
        write_reg(1, A::TERMINATE_STEP, 0);
        QCOMPARE(read_reg(1, A::CONTROLLER_STATUS), 0);
    }

    void stall_stops_the_motion()
    {
        write_reg(1, A::WORK_MODE, 1);
        // In mode 1 writing the step command starts a run that goes on until something stops it,
        // so only the stall can end it here.
        write_reg(1, A::STEP_COMMAND, 0);
        QVERIFY(bus->busy(1));
        bus->raise_controller_flags(1, SimController::STALL);
        // The whole register is compared, so this checks both that the stall flag is set and that
        // busy has gone.
        QCOMPARE(read_reg(1, A::CONTROLLER_STATUS), SimController::STALL);
    }

    void relative_move_data()
    {
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("end");
        QTest::newRow("forward") << 1 << 2000 << 2000;
        QTest::newRow("reverse") << 0 << 2000 << -2000;
        // The sign of the steps works together with the direction register: forward with -2000
        // steps ends where reverse with 2000 does.
        QTest::newRow("forward, negative steps") << 1 << -2000 << -2000;
    }
    void relative_move()
    {
        QFETCH(int, direction);
        QFETCH(int, steps);
        QFETCH(int, end);
        // The position takes two registers, high word 0 and low word 100. Starting from 100 rather
        // than 0 shows that the move is counted from the current position: forward ends at 2100,
        // reverse at -1900.
        bus->set_reg(1, A::MOTOR_POSITION, 0);
        bus->set_reg(1, value(A::MOTOR_POSITION) + 1, 100);
        write_reg(1, A::WORK_MODE, 0);
        write32(1, A::MAX_SPEED, 4000);
        write_reg(1, A::ROTATION_DIRECTION, direction);
        // Writing the step command starts the move, so mode, speed and direction have to be in
        // place before it.
        write32(1, A::STEP_COMMAND, steps);
        // The speed is low enough for the move to be still under way at this first read; a much
        // higher one could end it before busy is seen.
        QVERIFY(read_reg(1, A::CONTROLLER_STATUS).value() & SimController::BUSY);
        QTRY_VERIFY_WITH_TIMEOUT(!(read_reg(1, A::CONTROLLER_STATUS).value() & SimController::BUSY), 5000);
        QCOMPARE(read32(1, A::MOTOR_POSITION), 100 + end);
    }

    void absolute_and_pp_moves_end_at_the_target()
    {
        write_reg(1, A::WORK_MODE, 0);
        write32(1, A::MAX_SPEED, 20000);
        // In mode 0 writing the absolute position starts the move by itself, with no step command.
        write32(1, A::ABSOLUTE_POSITION_STEP, -1500);
        QTRY_COMPARE_WITH_TIMEOUT(bus->position(1), -1500, 5000);
        QVERIFY(!bus->busy(1));
        write_reg(1, A::WORK_MODE, 4);
        write32(1, A::PP_PV_MODE_RUNNING_SPEED, 20000);
        write32(1, A::PP_PV_MODE_TARGET_POSITION, 500);
        // In mode 4 the control word starts the move, after speed and target are set. With 0x10
        // the target counts from where the motor stands: -1500 + 500 = -1000.
        write_reg(1, A::PP_PV_MODE_CONTROL_WORD, 0x10); // relative
        QTRY_COMPARE_WITH_TIMEOUT(bus->position(1), -1000, 5000);
        // The target register still holds 500. The added bit 0x40 makes it a position instead of a
        // distance, so the same number now ends at 500.
        write_reg(1, A::PP_PV_MODE_CONTROL_WORD, 0x50); // absolute
        QTRY_COMPARE_WITH_TIMEOUT(bus->position(1), 500, 5000);
        QVERIFY(!bus->busy(1));
    }

    void runs_until_stopped_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("speed_register");
        // The register travels through the table as a plain int and is cast back to its address
        // type in the test.
        QTest::newRow("velocity") << 1 << int(value(A::MAX_SPEED));
        QTest::newRow("PV") << 5 << int(value(A::PP_PV_MODE_RUNNING_SPEED));
    }
    void runs_until_stopped()
    {
        QFETCH(int, mode);
        QFETCH(int, speed_register);
        const auto speed = static_cast<A>(speed_register);
        write_reg(1, A::WORK_MODE, mode);
        write32(1, speed, 50000);
        // Each mode has its own start: a step command for velocity, the control word for PV. The
        // rest of the test is the same for both.
        if (mode == 1)
            write_reg(1, A::STEP_COMMAND, 0);
        else
            write_reg(1, A::PP_PV_MODE_CONTROL_WORD, 0);
        QTRY_VERIFY(read32(1, A::MOTOR_POSITION).value() > 1000);
        // No new start is given, so a node that took up the speed only at a start would keep
        // climbing and the wait for a position below 0 would fail.
        write32(1, speed, -50000); // a new speed on the fly
        QTRY_VERIFY(read32(1, A::MOTOR_POSITION).value() < 0);
        QVERIFY(bus->busy(1));
        write_reg(1, A::TERMINATE_STEP, 0);
        QVERIFY(!bus->busy(1));
        // Two reads in a row must agree, which a motor still running would hardly manage at this
        // speed.
        const auto stopped = read32(1, A::MOTOR_POSITION);
        QCOMPARE(read32(1, A::MOTOR_POSITION), stopped);
    }

    void gpio_outputs_follow_writes_inputs_follow_the_lines()
    {
        write_reg(1, A::GPIO_DIRECTION, 0x0803); // ports 1, 2 and 8 are outputs
        write32(1, A::GPIO_CONFIGURATION, 0x00410005);
        bus->set_inputs(1, 0x0184); // port 3, EXT1, EXT2
        // Sets all twelve low bits except bit 1, including bits of ports that are inputs.
        write_reg(1, A::GPIO_VALUE, 0x0FFD);
        // Bits marked as outputs read back what was written, 0x0FFD & 0x0803 = 0x0801. The others
        // show the lines, 0x0184, and ignore the write. Together that is 0x0985.
        QCOMPARE(read_reg(1, A::GPIO_VALUE), 0x0800 | 0x0001 | 0x0184);
        QCOMPARE(read_regs(1, value(A::GPIO_DIRECTION), 3), (Words{0x0803, 0x0041, 0x0005}));
        // The node keeps the whole word written, input bits included. A failed QCOMPARE inside the
        // lambda leaves just the lambda; the outer one checks what with_node() itself returns.
        QCOMPARE(bus->with_node(1, [](SimController &n) { QCOMPARE(n.outputs(), 0x0FFD); }), true);
    }

    void offline_buffer_pointer()
    {
        write_reg(1, A::OFFLINE_CMD_NUMBER, 3);
        write_reg(1, A::OFFLINE_CMD_POINTER, 1);
        // A command is two registers: the value in the first, then the option and the letter as
        // the bytes of the second. {0x03E8, 0x0241} is value 1000, option 2 and letter 'A' (0x41),
        // which is what executed() reports below.
        QCOMPARE(exchange(write_many_request(1, value(A::OFFLINE_CMD), {0x03E8, 0x0241}), 8).size(), 8);
        write_reg(1, A::OFFLINE_CMD_POINTER, 2);
        write32(1, A::OFFLINE_CMD, 0x0005'007A); // any letter is kept
        // The pointer does not move by itself; each slot keeps its word.
        QCOMPARE(read_reg(1, A::OFFLINE_CMD_POINTER), 2);
        QCOMPARE(read_regs(1, value(A::OFFLINE_CMD), 2), (Words{0x0005, 0x007A}));
        write_reg(1, A::OFFLINE_CMD_POINTER, 0);
        // Slot 0 was never written and reads as zeros; it still counts as one of the three
        // commands.
        QCOMPARE(read_regs(1, value(A::OFFLINE_CMD), 2), (Words{0, 0}));
        write_reg(1, A::OFFLINE_CMD_POINTER, 1);
        QCOMPARE(read_regs(1, value(A::OFFLINE_CMD), 2), (Words{0x03E8, 0x0241}));
        QCOMPARE(read_reg(1, A::OFFLINE_CMD_NUMBER), 3);
        // Runs the one command at the pointer, slot 1.
        write_reg(1, A::OFFLINE_CMD_RUN, 1);
        auto runs = bus->executed(1);
        QCOMPARE(runs.size(), 1u);
        QCOMPARE(runs[0].pointer, 1);
        QCOMPARE(runs[0].letter, 'A');
        QCOMPARE(runs[0].option, 2);
        QCOMPARE(runs[0].value, 1000);
        // The automatic run goes through the program from the start.
        write_reg(1, A::OFFLINE_AUTO_RUN, 1);
        runs = bus->executed(1);
        // One single run plus the three slots of the program makes four. The last is slot 2, whose
        // low byte 0x7A is 'z'.
        QCOMPARE(runs.size(), 4u);
        QCOMPARE(runs[3].letter, 'z');
        QCOMPARE(read_reg(1, A::OFFLINE_AUTO_RUN), 1);
    }

    void power_down_save_survives_a_restart()
    {
        QTemporaryDir dir;
        const QString state = dir.filePath(QStringLiteral("state.json"));
        // init() has already started a bus without a state file, so it is taken down and started
        // again with one.
        cleanup();
        start_bus(state);
        write_reg(1, A::GROUP_ID, 7);
        write_reg(1, A::OFFLINE_CMD_NUMBER, 1);
        write32(1, A::OFFLINE_CMD, 0x03E8'0241);
        write_reg(1, A::OFFLINE_AUTO_RUN, 1);
        write_reg(2, A::MODBUS_SLAVE_ADDRESS, 12);
        write_reg(1, A::POWER_DOWN_AUTO_SAVE_ENABLE, 2);
        // Node 2 already answers as 12 here although the new id is not saved yet, so the save has
        // to go to 12. Saving is done per node: node 5 gets none and loses its change.
        write_reg(12, A::POWER_DOWN_AUTO_SAVE_ENABLE, 2);
        write_reg(1, A::GROUP_ID, 8); // not saved
        write_reg(5, A::GROUP_ID, 9); // not saved
        QVERIFY(QFileInfo::exists(state));
        // The new bus is another object, so whatever it knows of the old one has come through the
        // file.
        cleanup();
        start_bus(state);
        QCOMPARE(read_reg(1, A::GROUP_ID), 7);
        QCOMPARE(read_reg(5, A::GROUP_ID), 0);
        // start_bus() adds this node as 2 again, but the saved id wins.
        QCOMPARE(read_reg(12, A::MODBUS_SLAVE_ADDRESS), 12);
        QCOMPARE(read_reg(1, A::OFFLINE_CMD_NUMBER), 1);
        QCOMPARE(read_regs(1, value(A::OFFLINE_CMD), 2), (Words{0x03E8, 0x0241}));
        // The program has one command and automatic run was saved as on, so the node has run it
        // once with no request to do so.
        QCOMPARE(bus->executed(1).size(), 1u); // auto-run at power-up
    }

    void a_broken_state_file_is_refused()
    {
        QTemporaryDir dir;
        const QString state = dir.filePath(QStringLiteral("state.json"));
        QFile f(state);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not json");
        f.close();
        SimBus other;
        // The file is read as soon as it is named, so the error comes here, before any node is
        // added or the bus is started.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, other.set_state_file(state));
    }

    // --- faults ---

    void faults_without_reply_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("node");
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("count");
        QTest::newRow("silent node") << "silent=5" << 5 << int(value(A::MODBUS_SLAVE_ADDRESS)) << 1;
        QTest::newRow("noreply register") << "noreply=24630" << 1 << int(value(A::OPEN_LOOP_ENABLE)) << 2;
        // 24631 is the second register of the block read. A fault on any register of a request
        // silences the whole request.
        QTest::newRow("noreply inside a block") << "noreply=24631" << 1 << int(value(A::OPEN_LOOP_ENABLE)) << 2;
        QTest::newRow("drop") << "drop=1" << 1 << int(value(A::MODBUS_SLAVE_ADDRESS)) << 1;
    }
    void faults_without_reply()
    {
        QFETCH(QString, fault);
        QFETCH(int, node);
        QFETCH(int, address);
        QFETCH(int, count);
        QCOMPARE(bus->apply_fault(fault), QString());
        QCOMPARE(exchange(request(node, 3, address, count), 5 + 2 * count), QByteArray());
        QCOMPARE(bus->frame_count(), 1);
        // The silent and noreply faults concern one node or one register, so node 1 must still
        // answer for another register. drop=1 loses every reply, so that check is left out for it.
        if (fault != u"drop=1")
            QVERIFY(read_regs(1, value(A::GROUP_ID), 1).has_value()); // others still answer
        bus->clear_faults();
        // The very request that got no answer now succeeds, so the fault alone was the cause.
        QVERIFY(read_regs(node, static_cast<std::uint16_t>(address), count).has_value());
    }

    void crc_fault_corrupts_the_reply()
    {
        QCOMPARE(bus->apply_fault(QStringLiteral("crc=1")), QString());
        const QByteArray reply = exchange(request(1, 3, 8232, 1), 7);
        QCOMPARE(reply.size(), 7);
        // The five bytes before the CRC stay right; just the check bytes differ, as the next line
        // shows.
        QCOMPARE(reply.left(5).toHex(' '), QByteArray("01 03 02 00 01"));
        QVERIFY(reply != with_crc(reply.left(5)));
    }

    void every_nth_reply_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("pattern"); // per exchange: r reply, - none, x corrupted CRC
        // The count runs across exchanges: with 3 the third and sixth replies are lost and the
        // seventh comes through.
        QTest::newRow("dropevery") << "dropevery=3" << "rr-rr-r";
        QTest::newRow("crcevery") << "crcevery=2" << "rxrxrxr";
    }
    void every_nth_reply()
    {
        QFETCH(QString, fault);
        QFETCH(QString, pattern);
        QCOMPARE(bus->apply_fault(fault), QString());
        QString seen;
        for (int i = 0; i < pattern.size(); ++i) {
            const QByteArray reply = exchange(request(1, 3, 8232, 1), 7);
            seen += reply.isEmpty() ? u'-' : reply == with_crc(reply.left(5)) ? u'r' : u'x';
        }
        QCOMPARE(seen, pattern);
    }

    void seeded_drops_repeat()
    {
        auto run = [this] {
            QString seen;
            for (int i = 0; i < 12; ++i)
                seen += exchange(request(1, 3, 8232, 1), 7).isEmpty() ? u'-' : u'r';
            return seen;
        };
        QCOMPARE(bus->apply_fault(QStringLiteral("drop=0.5")), QString());
        // The seed comes from a fault text here and from set_seed() below. Both must restart the
        // same sequence of drops.
        QCOMPARE(bus->apply_fault(QStringLiteral("seed=7")), QString());
        const QString first = run();
        // Both outcomes have to occur among the twelve exchanges; a run of all replies or all
        // drops would repeat with any seed.
        QVERIFY(first.contains(u'-') && first.contains(u'r'));
        bus->set_seed(7);
        QCOMPARE(run(), first);
    }

    void split_and_delay_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("first_part");
        QTest::newRow("split") << "split=300" << 3;
        QTest::newRow("delay") << "delay=300" << 0;
    }
    void split_and_delay()
    {
        QFETCH(QString, fault);
        QFETCH(int, first_part);
        QCOMPARE(bus->apply_fault(fault), QString());
        // Shorter than the 300 of either fault, so the first read gives up during the pause: with
        // split it has the first three bytes, with delay none.
        port().set_read_timeout(100);
        const QByteArray first = exchange(request(1, 3, 8232, 1), 7);
        QCOMPARE(first.size(), first_part);
        port().set_read_timeout(2000);
        // Reads on without sending again. exchange() would throw away the bytes already waiting
        // and start a second reply.
        const QByteArray rest = port().read(7 - first.size());
        QCOMPARE((first + rest).toHex(' '), QByteArray("01 03 02 00 01 79 84"));
    }

    // Requests sent in turn under one fault. pattern, per request: r a normal
    // reply, e an exception reply with `code`, - none. Node 1's register `reg`
    // is set to 99 first and holds `value` at the end.
    void silent_from_and_exception_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QByteArrayList>("requests");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("reg");
        QTest::addColumn<int>("value");
        const auto group = static_cast<std::uint16_t>(value(A::GROUP_ID));
        const auto speed = static_cast<std::uint16_t>(value(A::MAX_SPEED));
        const QByteArray read_group = modbus_rtu::read_request(1, group, 1);
        auto write_group = [&](std::uint16_t v) { return modbus_rtu::write_single_request(1, group, v); };
        QByteArray bad_crc = read_group;
        bad_crc[7] = static_cast<char>(bad_crc[7] ^ 1);
        // The first two requests are answered. The third, a write of 6, is neither answered nor
        // carried out, so the register keeps 4.
        QTest::newRow("silentfrom=1:3") << "silentfrom=1:3"
            << QByteArrayList{write_group(4), read_group, write_group(6), read_group} << "rr--" << 0 << int(group) << 4;
        QTest::newRow("silentfrom=1:1 is silent at once") << "silentfrom=1:1"
            << QByteArrayList{write_group(6), read_group} << "--" << 0 << int(group) << 99;
        // The bad frame gets no reply and is not counted, nor is the read from node 2. The write
        // of 4 is therefore node 1's first request, and the write of 6 is the second, where
        // silence begins.
        QTest::newRow("bad CRC and other nodes do not count") << "silentfrom=1:2"
            << QByteArrayList{bad_crc, modbus_rtu::read_request(2, group, 1), write_group(4), write_group(6)} << "-rr-"
            << 0 << int(group) << 4;
        // Register 8206 is GROUP_ID. The fault goes by register and not by node, so node 5 refuses
        // too, while the register after it answers normally. The refused write leaves 99 in place.
        QTest::newRow("exception, code 4 when none is given") << "exception=8206"
            << QByteArrayList{read_group, write_group(6), modbus_rtu::read_request(5, group, 1),
                              modbus_rtu::read_request(1, group + 1, 1)}
            << "eeer" << 4 << int(group) << 99;
        // 24580 is the low half of MAX_SPEED. The write and the read that cover both halves are
        // refused; the single write to 24579 does not touch it and succeeds.
        QTest::newRow("exception inside a block") << "exception=24580:2"
            << QByteArrayList{modbus_rtu::write_many_request(1, speed, 2, modbus_rtu::u32_bytes(1000)),
                              modbus_rtu::read_request(1, speed, 2), modbus_rtu::write_single_request(1, speed, 7)}
            << "eer" << 2 << int(speed) + 1 << 99;
    }
    void silent_from_and_exception()
    {
        QFETCH(QString, fault);
        QFETCH(QByteArrayList, requests);
        QFETCH(QString, pattern);
        QFETCH(int, code);
        QFETCH(int, reg);
        // This variable hides the function value() in the rest of the test, which is why addresses
        // come from the table or go through read_reg().
        QFETCH(int, value);
        // Set on the node directly and before the fault is applied, so it does not count as a
        // request and cannot be refused.
        QVERIFY(bus->set_reg(1, static_cast<std::uint16_t>(reg), 99));
        QCOMPARE(bus->apply_fault(fault), QString());
        QString seen;
        QByteArrayList replies;
        for (const QByteArray &request : requests) {
            const bool read = request[1] == modbus_rtu::fn_read;
            const int normal = read ? modbus_rtu::read_reply_size(modbus_rtu::u16_at(request, 4))
                                    : modbus_rtu::write_reply_size;
            // The pattern decides how many bytes to wait for. An exception reply is shorter than a
            // normal one, so waiting for the full size would cost a time-out each time.
            const bool exception = pattern[replies.size()] == u'e';
            const QByteArray reply = exchange(request, exception ? modbus_rtu::exception_reply_size : normal);
            replies << reply;
            // An exception with another code gives 'E' and a reply that fits nothing gives '?'.
            // Neither occurs in a pattern, so both fail the comparison, and the text shows at
            // which request.
            if (reply.isEmpty())
                seen += u'-';
            else if (const auto c = modbus_rtu::exception_code(request, reply))
                seen += *c == code ? u'e' : u'E';
            else if (read ? modbus_rtu::read_reply_data(request, reply).has_value()
                          : exchange_status(request, reply) == ExchangeStatus::Answered)
                seen += u'r';
            else
                seen += u'?';
        }
        QCOMPARE(seen, pattern);
        QCOMPARE(bus->reg(1, static_cast<std::uint16_t>(reg)), value);
        // The log has each request with the reply sent and its exception code.
        QVERIFY(bus->wait_for_frames(static_cast<int>(requests.size()), 1000));
        const auto frames = bus->frames();
        QCOMPARE(frames.size(), static_cast<std::size_t>(requests.size()));
        for (int i = 0; i < requests.size(); ++i) {
            QCOMPARE(frames[i].request, requests[i]);
            QCOMPARE(frames[i].reply, replies[i]);
            QCOMPARE(frames[i].exception, pattern[i] == u'e' ? code : 0);
        }
        bus->clear_faults();
        // With the faults gone the value read over the line must match the one in the node.
        QCOMPARE(read_reg(1, A::GROUP_ID), bus->reg(1, A::GROUP_ID));
    }

    void keyed_faults_are_parsed_data()
    {
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<QString>("kept");
        QTest::newRow("silentfrom, a K per node") << QStringList{"silentfrom=3:5", "silentfrom=7:1"}
                                                  << "silentfrom 3:5 silentfrom 7:1";
        // A second entry for the same node replaces the first.
        QTest::newRow("silentfrom set again") << QStringList{"silentfrom=3:5", "silentfrom=3:2"} << "silentfrom 3:2";
        QTest::newRow("exception, default code") << QStringList{"exception=8206"} << "exception 8206:4";
        QTest::newRow("exception in hex with a code") << QStringList{"exception=0x6036:2"} << "exception 24630:2";
    }
    void keyed_faults_are_parsed()
    {
        QFETCH(QStringList, faults);
        QFETCH(QString, kept);
        for (const QString &fault : faults)
            QCOMPARE(bus->apply_fault(fault), QString());
        QCOMPARE(keyed_faults(bus->faults()), kept);
    }

    void bad_faults_are_refused_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("no value") << "drop";
        QTest::newRow("unknown kind") << "melt=1";
        QTest::newRow("probability above 1") << "crc=1.5";
        QTest::newRow("node 0") << "silent=0";
        QTest::newRow("negative pause") << "split=-3";
        QTest::newRow("every 0th") << "dropevery=0";
        QTest::newRow("silentfrom without K") << "silentfrom=1";
        QTest::newRow("silentfrom with K 0") << "silentfrom=1:0";
        QTest::newRow("silentfrom of node 0") << "silentfrom=0:3";
        QTest::newRow("exception code 0") << "exception=8206:0";
        QTest::newRow("exception code not a number") << "exception=8206:x";
        QTest::newRow("exception code above 255") << "exception=8206:256";
    }
    void bad_faults_are_refused()
    {
        QFETCH(QString, fault);
        // apply_fault() returns an error message, empty when the fault was taken. A refused one
        // must also leave the settings as they were, which the checks below look at.
        QVERIFY(!bus->apply_fault(fault).isEmpty());
        const SimFaults f = bus->faults();
        QVERIFY(f.silent.empty() && f.noreply.empty() && f.drop == 0 && f.crc == 0 && f.split_ms == 0
                && f.drop_every == 0);
        QCOMPARE(keyed_faults(f), QString());
    }

    // --- the program ---

    void program_prints_its_port_links_it_and_ends_on_sigterm()
    {
        cleanup();
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("bus"));
        QProcess sim;
        // ZORV_BIN_DIR must name the directory holding the built program. The nodes are given as
        // id:type, the same three that start_bus() adds.
        sim.start(QDir(qEnvironmentVariable("ZORV_BIN_DIR")).filePath(QStringLiteral("xqt518nw-sim")),
                  {"--nodes", "1:1,2:0,5:3", "--link", link, "--fault", "silent=2"});
        QVERIFY(sim.waitForStarted());
        QTRY_VERIFY(sim.canReadLine());
        const QString path = QString::fromLocal8Bit(sim.readLine()).trimmed();
        QVERIFY2(path.startsWith(u"/dev/pts/"), qPrintable(path));
        QCOMPARE(QFileInfo(link).symLinkTarget(), path);
        // The port is opened through the link, so the link is shown to work and not just to exist.
        serial = std::make_unique<SerialPort>(link, 115200, QStringLiteral("N"), 8, 1.0, 200);
        QCOMPARE(read_reg(5, A::DEVICE_TYPE).value() >> 12, 3);
        QCOMPARE(read_reg(2, A::MODBUS_SLAVE_ADDRESS), std::nullopt);
        serial.reset();
        ::kill(static_cast<pid_t>(sim.processId()), SIGTERM);
        QVERIFY(sim.waitForFinished(5000));
        // A process ended by an unhandled SIGTERM would count as a crash exit, so this shows that
        // the program catches the signal and leaves in order. The link being gone afterwards is
        // part of that.
        QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
        QCOMPARE(sim.exitCode(), 0);
        QVERIFY(!QFileInfo(link).isSymLink());
    }

    void program_refuses_bad_options_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        // The type has four bits in DEVICE_TYPE, so 15 is the largest that fits and 16 the first
        // that does not.
        QTest::newRow("type") << QStringList{"--nodes", "1:16"} << "device type";
        QTest::newRow("id") << QStringList{"--nodes", "0"} << "node id";
        QTest::newRow("twice") << QStringList{"--nodes", "3,3"} << "twice";
        QTest::newRow("line speed") << QStringList{"--nodes", "3:1:fast"} << "line speed";
        QTest::newRow("wrongrate") << QStringList{"--fault", "wrongrate=loud"} << "garbage or silent";
        // Seventeen letters, one more than the eight name registers can hold.
        QTest::newRow("name") << QStringList{"--name", "ABCDEFGHIJKLMNOPQ"} << "16 bytes";
        QTest::newRow("fault") << QStringList{"--fault", "melt=1"} << "unknown fault";
        QTest::newRow("option") << QStringList{"--colour"} << "unknown option";
    }
    void program_refuses_bad_options()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        QProcess sim;
        sim.start(QDir(qEnvironmentVariable("ZORV_BIN_DIR")).filePath(QStringLiteral("xqt518nw-sim")), args);
        QVERIFY(sim.waitForFinished(5000));
        QCOMPARE(sim.exitCode(), 2);
        // Standard output carries the port's path on success, so a caller reading it must get
        // nothing when the options are refused; the message goes to standard error.
        QVERIFY(sim.readAllStandardOutput().isEmpty());
        const QString err = QString::fromLocal8Bit(sim.readAllStandardError());
        QVERIFY2(err.contains(message), qPrintable(err));
    }
};

// Runs without a display but with an event loop, which the signal spy and the QTRY waits need.
QTEST_GUILESS_MAIN(TestSim)
#include "test_sim.moc"
