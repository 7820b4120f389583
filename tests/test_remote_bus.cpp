// A remote bus: RTU frames over TCP to a serial device server (ser2net, or a
// small relay standing in for one) in front of the simulated bus. The window's
// whole-parameter read and a program transfer put the same frames on the bus
// as over the pseudo-terminal; a server that goes away mid-task ends the task
// with one clear line.
#include "core/errors.h"
#include "services/request_service.h"
#include "modbus/tcp_link.h"
#include "sim_bus.h"
#include "support/offline_harness.h"
#include "support/pty_peer.h"
#include "support/ser2net_server.h"
#include "support/tcp_relay.h"
#include "views/main_window/connection_status.h"
#include "views/shared/message_box.h"
#include "views/motor/motor_control_window.h"
#include "views/offline/offline_program_window.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTcpServer>
#include <QtTest>

#include <memory>

namespace {
// The one station number shared by the simulated node, both views and the direct driver calls, so
// all traffic in these tests goes to the same node.
constexpr int node = 1;

// A device server in front of the bus: the relay or ser2net.
class Server {
public:
    // Returns an error text, empty when the server listens.
    QString start(bool ser2net, const QString &device)
    {
        // On this path relay_ stays null, which is how url() and stop() later tell that ser2net is
        // the server in use.
        if (ser2net)
            return ser2net_.start(device);
        relay_ = std::make_unique<TcpRelay>(device);
        return {};
    }
    // Ask only after start(): until then relay_ is null and the question would go to a ser2net
    // that was never started.
    QString url() const { return relay_ ? relay_->url() : ser2net_.url(); }
    void stop()
    {
        if (relay_)
            relay_->stop();
        else
            ser2net_.stop();
    }

private:
    std::unique_ptr<TcpRelay> relay_;
    Ser2NetServer ser2net_;
};

// Each frame the bus took in, with its answer, in hex.
QStringList exchanges(const SimBus &bus)
{
    // Request and answer go into one string, in bus order, so comparing two of these lists checks
    // content, order and number of frames in one step. Timing plays no part.
    QStringList out;
    for (const SimFrame &f : bus.frames())
        out << frames::to_hex(f.request) + QStringLiteral(" -> ") + frames::to_hex(f.reply);
    return out;
}
} // namespace

class TestRemoteBus : public QObject {
    Q_OBJECT

    SimBus bus;
    // Built once in initTestCase() and shared by all tests, so the window, its request service and
    // its connection carry over from one row to the next.
    std::unique_ptr<OfflineHarness> h;

    // Waits up to 30 seconds for the condition, then drains what is still queued. On a timeout the
    // drain is skipped and the result is false.
    bool drain_until(const std::function<bool()> &done) { return QTest::qWaitFor(done, 30000) && h->drain(); }

    // The window's whole-parameter read, then a program of three rows sent
    // from the offline view; true when both ran to their end.
    bool read_and_transfer()
    {
        MotorControlWindow *motor = h->main_window->motor_view();
        motor->read_btn->click();
        // The enabled button is taken as the end of the read, which relies on the click having
        // disabled it before the first look.
        if (!drain_until([&] { return motor->read_btn->isEnabled(); }))
            return false;
        OfflineProgramWindow *prog = h->main_window->offline_view();
        // Without this a second run would add its rows to those of the first and send six instead
        // of three, and the runs could not be compared.
        prog->clear_table();
        const QStringList rows[] = {{"Move relative", "Forward steps", "100"},
                                    {"Wait time", "Seconds", "2"},
                                    {"Set output", "Output 1", "1"}};
        for (const QStringList &row : rows) {
            prog->add_row();
            const int r = prog->table->rowCount() - 1;
            // findText() gives -1 for a text that is not in the list, which would leave the
            // selector without a choice, so the texts in rows must match the entries exactly.
            prog->command_selector(r)->setCurrentIndex(prog->command_selector(r)->findText(row[0]));
            prog->option_selector(r)->setCurrentIndex(prog->option_selector(r)->findText(row[1]));
            prog->data_field(r)->setText(row[2]);
        }
        prog->write_offline_cmd_to_buffer();
        return h->drain();
    }

    // Reads the column from the current data row, so it may be called only from a test whose data
    // function adds a bool column named ser2net.
    static bool ser2net_row()
    {
        QFETCH(bool, ser2net);
        return ser2net;
    }

private slots:
    void initTestCase()
    {
        h = std::make_unique<OfflineHarness>();
        bus.start();
        bus.add_node(node, 1);
        // No scan is made here: node, name and type are put into the views by hand. The motor view
        // and the offline view each hold their own node_id, so both have to be set.
        MotorControlWindow *motor = h->main_window->motor_view();
        motor->node_id = node;
        motor->device_name = QStringLiteral("XQT518NW");
        motor->set_device_type(1);
        h->main_window->offline_view()->node_id = node;
        QVERIFY(h->drain());
        // Message boxes are answered with OK by code, so no run stands waiting for a user.
        MessageBox::set_answerer([](QMessageBox::Icon, const QString &, const QString &) { return QMessageBox::Ok; });
    }

    // Runs before each data row, so the frame and log checks of a row see only what that row
    // caused.
    void init()
    {
        bus.clear_faults();
        bus.clear_frames();
        h->log_lines.clear();
    }

    // Two questions are kept apart: whether a name is meant as a remote bus, and whether it is
    // well formed. Port 70000 is above 65535, so that name still counts as TCP but yields no
    // address.
    void tcp_names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("tcp");   // taken for a remote bus
        QTest::addColumn<QString>("host"); // empty: not well formed
        QTest::addColumn<int>("port");
        QTest::newRow("address and port") << "tcp://127.0.0.1:4001" << true << "127.0.0.1" << 4001;
        QTest::newRow("host name, upper-case scheme") << "TCP://bus-7.lab:2000" << true << "bus-7.lab" << 2000;
        QTest::newRow("IPv6") << "tcp://[::1]:502" << true << "::1" << 502;
        QTest::newRow("spaces around") << "  tcp://10.0.0.2:7000 " << true << "10.0.0.2" << 7000;
        QTest::newRow("no port") << "tcp://127.0.0.1" << true << "" << 0;
        QTest::newRow("port out of range") << "tcp://127.0.0.1:70000" << true << "" << 0;
        QTest::newRow("no host") << "tcp://:4001" << true << "" << 0;
        QTest::newRow("a path after the port") << "tcp://127.0.0.1:4001/x" << true << "" << 0;
        QTest::newRow("device path") << "/dev/ttyUSB0" << false << "" << 0;
        QTest::newRow("another scheme") << "udp://127.0.0.1:4001" << false << "" << 0;
    }
    void tcp_names()
    {
        QFETCH(QString, name);
        QFETCH(bool, tcp);
        QFETCH(QString, host);
        QFETCH(int, port);
        QCOMPARE(TcpLink::is_tcp_name(name), tcp);
        const std::optional<TcpLink::Address> address = TcpLink::parse(name);
        // An address must come back exactly when the row names a host. Rows with an empty host
        // therefore also prove that parse() refuses the name.
        QCOMPARE(address.has_value(), !host.isEmpty());
        if (address) {
            QCOMPARE(address->host, host);
            QCOMPARE(int(address->port), port);
        }
    }

    void connect_failures_data()
    {
        QTest::addColumn<QString>("name"); // {port}: a port nobody listens on
        QTest::addColumn<QString>("message");
        QTest::newRow("nobody listens") << "tcp://127.0.0.1:{port}" << "无法连接 tcp://127.0.0.1:{port}: ";
        QTest::newRow("malformed") << "tcp://127.0.0.1" << "无效的网络地址: tcp://127.0.0.1 (应为 tcp://主机:端口)";
    }
    void connect_failures()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        int unused = 0;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            unused = probe.serverPort();
        }
        name.replace(QStringLiteral("{port}"), QString::number(unused));
        message.replace(QStringLiteral("{port}"), QString::number(unused));
        const QString failure = h->connect_port(name);
        // Only the start is compared, because the reason that follows the colon in the first row
        // is not fixed by the test.
        QVERIFY2(failure.startsWith(message), qPrintable(failure));
    }

    void same_frames_as_the_pty_data()
    {
        QTest::addColumn<bool>("ser2net");
        QTest::newRow("relay") << false;
        QTest::newRow("ser2net") << true;
    }
    void same_frames_as_the_pty()
    {
        if (ser2net_row() && !Ser2NetServer::available())
            QSKIP("ser2net is not installed (tools/setup.sh installs it)");
        LinkStats &stats = h->main_window->request_service->link_stats();
        stats.reset();
        QCOMPARE(h->connect_port(bus.port_name()), QString());
        // A first run brings node and views to where every later run starts.
        QVERIFY(read_and_transfer());
        bus.clear_frames();
        // Counting starts again here, after the warm-up run, so the totals at the end cover just
        // the two compared runs.
        stats.reset();
        QVERIFY(read_and_transfer());
        const QStringList over_pty = exchanges(bus);
        // Guards the comparison below: two empty or broken-off lists would be equal as well.
        QVERIFY(over_pty.size() > 30);

        Server server;
        // The server opens the same pseudo-terminal the window used directly, so both runs end at
        // the same simulated bus and node.
        QCOMPARE(server.start(ser2net_row(), bus.port_name()), QString());
        bus.clear_frames();
        QCOMPARE(h->connect_port(server.url()), QString());
        QVERIFY(read_and_transfer());
        QCOMPARE(exchanges(bus), over_pty);
        QVERIFY(h->app_log().isEmpty());
        // One set of counters across the reconnect: every request of both runs,
        // every one answered.
        QCOMPARE(stats.node(node).requests, quint64(2 * over_pty.size()));
        QCOMPARE(stats.node(node).good, quint64(2 * over_pty.size()));
    }

    void server_gone_mid_task_data()
    {
        QTest::addColumn<bool>("ser2net");
        QTest::newRow("relay") << false;
        QTest::newRow("ser2net") << true;
    }
    void server_gone_mid_task()
    {
        if (ser2net_row() && !Ser2NetServer::available())
            QSKIP("ser2net is not installed (tools/setup.sh installs it)");
        Server server;
        QCOMPARE(server.start(ser2net_row(), bus.port_name()), QString());
        QCOMPARE(h->connect_port(server.url()), QString());
        RequestService *rs = h->main_window->request_service;
        // Atomic and shared because the task counts while the test reads, and each side keeps its
        // own hold on the counter.
        auto reads = std::make_shared<std::atomic<int>>(0);
        h->loop->submit(
            [rs, reads]() -> QCoro::Task<> {
                // The loop catches nothing, so the first read that fails ends the whole task and
                // its error goes to on_failure().
                for (int i = 0; i < 1000; ++i) {
                    rs->driver()->read_all_param(node, 1);
                    ++*reads;
                }
                // Makes the lambda a coroutine. Without it there would be no co_ keyword in the
                // body and no Task would be returned.
                co_return;
            },
            h->main_window->on_failure());
        // Thirty frames on the bus show that the reads are under way, so the server stops in the
        // middle of the task and not before it.
        QVERIFY(bus.wait_for_frames(30, 10000));
        server.stop();
        // The same lost state as a vanished adapter: one plain line, the
        // stations kept offline.
        const QString lost = QStringLiteral("与远程总线 %1 的连接已断开, 请检查设备服务器后重新连接").arg(server.url());
        QTRY_VERIFY_WITH_TIMEOUT(h->log_lines.contains(lost), 10000);
        QVERIFY(h->drain());
        // A full count would mean that the task ran to its end and the loss was never met.
        QVERIFY(*reads < 1000);
        QCOMPARE(h->log_lines.filter(QStringLiteral("错误")), QStringList{});
        // Counted after the drain, so a second copy of the line written late would show up too.
        QCOMPARE(h->log_lines.filter(lost).size(), 1);
        QCOMPARE(h->main_window->connection_status->state(), ConnectionStatus::State::Lost);
        // The next operation fails at once, and says why.
        auto failure = std::make_shared<QString>();
        // The condition is called again and again while waiting, so started lets only the first
        // call submit the read. It sits behind a pointer because a lambda that is not mutable
        // cannot change its own captured values.
        QVERIFY(QTest::qWaitFor(
            [&, started = std::make_shared<bool>(false), done = std::make_shared<std::atomic<bool>>(false)] {
                if (!*started) {
                    *started = true;
                    h->loop->submit_call([rs] { rs->driver()->read_device_name(node); },
                                         [failure, done](std::exception_ptr e) {
                                             // Without an exception the text stays empty and the
                                             // comparison below fails. The flag done is set last,
                                             // so once it reads true the text is already in place.
                                             if (e)
                                                 *failure = QString::fromStdString(exception_message(e));
                                             *done = true;
                                         });
                }
                return done->load();
            },
            10000));
        QCOMPARE(*failure, server.url() + QStringLiteral(" 未连接"));
    }
};

// The tests use real widgets, which need a QApplication, so the variant without a GUI would not
// do.
QTEST_MAIN(TestRemoteBus)
#include "test_remote_bus.moc"
