// The bus monitor on lines as engineers have them: bytes and pauses written
// into a pseudo-terminal the monitor listens to (reads in pieces, long
// replies at low speed, noise, retries, damaged replies, every function
// code); the simulated bus's tap as a real line in USB-adapter batches with
// noise, driven by mbpoll; and the window through a long session.
#include "sim_bus.h"
#include "sim_heard.h"

#include "modbus/modbus_rtu.h"
#include "services/bus_monitor.h"
#include "services/serial_connect_service.h"
#include "views/monitor/bus_monitor_window.h"
#include "views/monitor/node_filter_box.h"
#include "views/monitor/transaction_model.h"
#include "views/shared/elided_label.h"
#include "views/shared/file_dialog.h"
#include "views/shared/message_box.h"

#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <chrono>
#include <set>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace rtu = modbus_rtu;

namespace {

QByteArray hex(const char *spaced) { return QByteArray::fromHex(QByteArray(spaced).replace(' ', "")); }
QByteArray crc(const char *spaced) { return rtu::with_crc(hex(spaced)); }

// Bytes written after a pause (milliseconds since the previous write).
struct Step {
    double pause_ms = 0;
    QByteArray bytes;
};
using Steps = QList<Step>;

// A frame crossing a line at baud (10 bits a character), handed over in
// pieces of `piece` bytes as each piece's last byte is in; its first byte
// begins `after_ms` after the previous step.
Steps paced(const QByteArray &frame, int baud, double after_ms, int piece = 10)
{
    const double char_ms = 10000.0 / baud;
    Steps steps;
    double pause = after_ms;
    for (qsizetype at = 0; at < frame.size(); at += piece) {
        const QByteArray bytes = frame.mid(at, piece);
        steps << Step{pause + char_ms * double(bytes.size()), bytes};
        pause = 0;
    }
    return steps;
}

QByteArray words_data(int count, int first = 0)
{
    QByteArray data;
    for (int i = 0; i < count; ++i)
        rtu::put_u16(data, static_cast<std::uint16_t>(first + i));
    return data;
}

// The pseudo-terminal the monitor listens to; the test writes the line's bytes
// into its master side.
class Line {
public:
    Line()
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0)
            name_ = QString::fromLocal8Bit(ptsname(master_));
    }
    ~Line()
    {
        if (master_ >= 0)
            ::close(master_);
    }
    QString name() const { return name_; }
    bool write(const QByteArray &bytes) const { return ::write(master_, bytes.constData(), bytes.size()) == bytes.size(); }
    // Writes the steps on time (from a thread of its own, so that the pauses
    // are the line's, not the test's event loop's).
    void play(const Steps &steps)
    {
        std::thread writer([&] {
            auto due = std::chrono::steady_clock::now();
            for (const Step &s : steps) {
                due += std::chrono::microseconds(qRound64(s.pause_ms * 1000));
                std::this_thread::sleep_until(due);
                qsizetype at = 0;
                while (at < s.bytes.size()) {
                    const ssize_t n = ::write(master_, s.bytes.constData() + at, s.bytes.size() - at);
                    if (n <= 0)
                        return;
                    at += n;
                }
            }
        });
        writer.join();
    }

private:
    int master_ = -1;
    QString name_;
};

// "ok 1 3": status, node and function of a transaction.
QString summary(const BusTransaction &t)
{
    return QStringLiteral("%1 %2 %3").arg(status_key(t.status)).arg(t.node).arg(t.function);
}

// "1: 1 requests, 0 no reply, 1 CRC errors" for every node counted.
QStringList node_lines(const std::map<int, NodeLinkStats> &stats)
{
    QStringList lines;
    for (const auto &[node, s] : stats)
        lines << QStringLiteral("%1: %2 requests, %3 no reply, %4 CRC errors").arg(node).arg(s.requests).arg(s.no_reply).arg(s.crc_errors);
    return lines;
}

// "1 ERROR_STATUS=0": the last values kept, node by node.
QStringList kept_values(const std::map<int, std::map<ValueKey, SeenValue>> &last)
{
    QStringList kept;
    for (const auto &[node, registers] : last)
        for (const auto &[key, seen] : registers)
            kept << QStringLiteral("%1 %2").arg(node).arg(frame_values::text({seen.value}));
    return kept;
}

// A monitor on a thread of its own, as the window runs it, gathering what it hears.
class ListeningMonitor {
public:
    explicit ListeningMonitor(const MonitorSettings &settings)
    {
        thread_.start();
        monitor_ = new BusMonitor();
        monitor_->moveToThread(&thread_);
        QObject::connect(monitor_, &BusMonitor::transactions, monitor_, [this](const QList<BusTransaction> &batch) {
            QMutexLocker lock(&mutex_);
            heard_.insert(heard_.end(), batch.begin(), batch.end());
        }, Qt::DirectConnection);
        QMetaObject::invokeMethod(monitor_, [&] {
            try {
                monitor_->start(settings);
            } catch (const std::exception &e) {
                error_ = QString::fromLocal8Bit(e.what());
            }
        }, Qt::BlockingQueuedConnection);
    }
    ~ListeningMonitor()
    {
        stop();
        thread_.quit();
        thread_.wait();
        delete monitor_;
    }
    QString error() const { return error_; }
    BusMonitor *operator->() const { return monitor_; }
    void stop() { QMetaObject::invokeMethod(monitor_, [this] { monitor_->stop(); }, Qt::BlockingQueuedConnection); }
    std::vector<BusTransaction> heard()
    {
        QMutexLocker lock(&mutex_);
        return heard_;
    }

private:
    QThread thread_;
    BusMonitor *monitor_ = nullptr;
    QString error_;
    QMutex mutex_;
    std::vector<BusTransaction> heard_;
};

} // namespace

Q_DECLARE_METATYPE(Steps)

class TestMonitorLines : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<Steps>(); }

    // Each row: the line's bytes and pauses, and what the monitor must show.
    void reproductions_data()
    {
        QTest::addColumn<int>("baud");
        QTest::addColumn<Steps>("steps");
        QTest::addColumn<QStringList>("shown");     // status, node, function of each transaction
        QTest::addColumn<QString>("values");        // the first transaction's values ("-": not checked)
        QTest::addColumn<double>("reply_max_ms");   // the first reply's time is within 0..this (< 0: not checked)
        QTest::addColumn<int>("noise");             // bytes counted as noise
        QTest::addColumn<QStringList>("nodes");     // the per-node counts
        QTest::addColumn<QStringList>("kept");      // the last values kept ("-": not checked)

        // 1. A long reply at 9600 starting 3 ms after its request ends ~200 ms later.
        {
            const QByteArray request = rtu::read_request(1, 0x6000, 93);
            QVERIFY(request == hex("01 03 60 00 00 5D 9A 33"));
            const QByteArray reply = rtu::read_reply(1, words_data(93));
            QCOMPARE(reply.size(), 191);
            QTest::newRow("1 long reply at 9600")
                << 9600 << (Steps{{0, request}} + paced(reply, 9600, 3)) << QStringList{"ok 1 3"} << QStringLiteral("-")
                << 20.0 << 0 << QStringList{"1: 1 requests, 0 no reply, 0 CRC errors"} << QStringList{"-"};
        }
        // 2. A reply split across two reads 21 ms apart (a USB adapter under load).
        QTest::newRow("2 reply split 21 ms apart")
            << 115200
            << Steps{{0, hex("01 03 60 0E 00 02 BB C8")}, {5, hex("01 03 04 FF FF")}, {21, hex("F8 30 B9 C3")}}
            << QStringList{"ok 1 3"} << QStringLiteral("MOTOR_POSITION=-2000") << 10.0 << 0
            << QStringList{"1: 1 requests, 0 no reply, 0 CRC errors"} << QStringList{"1 MOTOR_POSITION=-2000"};
        // 3. A noise byte right after a request, then request/reply pairs 2 ms apart.
        {
            const QByteArray request = hex("07 03 60 0C 00 02 1A 6E");
            QVERIFY(rtu::crc_matches(request));
            const QByteArray reply = hex("07 03 04 00 10 05 DC 9F 3F");
            QVERIFY(rtu::crc_matches(reply));
            Steps steps{{0, request + hex("AA") + reply}};
            for (int i = 0; i < 20; ++i)
                steps << Step{2, request} << Step{2, reply};
            QTest::newRow("3 noise after a frame")
                << 115200 << steps << QStringList(21, QStringLiteral("ok 7 3"))
                << QStringLiteral("SUBDIVISION_NUMBER=16, MAX_PHASE_CURRENT=1500") << 10.0 << 1
                << QStringList{"7: 21 requests, 0 no reply, 0 CRC errors"}
                << QStringList{"7 SUBDIVISION_NUMBER=16", "7 MAX_PHASE_CURRENT=1500"};
        }
        // 4. A write retried to a node that is not there.
        {
            const QByteArray write = hex("09 06 60 07 00 05 E7 40");
            QVERIFY(rtu::crc_matches(write));
            QTest::newRow("4 retried write to a dead node")
                << 115200 << Steps{{0, write}, {100, write}, {100, write}, {100, write}}
                << QStringList(4, QStringLiteral("no_reply 9 6")) << QStringLiteral("-") << -1.0 << 0
                << QStringList{"9: 4 requests, 4 no reply, 0 CRC errors"} << QStringList{};
        }
        // 5. Damaged replies are the CRC errors of the node asked.
        {
            const QByteArray request = hex("01 03 60 0E 00 02 BB C8");
            const QStringList node_1{"1: 1 requests, 0 no reply, 1 CRC errors"};
            QTest::newRow("5 damaged count byte")
                << 115200 << Steps{{0, request}, {3, hex("01 03 06 00 00 00 05 3A 30")}} << QStringList{"crc_error 1 3"}
                << QStringLiteral("-") << 10.0 << 0 << node_1 << QStringList{};
            QTest::newRow("5 damaged node byte")
                << 115200 << Steps{{0, request}, {3, hex("DB 03 04 00 00 00 05 3A 30")}} << QStringList{"crc_error 1 3"}
                << QStringLiteral("-") << 10.0 << 0 << node_1 << QStringList{};
            QTest::newRow("5 damaged function byte")
                << 115200 << Steps{{0, request}, {3, hex("01 43 04 00 00 00 05 3A 30")}} << QStringList{"crc_error 1 3"}
                << QStringLiteral("-") << 10.0 << 0 << node_1 << QStringList{};
            // A damaged request the node ignores is shown, charged to nobody.
            const QByteArray good = rtu::read_request(2, 0x6007, 1);
            const QByteArray good_reply = rtu::read_reply(2, words_data(1, 5));
            QTest::newRow("5 damaged request")
                << 115200
                << Steps{{0, good}, {3, good_reply}, {50, hex("01 03 60 0E 00 02 BB C9")}, {300, good}, {3, good_reply}}
                << QStringList{"ok 2 3", "crc_error 1 3", "ok 2 3"} << QStringLiteral("WORK_MODE=5") << 10.0 << 0
                << QStringList{"2: 2 requests, 0 no reply, 0 CRC errors"} << QStringList{"2 WORK_MODE=5"};
        }
        // 6. Values of every function code, as the line carries them.
        {
            QTest::newRow("6 part of a 32-bit register")
                << 115200
                << Steps{{0, hex("01 03 60 00 00 04 5A 09")}, {3, hex("01 03 08 00 00 00 01 00 00 00 01 69 D7")}}
                << QStringList{"ok 1 3"}
                << QStringLiteral("ERROR_STATUS=0, CONTROLLER_STATUS=1, ROTATION_DIRECTION=0, MAX_SPEED(高字)=1") << 10.0
                << 0 << QStringList{"1: 1 requests, 0 no reply, 0 CRC errors"}
                << QStringList{"1 ERROR_STATUS=0", "1 CONTROLLER_STATUS=1", "1 ROTATION_DIRECTION=0"};
            QTest::newRow("6 coils (function 1)")
                << 115200 << Steps{{0, crc("07 01 00 10 00 0A")}, {3, crc("07 01 02 55 01")}} << QStringList{"ok 7 1"}
                << QStringLiteral("线圈 0x0010…0x0019=1010101010") << 10.0 << 0
                << QStringList{"7: 1 requests, 0 no reply, 0 CRC errors"} << QStringList{"-"};
            QTest::newRow("6 discrete inputs (function 2)")
                << 115200 << Steps{{0, crc("07 02 00 00 00 03")}, {3, crc("07 02 01 05")}} << QStringList{"ok 7 2"}
                << QStringLiteral("离散输入 0x0000…0x0002=101") << 10.0 << 0
                << QStringList{"7: 1 requests, 0 no reply, 0 CRC errors"}
                << QStringList{"7 离散输入 0x0000=1", "7 离散输入 0x0001=0", "7 离散输入 0x0002=1"};
            QTest::newRow("6 input registers (function 4)")
                << 115200 << Steps{{0, crc("07 04 60 07 00 02")}, {3, crc("07 04 04 00 05 00 06")}} << QStringList{"ok 7 4"}
                << QStringLiteral("输入寄存器 0x6007=5, 0x6008=6") << 10.0 << 0
                << QStringList{"7: 1 requests, 0 no reply, 0 CRC errors"}
                << QStringList{"7 输入寄存器 0x6007=5", "7 输入寄存器 0x6008=6"};
            QTest::newRow("6 one coil written (function 5)")
                << 115200 << Steps{{0, crc("07 05 00 03 FF 00")}, {3, crc("07 05 00 03 FF 00")}} << QStringList{"ok 7 5"}
                << QStringLiteral("线圈 0x0003=1") << 10.0 << 0 << QStringList{"7: 1 requests, 0 no reply, 0 CRC errors"}
                << QStringList{"7 线圈 0x0003=1"};
            QTest::newRow("6 coils written (function 15)")
                << 115200 << Steps{{0, crc("07 0F 00 10 00 0A 02 FF 03")}, {3, crc("07 0F 00 10 00 0A")}}
                << QStringList{"ok 7 15"} << QStringLiteral("线圈 0x0010…0x0019=1111111111") << 10.0 << 0
                << QStringList{"7: 1 requests, 0 no reply, 0 CRC errors"} << QStringList{"-"};
            QTest::newRow("6 both halves of function 23")
                << 115200
                << Steps{{0, crc("07 17 60 0E 00 02 60 07 00 01 02 00 05")}, {3, crc("07 17 04 FF FF FC 18")}}
                << QStringList{"ok 7 23"} << QStringLiteral("读 MOTOR_POSITION=-1000; 写 WORK_MODE=5") << 10.0 << 0
                << QStringList{"7: 1 requests, 0 no reply, 0 CRC errors"}
                << QStringList{"7 WORK_MODE=5", "7 MOTOR_POSITION=-1000"};
            // The reply time ends at the reply's first byte, not its last.
            const QByteArray request = rtu::read_request(1, 0x6000, 110);
            const QByteArray reply = rtu::read_reply(1, words_data(110));
            QCOMPARE(reply.size(), 225);
            QTest::newRow("6 reply time of 225 bytes at 9600")
                << 9600 << (Steps{{0, request}} + paced(reply, 9600, 3)) << QStringList{"ok 1 3"} << QStringLiteral("-")
                << 20.0 << 0 << QStringList{"1: 1 requests, 0 no reply, 0 CRC errors"} << QStringList{"-"};
        }
    }
    void reproductions()
    {
        QFETCH(int, baud);
        QFETCH(Steps, steps);
        QFETCH(QStringList, shown);
        QFETCH(QString, values);
        QFETCH(double, reply_max_ms);
        QFETCH(int, noise);
        QFETCH(QStringList, nodes);
        QFETCH(QStringList, kept);

        Line line;
        QVERIFY(!line.name().isEmpty());
        MonitorSettings settings;
        settings.port = line.name();
        settings.baudrate = baud;
        ListeningMonitor monitor(settings);
        QVERIFY2(monitor.error().isEmpty(), qPrintable(monitor.error()));

        // A quiet line first, then the bytes on time.
        QTest::qWait(300);
        line.play(steps);
        qsizetype total = 0;
        for (const Step &s : steps)
            total += s.bytes.size();
        QTRY_COMPARE_WITH_TIMEOUT(qsizetype(monitor->counts().framer.bytes), total, 5000);
        // The time-out and the adapter's latency pass before listening ends.
        QTest::qWait(400);
        monitor.stop();

        const std::vector<BusTransaction> heard = monitor.heard();
        QStringList got;
        for (const BusTransaction &t : heard)
            got << summary(t);
        const MonitorCounts counts = monitor->counts();
        const QStringList got_nodes = node_lines(monitor->node_stats());
        const QStringList got_kept = kept_values(monitor->last_values());
        // What the monitor showed, for the record.
        QStringList shown_text;
        for (const BusTransaction &t : heard)
            shown_text << summary(t) + QStringLiteral(" [%1] %2 ms").arg(t.values_text().left(80), t.reply_text());
        qInfo().noquote() << QTest::currentDataTag() << "=>" << shown_text.join(QStringLiteral("; "))
                          << "| noise" << counts.framer.unframed_bytes << "crc frames" << counts.framer.crc_errors << "|"
                          << got_nodes.join(QStringLiteral("; ")) << "| kept" << got_kept.join(QStringLiteral(", "));

        QCOMPARE(got, shown);
        if (values != u"-")
            QCOMPARE(heard.front().values_text(), values);
        if (reply_max_ms >= 0) {
            QVERIFY2(heard.front().reply_ms >= 0 && heard.front().reply_ms <= reply_max_ms,
                     qPrintable(QString::number(heard.front().reply_ms)));
        }
        QCOMPARE(int(counts.framer.unframed_bytes), noise);
        QCOMPARE(got_nodes, nodes);
        if (kept != QStringList{"-"})
            QCOMPARE(got_kept, kept);
    }

    // The simulated bus as a real line at 115200 baud, its tap handing the
    // bytes over in 16 ms batches with a noise byte after every frame, driven
    // by mbpoll with every function code it has: every transaction right, and
    // the per-node counts those of the bus's log.
    void hears_mbpoll_on_a_line_in_batches_with_noise()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("mbpoll")).isEmpty())
            QFAIL("mbpoll is not installed (Debian package mbpoll; tools/setup.sh installs it)");
        SimBus bus;
        for (const char *fault : {"dropevery=7", "crcevery=5", "exception=24600:2"})
            QVERIFY(bus.apply_fault(QString::fromLatin1(fault)).isEmpty());
        bus.add_node(1, 1);
        bus.add_node(2, 1);
        bus.add_node(3, 0);
        bus.open_tap();
        TapLine tap;
        tap.baudrate = 115200;
        tap.delivery = TapLine::Delivery::Batch;
        tap.batch_ms = 16;
        tap.noise = 1;
        bus.set_tap_line(tap);
        bus.start();
        MonitorSettings settings;
        settings.port = bus.tap_name();
        settings.baudrate = 115200;
        ListeningMonitor monitor(settings);
        QVERIFY2(monitor.error().isEmpty(), qPrintable(monitor.error()));

        auto mbpoll = [&](const QStringList &args) {
            QProcess p;
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.start(QStringLiteral("mbpoll"), QStringList{"-m", "rtu", "-b", "115200", "-P", "none", "-0", "-o", "0.2", "-1"}
                                                  + args.mid(0, args.indexOf(QStringLiteral("--")))
                                                  + QStringList{bus.port_name()}
                                                  + (args.contains(QStringLiteral("--")) ? args.mid(args.indexOf(QStringLiteral("--")) + 1)
                                                                                         : QStringList{}));
            QVERIFY(p.waitForFinished(20000));
        };
        for (int round = 0; round < 3; ++round) {
            mbpoll({"-a", "1:3", "-t", "4", "-r", "24579", "-c", "2"});       // 3: MAX_SPEED of three nodes
            mbpoll({"-a", "1", "-t", "4", "-r", "24576", "-c", "40"});        // 3: a longer read
            mbpoll({"-a", "2", "-t", "4", "-r", "8206", "--", "1234"});       // 6: GROUP_ID
            mbpoll({"-a", "3", "-t", "4", "-r", "24579", "--", "7", "65535"}); // 16: MAX_SPEED
            mbpoll({"-a", "1", "-t", "4", "-r", "24600", "-c", "1"});         // 3: exception 2
            mbpoll({"-a", "1", "-t", "0", "-r", "16", "-c", "10"});           // 1: coils
            mbpoll({"-a", "2", "-t", "1", "-r", "0", "-c", "3"});             // 2: discrete inputs
            mbpoll({"-a", "3", "-t", "3", "-r", "8", "-c", "2"});             // 4: input registers
            mbpoll({"-a", "1", "-t", "0", "-r", "3", "--", "1"});             // 5: one coil
            mbpoll({"-a", "2", "-t", "0", "-r", "16", "--", "1", "0", "1"});  // 15: coils
            mbpoll({"-a", "4", "-t", "4", "-r", "24583", "-c", "1"});         // an absent node
        }
        const std::vector<SimFrame> sent = bus.frames();
        QVERIFY(sent.size() >= 39);
        QTRY_COMPARE_WITH_TIMEOUT(int(monitor.heard().size()), int(sent.size()), 5000);
        monitor.stop();
        const std::vector<BusTransaction> heard = monitor.heard();
        const HeardCheck check = check_heard(sent, heard);
        QVERIFY2(check.right == check.expected && check.extra == 0, qPrintable(check.errors.join(u'\n')));
        // Every function code of the bus was on it.
        std::set<int> functions;
        for (const SimFrame &f : sent)
            functions.insert(f.function);
        QCOMPARE(functions, (std::set<int>{1, 2, 3, 4, 5, 6, 15, 16}));
        // Per node, what the bus's log says mbpoll sent and got.
        const auto want = expected_node_stats(sent);
        const auto got = monitor->node_stats();
        QCOMPARE(got.size(), want.size());
        for (const auto &[node, w] : want) {
            const NodeLinkStats &g = got.at(node);
            QCOMPARE(g.requests, w.requests);
            QCOMPARE(g.good, w.good);
            QCOMPARE(g.no_reply, w.no_reply);
            QCOMPARE(g.crc_errors, w.crc_errors);
            QCOMPARE(g.exception_count(), w.exception_count());
        }
        QVERIFY(want.at(4).no_reply >= 3);
        // The noise: one byte after every frame on the line, counted as such.
        std::uint64_t frames_on_line = 0;
        for (const SimFrame &f : sent)
            frames_on_line += f.reply.isEmpty() ? 1 : 2;
        const MonitorCounts counts = monitor->counts();
        QCOMPARE(counts.framer.unframed_bytes, frames_on_line);
        // Reply times: estimated (the adapter's batches), never longer than a
        // batch and the node's answer.
        for (const BusTransaction &t : heard)
            if (t.reply_ms >= 0)
                QVERIFY2(t.reply_estimated && t.reply_ms <= 16 + 5, qPrintable(t.reply_text()));
    }

    // --- the window through a long session ---
    void the_window_keeps_its_width_through_a_long_session()
    {
        // A port behind a long by-id path, as udev names USB adapters.
        Line line;
        QTemporaryDir dir;
        const QString by_id = dir.filePath(QStringLiteral("serial/by-id"));
        QVERIFY(QDir().mkpath(by_id));
        const QString port = by_id + QStringLiteral("/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
        QVERIFY(QFile::link(line.name(), port));
        MonitorSettings defaults;
        defaults.baudrate = 115200;
        BusMonitorWindow w(defaults);
        w.resize(BusMonitorWindow::opening_size(QSize(1320, 700)));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const int width = w.width();
        // Every column in view at the opening width.
        const QHeaderView *header = w.table->horizontalHeader();
        const int last = TransactionModel::Status;
        QVERIFY2(header->sectionViewportPosition(last) + header->sectionSize(last) <= w.table->viewport()->width(),
                 qPrintable(QStringLiteral("%1 + %2 > %3").arg(header->sectionViewportPosition(last)).arg(header->sectionSize(last))
                                .arg(w.table->viewport()->width())));
        for (int column = 0; column < TransactionModel::ColumnCount; ++column)
            QVERIFY2(header->sectionSize(column) >= 30, qPrintable(QString::number(column)));
        // Long export paths squeeze nothing.
        const QString long_path = dir.filePath(QStringLiteral("a/very/long/folder/name/for/the/exports/of/the/bus/monitor/session.csv"));
        QVERIFY(QDir().mkpath(QFileInfo(long_path).path()));
        FileDialog::set_answerer([&](FileDialog::Kind, const QString &, const QString &filter) {
            return filter.contains(QStringLiteral("pcap")) ? dir.filePath(QStringLiteral("session.pcap")) : long_path;
        });
        QTest::mouseClick(w.csv_btn, Qt::LeftButton);
        QTest::mouseClick(w.pcap_btn, Qt::LeftButton);
        FileDialog::set_answerer({});
        QVERIFY(w.export_label->full_text().contains(long_path));
        const int filter_width = w.register_filter->width();
        QVERIFY(filter_width >= w.register_filter->minimumWidth());

        w.port_combo->setCurrentText(port);
        QString refused;
        MessageBox::set_answerer([&](QMessageBox::Icon, const QString &, const QString &text) {
            refused = text;
            return QMessageBox::Ok;
        });
        QVERIFY2(w.start_listening(), qPrintable(refused));
        MessageBox::set_answerer({});
        // 2000 transactions, a broadcast among them.
        QByteArray traffic;
        for (int i = 0; i < 1000; ++i) {
            const QByteArray read = rtu::read_request(1 + i % 3, 0x600E, 2);
            traffic += read + rtu::read_reply(1 + i % 3, words_data(2, i));
            traffic += rtu::write_single_request(i % 100 ? 2 : 0, 0x6007, 5);
            if (i % 100)
                traffic += rtu::write_single_request(2, 0x6007, 5);
        }
        for (qsizetype at = 0; at < traffic.size(); at += 4096)
            QVERIFY(line.write(traffic.mid(at, 4096)));
        QTRY_COMPARE_WITH_TIMEOUT(w.model->rowCount(), 2000, 10000);
        w.refresh();
        QCoreApplication::processEvents();
        // The width has not grown; the status line shows the whole path in its tip.
        QCOMPARE(w.width(), width);
        QVERIFY(w.minimumSizeHint().width() <= width);
        QVERIFY(w.line_label->toolTip().contains(port));
        QCOMPARE(w.register_filter->width(), filter_width);
        // The broadcasts, and one node.
        w.node_filter->setValue(NodeFilterBox::broadcast);
        QCOMPARE(w.filter->rowCount(), 10);
        QCOMPARE(w.node_filter->text(), QStringLiteral("广播"));
        w.node_filter->setValue(3);
        QCOMPARE(w.filter->rowCount(), 333);
        w.node_filter->setValue(NodeFilterBox::every_node);
        QCOMPARE(w.filter->rowCount(), 2000);
        // Start and Stop look pressable or not at a glance.
        auto colour = [](QPushButton *b) { return b->grab().toImage().pixelColor(b->width() / 2, 3); };
        const QColor stop_on = colour(w.stop_btn), start_off = colour(w.start_btn);
        w.stop_listening();
        const QColor stop_off = colour(w.stop_btn), start_on = colour(w.start_btn);
        auto far = [](const QColor &a, const QColor &b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 120;
        };
        QVERIFY(far(stop_on, stop_off));
        QVERIFY(far(start_on, start_off));
        // A new listening run numbers its transactions from 1, in its CSV too.
        QVERIFY(w.start_listening());
        QVERIFY(line.write(rtu::read_request(1, 0x600E, 2) + rtu::read_reply(1, words_data(2))));
        QTRY_COMPARE_WITH_TIMEOUT(w.model->rowCount(), 1, 5000);
        QCOMPARE(w.model->at(0).number, std::uint64_t(1));
        w.stop_listening();
        QFile csv(long_path);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QList<QByteArray> rows = csv.readAll().trimmed().split('\n');
        QCOMPARE(rows.size(), 2);
        QVERIFY(rows[1].startsWith("1,"));
    }
    void the_window_names_registers_and_ports()
    {
        // Identity registers as text, whole values only.
        Line line;
        MonitorSettings defaults;
        BusMonitorWindow w(defaults);
        w.port_combo->setCurrentText(line.name());
        QVERIFY(w.start_listening());
        QByteArray name("XQT518NW-7");
        name.resize(16, '\0');
        QVERIFY(line.write(rtu::read_request(7, 0x101A, 8) + rtu::read_reply(7, name)));
        QVERIFY(line.write(rtu::read_request(7, 0x1022, 2) + rtu::read_reply(7, QByteArray("V1.2"))));
        QVERIFY(line.write(rtu::read_request(7, 0x6003, 1) + rtu::read_reply(7, words_data(1, 1))));
        QTRY_COMPARE_WITH_TIMEOUT(w.model->rowCount(), 3, 5000);
        w.refresh();
        QStringList values;
        for (int row = 0; row < w.values_table->rowCount(); ++row)
            values << w.values_table->item(row, 1)->text() + u'=' + w.values_table->item(row, 2)->text();
        QCOMPARE(values, (QStringList{"DEVICE_NAME=\"XQT518NW-7\"", "HARDWARE_VERSION=\"V1.2\""}));
        QCOMPARE(w.filter->index(2, TransactionModel::Values).data().toString(), QStringLiteral("MAX_SPEED(高字)=1"));
        w.stop_listening();

        // The port offered first is not the master's.
        QCOMPARE(BusMonitorWindow::default_port({"/dev/ttyUSB0", "/dev/ttyUSB1"}, "/dev/ttyUSB0"), QStringLiteral("/dev/ttyUSB1"));
        QCOMPARE(BusMonitorWindow::default_port({"/dev/ttyUSB0"}, "/dev/ttyUSB0"), QString());
        // The master of this program holds the port: said so, not Qt's words.
        SerialConnectService master;
        master.connect_serial(line.name(), 115200, QStringLiteral("N"), 8, 1);
        QString shown;
        MessageBox::set_answerer([&](QMessageBox::Icon, const QString &, const QString &text) {
            shown = text;
            return QMessageBox::Ok;
        });
        const bool started = w.start_listening();
        MessageBox::set_answerer({});
        master.disconnect_serial();
        if (started)
            QSKIP("the system keeps no lock files for serial ports here");
        QVERIFY2(shown.contains(QStringLiteral("本程序的主站连接正占用该端口")), qPrintable(shown));
    }
};

QTEST_MAIN(TestMonitorLines)
#include "test_monitor_lines.moc"
