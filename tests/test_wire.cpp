// The Modbus RTU transactions of the driver: frames, CRC, attempts, the reply
// checks and the trace, through a real SerialPort on a pseudo-terminal; an
// in-memory link only for replies that arrive after the read time-out.
#include "core/errors.h"
#include "modbus/serial_port.h"
#include "device/xqt518nw.h"
#include "support/pty_peer.h"
#include "support/scripted_link.h"
#include "support/trace_collector.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

using A = Xqt518Nw_Address;
using frames::from_hex;

namespace {

// A driver on a real port whose other end is a scripted peer.
struct Line {
    // Members are built in this order and destroyed in reverse: the port opens peer.path() in its
    // initialiser, and the driver is handed the addresses of port and trace. Moved above them, it
    // would start from objects that do not exist yet.
    PtyPeer peer;
    // No parity and 8 data bits are what a pseudo-terminal keeps. With other settings the
    // constructor throws PortError, as line_settings_the_port_cannot_keep shows, and no Line would
    // come to be.
    SerialPort port{peer.path(), 115200, QStringLiteral("N"), 8, 1.0};
    TraceCollector trace;
    XQT518NW driver{&port, &trace};
};

// Builds the untimed trace of plain attempts: request sent[i], then reply received[i]. Both lists
// must have the same length, since received is indexed by the size of sent; an attempt without a
// reply needs an empty entry, which gives "<<< " with its trailing space.
QStringList trace_pairs(const QList<QByteArray> &sent, const QList<QByteArray> &received)
{
    QStringList out;
    for (int i = 0; i < sent.size(); ++i)
        out << (QStringLiteral(">>> ") + frames::to_hex(sent[i])) << (QStringLiteral("<<< ") + frames::to_hex(received[i]));
    return out;
}

// A running thread with an object living on it; stopped however the test ends.
struct Worker {
    // Declared before owner so that it is destroyed after it: the destructor body stops the
    // thread, then owner goes while no event loop can reach it, then the QThread, which must not
    // be running at that point.
    QThread thread;
    QObject owner;
    Worker()
    {
        thread.start();
        // Qt lets an object be pushed to another thread only from the one it lives on, here the
        // constructing thread. From now on calls queued to owner run in the worker's event loop.
        owner.moveToThread(&thread);
    }
    ~Worker()
    {
        thread.quit();
        // quit() only asks the event loop to end; without this wait the QThread could be destroyed
        // while still running, which aborts the process.
        thread.wait();
    }
};

// Works on a copy and flips bits in the last byte, the high half of the CRC. XOR with a non-zero
// constant changes any byte: C2 becomes 98. The frame must not be empty, as the index would be -1.
QByteArray crc_broken(QByteArray frame)
{
    frame[frame.size() - 1] = char(frame.at(frame.size() - 1) ^ 0x5A);
    return frame;
}

} // namespace

class TestWire : public QObject {
    Q_OBJECT
private slots:
    void crc_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("crc");
        // The published check value of CRC-16/MODBUS. The column holds the CRC as a number; on the
        // line the low byte goes first, so the next row's 0xC20F ends its frame as 0F C2 in
        // frames_on_the_line.
        QTest::newRow("nine digits") << QByteArray("123456789") << 0x4B37;
        QTest::newRow("address probe") << from_hex("01 03 20 28 00 01") << 0xC20F;
        QTest::newRow("32-bit write") << from_hex("01 10 60 03 00 02 04 00 00 03 E8") << 0x061B;
        // With no bytes to work on, the CRC stays at its start value.
        QTest::newRow("nothing") << QByteArray() << 0xFFFF;
    }
    void crc()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, crc);
        QCOMPARE(int(XQT518NW::modbus_crc(bytes)), crc);
    }

    void frames_on_the_line()
    {
        Line line;
        RegisterBank bank;
        bank.set(value(A::MODBUS_SLAVE_ADDRESS), 1);
        line.peer.set_responder(bank.responder());

        // A read gives back the register bytes alone, without node, function, byte count and CRC;
        // the two writes below give back the whole reply frame.
        QCOMPARE(line.driver.read_data(1, A::MODBUS_SLAVE_ADDRESS, 1), std::optional(from_hex("00 01")));
        // Two registers, high word first: 00 00 03 E8 is 1000. The frame carries the register
        // count 2 and the byte count 4 ahead of the data.
        const QByteArray echo = line.driver.write_data_many(1, A::MAX_SPEED, 2, from_hex("00 00 03 E8"));
        const QByteArray single = line.driver.write_data(1, A::WORK_MODE, 5);

        const QList<QByteArray> sent = line.peer.frames();
        QCOMPARE(sent.size(), 3);
        QCOMPARE(sent[0], from_hex("01 03 20 28 00 01 0F C2"));
        QCOMPARE(sent[1], from_hex("01 10 60 03 00 02 04 00 00 03 E8 1B 06"));
        QCOMPARE(sent[2], frames::with_crc(from_hex("01 06 60 07 00 05")));
        // The reply to function 0x10 repeats only the start and the count, not the data, so it is
        // compared with write_echo() of the request; the reply to function 0x06 is the request
        // itself.
        QCOMPARE(echo, frames::write_echo(sent[1]));
        QCOMPARE(single, sent[2]);
        QCOMPARE(bank.get(value(A::WORK_MODE)), 5);

        // Every line is stamped, then the frame; proper write replies add no warning.
        static const QRegularExpression stamped(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} (>>>|<<<) "));
        for (const QString &l : line.trace.lines())
            QVERIFY2(stamped.match(l).hasMatch(), qPrintable(l));
        QCOMPARE(line.trace.untimed(),
                 trace_pairs(sent, {frames::read_reply(1, from_hex("00 01")), echo, single}));
    }

    void reply_not_valid_data()
    {
        QTest::addColumn<int>("address");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("attempts");
        const int probe = value(A::MODBUS_SLAVE_ADDRESS);
        const int group = value(A::GROUP_ID);
        // Silence is tried three times, but a probe of the address register only once, so asking
        // an id nobody has costs a single time-out.
        QTest::newRow("silent node") << group << "silent" << 3;
        QTest::newRow("silent node, address probe") << probe << "silent" << 1;
        // A damaged reply ends the read at once, unlike silence: one attempt, although the
        // register is the one that gets three above.
        QTest::newRow("bad CRC") << group << "bad crc" << 1;
        QTest::newRow("exception reply") << group << "exception" << 3;
        QTest::newRow("exception reply, address probe") << probe << "exception" << 1;
        // Not an answer to this request: the attempts go on as after silence.
        QTest::newRow("another node") << group << "other node" << 3;
        QTest::newRow("another function") << group << "other function" << 3;
        // The CRC is right and the frame has the 7 bytes expected, but its byte count says 4 where
        // one register gives 2, so only the check of that field can reject it.
        QTest::newRow("byte count not 2n") << group << "byte count" << 1;
    }
    void reply_not_valid()
    {
        QFETCH(int, address);
        QFETCH(QString, reply);
        QFETCH(int, attempts);
        Line line;
        const QByteArray good = frames::read_reply(1, from_hex("00 01"));
        QByteArray answer;
        // "silent" matches none of these branches and leaves answer empty, which the responder
        // turns into no reply at all.
        if (reply == u"bad crc")
            answer = crc_broken(good);
        else if (reply == u"exception")
            answer = frames::exception_reply(1, 3, 2);
        else if (reply == u"other node")
            answer = frames::read_reply(2, from_hex("00 01"));
        else if (reply == u"other function")
            answer = frames::with_crc(from_hex("01 04 02 00 01"));
        else if (reply == u"byte count")
            answer = frames::with_crc(from_hex("01 03 04 00 01"));
        line.peer.set_responder([answer](const QByteArray &) {
            return answer.isEmpty() ? Reply{} : Reply{{0, answer}};
        });

        // The caller sees the same empty result for each kind of failure; what tells them apart is
        // how many frames went out and what the trace shows.
        QCOMPARE(line.driver.read_data(1, Xqt518Nw_Address(address), 1), std::nullopt);

        const QList<QByteArray> sent = line.peer.frames();
        QCOMPARE(sent.size(), attempts);
        // The peer gives one answer to every attempt, so the rejected reply is expected in the
        // trace once per attempt, exactly as it was received.
        QCOMPARE(line.trace.untimed(), trace_pairs(sent, QList<QByteArray>(attempts, answer)));
        if (answer.isEmpty())
            QVERIFY(line.trace.lines().last().endsWith(QStringLiteral(" <<< ")));
    }

    void split_reply_on_the_line()
    {
        Line line;
        const QByteArray reply = frames::read_reply(1, from_hex("12 34"));
        // The rest comes after the first read's 0.2 s, inside the second read.
        line.peer.set_responder([reply](const QByteArray &) {
            // The first number of each piece is its delay in milliseconds: 3 bytes at once, the
            // other 4 after 300.
            return Reply{{0, reply.first(3)}, {300, reply.mid(3)}};
        });
        QCOMPARE(line.driver.read_data(1, A::GROUP_ID, 1), std::optional(from_hex("12 34")));
        QCOMPARE(line.peer.frames().size(), 1);
        QCOMPARE(line.trace.untimed(), trace_pairs(line.peer.frames(), {reply}));
    }

    void split_reply_needs_second_read()
    {
        ScriptedLink link;
        TraceCollector trace;
        XQT518NW driver(&link, &trace);
        const QByteArray reply = frames::read_reply(1, from_hex("12 34"));
        // Each entry serves one read: the bytes it gets, then the bytes that arrive once it has
        // given up.
        link.arrivals = {{reply.first(3), {}}, {reply.mid(3), {}}};
        QCOMPARE(driver.read_data(1, A::GROUP_ID, 1), std::optional(from_hex("12 34")));
        // The whole reply has 7 bytes: node, function, byte count, two of data, two of CRC. Having
        // 3 of them, the second read asks for the missing 4 only; asking for 7 again would wait
        // for bytes that do not come.
        QCOMPARE(link.calls, QStringList({"discard", "write", "read 7", "read 4"}));
    }

    void late_reply_is_dropped()
    {
        ScriptedLink link;
        TraceCollector trace;
        XQT518NW driver(&link, &trace);
        // The first attempt's reply comes only after both reads gave up; the
        // next attempt must not take it for its own.
        link.arrivals = {{{}, {}},
                         {{}, frames::read_reply(1, from_hex("0B AD"))},
                         {frames::read_reply(1, from_hex("00 2A")), {}}};
        QCOMPARE(driver.read_data(1, A::GROUP_ID, 1), std::optional(from_hex("00 2A")));
        // The late reply has the right node, function and length, so nothing in it shows that it
        // is old. The second "discard", ahead of the second "write", is what removes it; after it,
        // the first read takes 00 2A.
        QCOMPARE(link.calls, QStringList({"discard", "write", "read 7", "read 7", "discard", "write", "read 7"}));
        QCOMPARE(trace.untimed().size(), 4);
    }

    void write_reply_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("received");
        QTest::addColumn<QString>("warning");
        // The second column is the size of what write_data() returns: 8 bytes for a full echo, 5
        // for an exception reply (node, function, code and two of CRC), 0 for silence.
        QTest::newRow("echo") << "echo" << 8 << "";
        QTest::newRow("none") << "silent" << 0 << "写入无应答: 节点 1, 寄存器 24583 (WORK_MODE, 0x6007)";
        QTest::newRow("bad CRC") << "bad crc" << 8 << "写入应答无效: 节点 1, 寄存器 24583 (WORK_MODE, 0x6007)";
        QTest::newRow("exception") << "exception" << 5 << "写入被拒绝: 节点 1, 寄存器 24583 (WORK_MODE, 0x6007), 异常码 2";
        QTest::newRow("another node") << "other node" << 8 << "写入应答无效: 节点 1, 寄存器 24583 (WORK_MODE, 0x6007)";
        QTest::newRow("echo of another register") << "other register" << 8 << "写入应答无效: 节点 1, 寄存器 24583 (WORK_MODE, 0x6007)";
        QTest::newRow("echo of another value") << "other value" << 8 << "写入应答无效: 节点 1, 寄存器 24583 (WORK_MODE, 0x6007)";
    }
    void write_reply()
    {
        QFETCH(QString, reply);
        QFETCH(int, received);
        QFETCH(QString, warning);
        Line line;
        line.peer.set_responder([reply](const QByteArray &request) {
            // Starts as a plain echo, which is what the "echo" row sends. The rows with another
            // node, register or value get a new CRC, so they test the comparison with the request
            // and not the CRC check.
            QByteArray answer = request;
            if (reply == u"silent")
                return Reply{};
            if (reply == u"bad crc")
                answer = crc_broken(request);
            else if (reply == u"exception")
                answer = frames::exception_reply(1, 6, 2);
            else if (reply == u"other node")
                answer = frames::with_crc(QByteArray(1, char(2)) + request.mid(1, 5));
            else if (reply == u"other register")
                answer = frames::with_crc(request.first(3) + char(request.at(3) + 1) + request.mid(4, 2));
            else if (reply == u"other value")
                answer = frames::with_crc(request.first(5) + char(request.at(5) + 1));
            return Reply{{0, answer}};
        });

        // The reply is handed back even when it is rejected, so the size is checked for the
        // invalid rows too; the rejection itself shows only as the warning after the trace pair.
        const QByteArray got = line.driver.write_data(1, A::WORK_MODE, 1);

        QCOMPARE(got.size(), received);
        QCOMPARE(line.peer.frames().size(), 1); // never retried
        QStringList expected = trace_pairs(line.peer.frames(), {got});
        if (!warning.isEmpty())
            expected << warning;
        QCOMPARE(line.trace.untimed(), expected);
    }

    void expected_silence_gets_a_neutral_line()
    {
        Line line;
        line.peer.set_responder([](const QByteArray &) { return Reply{}; });
        line.driver.save_param_power_down(1, false);
        const QStringList lines = line.trace.untimed();
        // Request, empty reply and the neutral line: the write is sent once, and no warning about
        // a missing reply is added.
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.last(), QStringLiteral("节点 1 未应答寄存器 8207 (POWER_DOWN_AUTO_SAVE_ENABLE, 0x200F) 的写入 (预期如此)"));
    }

    void write_value_out_of_range_data()
    {
        QTest::addColumn<qint64>("data");
        QTest::newRow("negative") << qint64(-1);
        QTest::newRow("17 bits") << qint64(65536);
        // Cut to 16 or 32 bits this would be 0, a value that may be sent. It is refused only if
        // the full 64-bit number is compared with the range.
        QTest::newRow("wide") << qint64(1LL << 40);
    }
    void write_value_out_of_range()
    {
        QFETCH(qint64, data);
        Line line;
        RegisterBank bank;
        line.peer.set_responder(bank.responder());
        QVERIFY_THROWS_EXCEPTION(RangeError, line.driver.write_data(1, A::BRAKE_CONTROL, data));
        line.driver.write_data(1, A::BRAKE_CONTROL, 65535); // the limit itself goes out
        // Only the write of 65535 reached the peer, so the exception came before anything was
        // sent; the trace agrees with its one pair of lines.
        QCOMPARE(frames::describe(line.peer.frames()), QStringList({"1 W BRAKE_CONTROL 65535"}));
        QCOMPARE(line.trace.lines().size(), 2);
    }

    void line_settings_the_port_cannot_keep_data()
    {
        QTest::addColumn<QString>("parity");
        QTest::addColumn<int>("bytesize");
        QTest::addColumn<QString>("refused");
        // A pseudo-terminal keeps no parity and only 8 data bits.
        QTest::newRow("odd parity") << "O" << 8 << "校验位 O";
        QTest::newRow("even parity") << "E" << 8 << "校验位 E";
        QTest::newRow("mark parity") << "M" << 8 << "校验位 M";
        QTest::newRow("space parity") << "S" << 8 << "校验位 S";
        QTest::newRow("7 data bits") << "N" << 7 << "数据位 7";
        QTest::newRow("kept: none, 8") << "N" << 8 << "";
    }
    void line_settings_the_port_cannot_keep()
    {
        QFETCH(QString, parity);
        QFETCH(int, bytesize);
        QFETCH(QString, refused);
        PtyPeer peer;
        QString error;
        try {
            // The port lives inside the try block, so in the row that is kept it is closed before
            // the same path is opened again below.
            SerialPort port(peer.path(), 19200, parity, bytesize, 2.0);
            QVERIFY(port.is_open());
        } catch (const PortError &e) {
            error = QString::fromStdString(e.what());
        }
        QCOMPARE(error.isEmpty(), refused.isEmpty());
        // For the row that is kept, refused is empty and contains() is true of it; the comparison
        // above is what makes sure no error came.
        QVERIFY2(error.contains(refused), qPrintable(error));
        // A refused port is left closed: it opens again at once.
        SerialPort again(peer.path(), 19200, QStringLiteral("N"), 8, 1.0);
        QVERIFY(again.is_open());
    }

    void trace_format()
    {
        QCOMPARE(XQT518NW::trace_line(QTime(14, 3, 7, 215), QStringLiteral(">>>"), from_hex("01 03 20 28 00 01 0F C2")),
                 QStringLiteral("14:03:07.215 >>> 01 03 20 28 00 01 0F C2"));
        // Milliseconds are padded to three digits, 7 to 007, and a line without bytes still ends
        // in the space after the arrows.
        QCOMPARE(XQT518NW::trace_line(QTime(9, 5, 0, 7), QStringLiteral("<<<"), {}),
                 QStringLiteral("09:05:00.007 <<< "));
        QCOMPARE(XQT518NW::trace_line(QTime(23, 0, 0), QStringLiteral(">>>"), from_hex("0a ff")),
                 QStringLiteral("23:00:00.000 >>> 0A FF"));
    }

    void trace_time_truncates_microseconds()
    {
        const qint64 noon = QDateTime(QDate(2024, 3, 5), QTime(12, 0, 0), Qt::LocalTime).toMSecsSinceEpoch();
        // Noon plus 999999 microseconds. Cut, that is 999 ms; rounded, it would show as
        // 12:00:01.000. Noon is built as local time, so the result does not depend on the
        // machine's time zone.
        const std::chrono::system_clock::time_point when{std::chrono::microseconds(noon * 1000 + 999999)};
        const QTime time = XQT518NW::time_of_day(when);
        QCOMPARE(time, QTime(12, 0, 0, 999));
        QCOMPARE(XQT518NW::trace_line(time, QStringLiteral(">>>"), from_hex("01")),
                 QStringLiteral("12:00:00.999 >>> 01"));
    }

    void call_from_another_thread_runs_on_the_port_thread()
    {
        Worker worker;
        QObject &owner = worker.owner;
        ScriptedLink link;
        // The context object tells the driver which thread the link belongs to; here that is the
        // worker, while the calls below come from the test's thread.
        link.context = &owner;
        TraceCollector trace;
        XQT518NW driver(&link, &trace);
        link.arrivals = {{frames::read_reply(1, from_hex("00 07")), {}}, {frames::with_crc(from_hex("01 06 60 07 00 01")), {}}};

        QCOMPARE(driver.read_data(1, A::GROUP_ID, 1), std::optional(from_hex("00 07")));
        driver.write_data(1, A::WORK_MODE, 1);
        // A call made on the port's own thread runs there directly.
        link.arrivals = {{frames::read_reply(1, from_hex("00 08")), {}}};
        std::optional<QByteArray> on_worker;
        // The blocking call keeps on_worker valid while the lambda writes to it. If the driver
        // queued its work to the worker and waited even when already there, this would hang.
        QMetaObject::invokeMethod(
            &owner, [&] { on_worker = driver.read_data(1, A::GROUP_ID, 1); }, Qt::BlockingQueuedConnection);
        QCOMPARE(on_worker, std::optional(from_hex("00 08")));

        // Three transactions of "discard", "write" and one read each; the next line expects the
        // worker's thread for all nine.
        QCOMPARE(link.calls.size(), 9);
        QCOMPARE(link.threads, QList<QThread *>(link.calls.size(), &worker.thread));
    }

    void real_port_owned_by_a_worker()
    {
        Worker worker;
        QObject &owner = worker.owner;
        PtyPeer peer;
        RegisterBank bank;
        bank.set(value(A::MODBUS_SLAVE_ADDRESS), 1);
        peer.set_responder(bank.responder());
        std::unique_ptr<SerialPort> port;
        // Made on the worker, so that the port belongs to that thread. Blocking until it is done
        // is what lets port be read below.
        QMetaObject::invokeMethod(
            &owner, [&] { port = std::make_unique<SerialPort>(peer.path(), 9600, QStringLiteral("N"), 8, 2.0); },
            Qt::BlockingQueuedConnection);
        QVERIFY(port);
        QCOMPARE(port->thread_context()->thread(), &worker.thread);

        // Used from this thread, the port is driven on its own: Qt has nothing
        // to warn about.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        TraceCollector trace;
        XQT518NW driver(port.get(), &trace);
        for (int i = 0; i < 3; ++i) {
            QVERIFY(driver.device_usable(1));
            driver.write_data(1, A::GROUP_ID, i);
        }
        QCOMPARE(bank.get(value(A::GROUP_ID)), 2);
        // Each round sends two frames, the probe of device_usable() and the write, so three rounds
        // give six; the last write leaves 2 in GROUP_ID.
        QCOMPARE(peer.frames().size(), 6);

        // The port is destroyed on the thread it was made on, while that thread still runs. Left
        // to the end of the function, this would happen on the test's thread.
        QMetaObject::invokeMethod(&owner, [&] { port.reset(); }, Qt::BlockingQueuedConnection);
    }
};

QTEST_GUILESS_MAIN(TestWire)
#include "test_wire.moc"
