// Station discovery and liveness, node selection and view switching, against
// the simulated bus through the real request service.
#include "modbus/modbus_rtu.h"
#include "services/request_service.h"
#include "support/bus_window.h"
#include "views/motor/motor_control_window.h"
#include "views/node/node_config_window.h"
#include "views/offline/offline_program_window.h"
#include "views/ports/port_config_window.h"
#include "views/main_window/scan_progress_dialog.h"
#include "views/main_window/station_item.h"

#include <QComboBox>
#include <QSerialPort>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QtTest>

namespace {
constexpr int slave_address = value(Xqt518Nw_Address::MODBUS_SLAVE_ADDRESS);

bool is_trace(const QString &line) { return line.contains(u">>>") || line.contains(u"<<<"); }

QStringList status_lines(const QStringList &lines)
{
    QStringList out;
    for (const QString &line : lines)
        if (!is_trace(line))
            out << line;
    return out;
}

// The node ids of the address probes among the frames, in order.
QList<int> probes(const std::vector<SimFrame> &frames, std::size_t from = 0)
{
    QList<int> ids;
    for (std::size_t i = from; i < frames.size(); ++i)
        if (frames[i].function == 3 && frames[i].address == slave_address)
            ids << frames[i].node;
    return ids;
}

// The scan's probes: the ascending run at the start (the liveness check,
// which may follow the scan, probes from the last station to the first).
QList<int> scan_probes(const std::vector<SimFrame> &frames, std::size_t from = 0)
{
    QList<int> ids = probes(frames, from);
    for (int i = 1; i < ids.size(); ++i)
        if (ids[i] <= ids[i - 1])
            return ids.mid(0, i);
    return ids;
}

QStringList progress_lines(int from, int to)
{
    QStringList lines;
    for (int id = from; id <= to; ++id)
        lines << QStringLiteral("正在扫描站点 %1...").arg(id);
    return lines;
}
} // namespace

class TestStations : public QObject {
    Q_OBJECT
private slots:
    void scan_lists_nodes_in_id_order();
    void scan_without_connection();
    void scan_ends_on_a_port_failure();
    void scan_cancel_data();
    void scan_cancel();
    void scan_dialog_stays_on_escape_and_close_data();
    void scan_dialog_stays_on_escape_and_close();
    void whole_scan();
    void liveness_removes_silent_stations();
    void liveness_idle_while_scanning();
    void remove_station_checks_the_row();
    void liveness_removal_of_an_emptied_list_dropped_data();
    void liveness_removal_of_an_emptied_list_dropped();
    void station_click_fills_node_config_data();
    void station_click_fills_node_config();
    void view_switching_flags();
    void scan_and_task_never_interleave();
    void partial_scan_keeps_the_stations_outside_it();
};

void TestStations::scan_lists_nodes_in_id_order()
{
    // Node 3's name is not UTF-8; node 9 answers the probe but not the name read.
    BusWindow app(Nodes{{.id = 9, .name = "LATE"}, {.id = 5, .name = "ALPHA"}, {.id = 3, .name = "\xff\xfe" "AB"}});
    app.choose_settings();
    QString dialog_title;
    int dialog_value = -1;
    app.on_scan_line = [&](int id) {
        if (id == 6 && app.window->scan_progress_dialog) {
            dialog_title = app.window->scan_progress_dialog->windowTitle();
            dialog_value = app.window->scan_progress_dialog->value();
        }
        if (id == 9)
            app.bus.set_noreply(value(Xqt518Nw_Address::DEVICE_NAME), true);
    };
    QVERIFY(app.connect_and_scan(10));

    const QString garbled = QString::fromUtf8("\xff\xfe" "AB");
    QVERIFY(garbled.contains(QChar::ReplacementCharacter));
    const QStringList expected{garbled + QStringLiteral("#3"), QStringLiteral("ALPHA#5"), QStringLiteral("#9")};
    QCOMPARE(app.stations(), expected);
    // The tooltip: the entry, then its node's link counters.
    const int ids[] = {3, 5, 9};
    for (int row = 0; row < 3; ++row)
        QCOMPARE(app.window->station_list->item(row)->toolTip(),
                 expected[row] + u'\n' + LinkStats::summary(app.window->request_service->link_stats().node(ids[row])));

    QStringList lines = QStringList{QStringLiteral("串口已连接")} + progress_lines(1, 10);
    lines << QStringLiteral("扫描已停止.") << QStringLiteral("发现 3 个站点.");
    QCOMPARE(status_lines(app.lines()), lines);
    QCOMPARE(dialog_title, QStringLiteral("正在扫描站点 6"));
    QCOMPARE(dialog_value, 6);
    QVERIFY(!app.window->is_scan_nodelist);
    QTRY_VERIFY(app.window->scan_progress_dialog.isNull());

    // Each id probed once, ascending; the frames are traced between the lines.
    QCOMPARE(scan_probes(app.bus.frames()), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    const QStringList all = app.lines();
    const int at5 = int(all.indexOf(QStringLiteral("正在扫描站点 5...")));
    const int at6 = int(all.indexOf(QStringLiteral("正在扫描站点 6...")));
    QVERIFY(at6 - at5 > 1);
    for (int i = at5 + 1; i < at6; ++i)
        QVERIFY2(is_trace(all[i]), qPrintable(all[i]));
    // The scan left the read time-out at 0.2 s.
    QCOMPARE(app.window->request_service->serial_link()->read_timeout(), 200);
}

void TestStations::scan_without_connection()
{
    BusWindow app(Nodes{{.id = 1}});
    app.window->scan_stations();
    QVERIFY(app.wait_for_line(QStringLiteral("请先连接串口.")));
    QCOMPARE(app.lines(), QStringList{QStringLiteral("请先连接串口.")});
    QCOMPARE(app.bus.frame_count(), 0);
    QVERIFY(!app.window->is_scan_nodelist);
}

void TestStations::scan_ends_on_a_port_failure()
{
    BusWindow app(Nodes{{.id = 1, .name = "ONE"}, {.id = 2, .name = "TWO"}, {.id = 4, .name = "FOUR"}});
    app.choose_settings();
    app.on_scan_line = [&](int id) {
        if (id == 3) // the port goes away (on its own thread) before node 3 is probed
            app.loop->submit_call([ser = app.window->request_service->serial_link()]() { ser->close(); });
    };
    QVERIFY(app.connect_and_scan(0));

    QCOMPARE(app.stations(), (QStringList{"ONE#1", "TWO#2"}));
    QCOMPARE(scan_probes(app.bus.frames()), (QList<int>{1, 2}));
    // A port that closed under the scan is taken for a lost adapter: said
    // once, in plain words, and the stations found stay listed.
    const QString lost = QStringLiteral("串口适配器 %1 已断开, 请检查连接后重新连接").arg(app.bus.port_name());
    QVERIFY(app.wait_for_line(lost));
    QStringList lines = status_lines(app.lines());
    QCOMPARE(lines.removeAll(lost), 1);
    QCOMPARE(lines.at(lines.size() - 2), QStringLiteral("正在扫描站点 3..."));
    QCOMPARE(lines.last(), QStringLiteral("发现 2 个站点."));
    QVERIFY(lines.filter(QStringLiteral("错误")).isEmpty());
    QVERIFY(!app.window->is_scan_nodelist);
    QTRY_VERIFY(app.window->scan_progress_dialog.isNull());
    QCOMPARE(app.window->request_service->serial_link()->read_timeout(), 200);
}

void TestStations::scan_cancel_data()
{
    QTest::addColumn<int>("at_id");
    QTest::addColumn<bool>("button");
    QTest::newRow("double click at id 4") << 4 << false;
    QTest::newRow("double click at id 1") << 1 << false;
    QTest::newRow("stop button at id 3") << 3 << true;
}

void TestStations::scan_cancel()
{
    QFETCH(int, at_id);
    QFETCH(bool, button);
    BusWindow app(Nodes{{.id = 1, .name = "ONE"}, {.id = 2, .name = "TWO"}, {.id = 7, .name = "SEVEN"}});
    app.choose_settings();
    app.on_scan_line = [&](int id) {
        if (id != at_id)
            return;
        // Delivered while the scan lets events through after probing the id.
        QTimer::singleShot(0, app.window, [&]() {
            ScanProgressDialog *dialog = app.window->scan_progress_dialog;
            if (dialog && button)
                dialog->stop_btn->click();
            else if (dialog)
                QTest::mouseDClick(dialog, Qt::LeftButton, {}, QPoint(2, dialog->height() - 2));
        });
    };
    QVERIFY(app.connect_and_scan(8));

    QList<int> probed;
    for (int id = 1; id <= at_id; ++id)
        probed << id;
    QCOMPARE(scan_probes(app.bus.frames()), probed);
    const QStringList found = at_id >= 2 ? QStringList{"ONE#1", "TWO#2"} : QStringList{"ONE#1"};
    for (int id : probes(app.bus.frames()).mid(at_id)) // the liveness check's probes
        QVERIFY(id <= found.size());
    QCOMPARE(app.stations(), found);
    QCOMPARE(status_lines(app.lines()).mid(1 + at_id),
             (QStringList{"用户取消了扫描.", "扫描已停止.", QStringLiteral("发现 %1 个站点.").arg(found.size())}));
    QVERIFY(!app.window->is_scan_nodelist);
    QTRY_VERIFY(app.window->scan_progress_dialog.isNull());
}

void TestStations::scan_dialog_stays_on_escape_and_close_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("Escape key") << true;
    QTest::newRow("close request (title-bar button)") << false;
}

void TestStations::scan_dialog_stays_on_escape_and_close()
{
    // Escape and the title-bar button neither stop the scan nor close its
    // dialog, however often they come; the dialog stays until the scan ends.
    QFETCH(bool, escape);
    BusWindow app(Nodes{{.id = 1, .name = "ONE"}, {.id = 2, .name = "TWO"}, {.id = 7, .name = "SEVEN"}});
    app.choose_settings();
    int presses = 0;
    QList<bool> shown_after_press;
    app.on_scan_line = [&](int id) {
        if (id % 2 != 0)
            return;
        // Delivered while the scan processes events (its progress update or
        // the pause after the probe), three times at each even id.
        QTimer::singleShot(0, app.window, [&]() {
            QPointer<ScanProgressDialog> dialog = app.window->scan_progress_dialog;
            for (int i = 0; i < 3 && dialog; ++i) {
                if (escape)
                    QTest::keyClick(dialog, Qt::Key_Escape);
                else
                    dialog->close();
                ++presses;
                shown_after_press << (dialog && dialog->isVisible());
            }
        });
    };
    QVERIFY(app.connect_and_scan(8));

    QCOMPARE(presses, 12);
    QCOMPARE(shown_after_press, QList<bool>(12, true));
    QCOMPARE(scan_probes(app.bus.frames()), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    QCOMPARE(app.stations(), (QStringList{"ONE#1", "TWO#2", "SEVEN#7"}));
    const QStringList lines = status_lines(app.lines());
    QVERIFY(!lines.contains(QStringLiteral("用户取消了扫描.")));
    QCOMPARE(lines.mid(lines.size() - 3), (QStringList{"正在扫描站点 8...", "扫描已停止.", "发现 3 个站点."}));
    QVERIFY(!app.window->is_scan_nodelist);
    // Closed and gone once the scan is over.
    QTRY_VERIFY(app.window->scan_progress_dialog.isNull());
}

void TestStations::whole_scan()
{
    // The one test that waits for every id: 1 and 126 answer, 200 is never asked.
    BusWindow app(Nodes{{.id = 1, .name = "FIRST"}, {.id = 126, .name = "LAST"}, {.id = 200, .name = "HIGH"}});
    app.choose_settings();
    QVERIFY(app.connect_and_scan(0));
    QCOMPARE(app.stations(), (QStringList{"FIRST#1", "LAST#126"}));
    QList<int> all_ids;
    for (int id = 1; id <= 126; ++id)
        all_ids << id;
    QCOMPARE(scan_probes(app.bus.frames()), all_ids);
    const QStringList lines = status_lines(app.lines());
    QCOMPARE(lines.mid(lines.size() - 2), (QStringList{"正在扫描站点 126...", "发现 2 个站点."}));
    QVERIFY(!lines.contains(QStringLiteral("扫描已停止.")));
}

void TestStations::liveness_removes_silent_stations()
{
    BusWindow app(Nodes{{.id = 1, .name = "A"}, {.id = 2, .name = "B"}, {.id = 3, .name = "C"}});
    app.choose_settings();
    QVERIFY(app.connect_and_scan(3));
    QCOMPARE(app.stations(), (QStringList{"A#1", "B#2", "C#3"}));

    // Hold the check between two passes while the nodes fall silent.
    app.window->is_scan_nodelist = true;
    QVERIFY(app.run_on_worker([] {}));
    app.bus.set_silent(1, true);
    app.bus.set_silent(3, true);
    const std::size_t mark = app.bus.frames().size();
    app.window->is_scan_nodelist = false;

    QTRY_COMPARE_WITH_TIMEOUT(app.stations(), QStringList{"B#2"}, 10000);
    // One pass, from the last row to the first, removed both; later passes
    // probe only the station left.
    const QList<int> seen = probes(app.bus.frames(), mark);
    QCOMPARE(seen.mid(0, 3), (QList<int>{3, 2, 1}));
    for (int id : seen.mid(3))
        QCOMPARE(id, 2);
}

void TestStations::liveness_idle_while_scanning()
{
    BusWindow app(Nodes{{.id = 1, .name = "A"}, {.id = 2, .name = "B"}});
    app.choose_settings();
    QVERIFY(app.connect_and_scan(2));
    // Let a pass run, so the check is known to be probing the list.
    const std::size_t before = app.bus.frames().size();
    QTRY_VERIFY_WITH_TIMEOUT(probes(app.bus.frames(), before).size() >= 2, 8000);

    // A scan of 12 ids, most of them silent, lasts longer than the check's
    // 3 s sleep: no probe but the scan's own may reach the bus meanwhile.
    QVERIFY(app.run_on_worker([] {}));
    const std::size_t mark = app.bus.frames().size();
    app.stop_scan_after = 12;
    app.window->scan_stations();
    QList<int> expected;
    for (int id = 1; id <= 12; ++id)
        expected << id;
    QCOMPARE(scan_probes(app.bus.frames(), mark), expected);
    QCOMPARE(app.stations(), (QStringList{"A#1", "B#2"}));
}

void TestStations::remove_station_checks_the_row()
{
    BusWindow app;
    for (const Station &station : {Station{1, "A"}, Station{2, "B"}, Station{3, "C"}})
        app.window->station_list->addItem(new StationItem(station, nullptr));
    app.window->remove_station(1, 3); // row 1 shows node 2: dropped
    app.window->remove_station(5, 2); // no such row: dropped
    QCOMPARE(app.stations(), (QStringList{"A#1", "B#2", "C#3"}));
    app.window->remove_station(1, 2);
    QCOMPARE(app.stations(), (QStringList{"A#1", "C#3"}));
}

void TestStations::liveness_removal_of_an_emptied_list_dropped_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::newRow("same list: removed") << "";
    QTest::newRow("list emptied and refilled by a scan: dropped") << "scan";
    QTest::newRow("emptied by a disconnect, refilled after a connect: dropped") << "reconnect";
}

void TestStations::liveness_removal_of_an_emptied_list_dropped()
{
    // A liveness pass found node 2 (row 1) silent; its result arrives after a
    // scan emptied the list and listed the same stations again, in the same
    // rows: it must not take out the entry of the new list.
    QFETCH(QString, meanwhile);
    const bool rescan = !meanwhile.isEmpty();
    BusWindow app(Nodes{{.id = 1, .name = "A"}, {.id = 2, .name = "B"}, {.id = 3, .name = "C"}});
    app.choose_settings();
    QVERIFY(app.connect_and_scan(3));
    const MainWindowApp::StationEntries pass = app.window->station_entries_with_generation();
    QCOMPARE(pass.stations, (Stations{{1, "A"}, {2, "B"}, {3, "C"}}));
    if (meanwhile == u"scan") {
        app.stop_scan_after = 3;
        app.window->scan_stations();
    } else if (meanwhile == u"reconnect") {
        app.window->disconnect_serial();
        QTRY_VERIFY(app.stations().isEmpty());
        app.clear_lines();
        QVERIFY(app.connect_and_scan(3));
    }
    if (rescan) {
        QCOMPARE(app.window->station_entries(), pass.stations);
        QVERIFY(app.window->station_entries_with_generation().generation != pass.generation);
    }

    emit app.window->remove_station_signal(1, 2, pass.generation);
    // A removal against the list as it is now, queued behind: once it is
    // done, the first one has been handled too.
    emit app.window->remove_station_signal(0, 1, app.window->station_entries_with_generation().generation);
    QTRY_VERIFY(!app.stations().contains(QStringLiteral("A#1")));
    QCOMPARE(app.stations(), (rescan ? QStringList{"B#2", "C#3"} : QStringList{"C#3"}));
    QStringList copied;
    for (const Station &station : app.window->station_entries())
        copied << station.text();
    QCOMPARE(copied, app.stations());
}

void TestStations::station_click_fills_node_config_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("baudrate");
    QTest::newRow("plain name") << QByteArray("AXIS-5") << 5 << 19200;
    QTest::newRow("name with #") << QByteArray("A#B") << 7 << 115200;
}

void TestStations::station_click_fills_node_config()
{
    QFETCH(QByteArray, name);
    QFETCH(int, id);
    QFETCH(int, baudrate);
    BusWindow app(Nodes{{.id = id, .type = 3, .name = name, .hardware_version = "H1.3", .software_version = "S2.1"}});
    app.choose_settings(baudrate);
    QVERIFY(app.connect_and_scan(id));
    QCOMPARE(app.window->station_list->count(), 1);
    QVERIFY(!app.window->content_widget->isVisibleTo(app.window));

    const std::size_t mark = app.bus.frames().size();
    QListWidgetItem *item = app.window->station_list->item(0);
    app.window->on_station_clicked(item);
    QCOMPARE(app.window->station_list->currentItem(), item);
    QCOMPARE(app.window->node_id.load(), id);
    QCOMPARE(app.window->node_config->node_id.load(), id);
    QVERIFY(app.window->content_widget->isVisibleTo(app.window));
    QVERIFY(app.window->tab_buttons->isVisibleTo(app.window));
    QCOMPARE(app.window->stacked_widget->currentIndex(), 0);

    NodeConfigWindow *view = app.window->node_config;
    QTRY_COMPARE(view->device_name->text(), QString::fromUtf8(name));
    QCOMPARE(view->device_id->text(), QString::number(id));
    QCOMPARE(view->hw_version->text(), QStringLiteral("H1.3"));
    QCOMPARE(view->sw_version->text(), QStringLiteral("S2.1"));
    QCOMPARE(view->id_spinbox->value(), id);
    QCOMPARE(view->baudrate_combo->currentText(), QString::number(baudrate));

    // Identity, then the device type handed on to the motor control view,
    // which, made after it arrived, takes it and the node as it is made.
    QVERIFY(app.run_on_worker([] {}));
    QVERIFY(!app.window->motor_control);
    QCOMPARE(app.window->motor_view()->device_name.get(), std::optional<QString>(QString::fromUtf8(name)));
    QCOMPARE(app.window->motor_view()->device_type(), DeviceType(3));
    QCOMPARE(app.window->motor_view()->node_id.load(), id);
    QCOMPARE(app.window->port_view()->node_id.load(), id);
    QCOMPARE(app.window->offline_view()->node_id.load(), id);
    QList<int> reads;
    const auto frames = app.bus.frames();
    for (std::size_t i = mark; i < frames.size(); ++i)
        if (frames[i].function == 3 && frames[i].address != slave_address) {
            QCOMPARE(frames[i].node, id);
            reads << frames[i].address;
        }
    QCOMPARE(reads, (QList<int>{value(Xqt518Nw_Address::DEVICE_NAME), value(Xqt518Nw_Address::HARDWARE_VERSION),
                                value(Xqt518Nw_Address::SOFTWARE_VERSION), value(Xqt518Nw_Address::DEVICE_TYPE)}));
}

void TestStations::view_switching_flags()
{
    BusWindow app;
    MainWindowApp *w = app.window;
    QPushButton *buttons[] = {w->node_config_btn, w->motor_control_btn, w->port_test_btn, w->offline_prog_btn};
    auto checked = [&]() {
        QList<bool> states;
        for (QPushButton *b : buttons)
            states << b->isChecked();
        return states;
    };

    w->switch_window(1);
    QVERIFY(w->into_motor_control);
    QVERIFY(!w->into_port_test);
    QVERIFY(!w->first_into_motor_control);
    QVERIFY(w->first_into_port_test);
    QCOMPARE(w->stacked_widget->currentIndex(), 1);
    QCOMPARE(checked(), (QList<bool>{false, true, false, false}));

    w->switch_window(2);
    QVERIFY(!w->into_motor_control);
    QVERIFY(w->into_port_test);
    QVERIFY(!w->first_into_port_test);
    QCOMPARE(checked(), (QList<bool>{false, false, true, false}));

    w->switch_window(3);
    QVERIFY(!w->into_port_test);
    QCOMPARE(w->stacked_widget->currentIndex(), 3);

    w->show_main_window();
    QVERIFY(w->content_widget->isVisibleTo(w));
    w->hide_main_window();
    QVERIFY(w->first_into_motor_control);
    QVERIFY(w->first_into_port_test);
    QCOMPARE(w->stacked_widget->currentIndex(), 0);
    QCOMPARE(checked(), (QList<bool>{true, false, false, false}));
    QVERIFY(!w->content_widget->isVisibleTo(w));
    QVERIFY(!w->tab_buttons->isVisibleTo(w));
}

namespace {
// A read request for one register of a node, as the driver frames it.
QByteArray read_request(int node, int address)
{
    return modbus_rtu::read_request(std::uint8_t(node), std::uint16_t(address), 1);
}
} // namespace

void TestStations::scan_and_task_never_interleave()
{
    Nodes nodes;
    for (int id = 1; id <= 6; ++id)
        nodes.push_back({.id = id, .name = QByteArray("N") + QByteArray::number(id)});
    BusWindow app(nodes);
    // Each reply waits 20 ms: a request sent without waiting for the answer
    // would be in before that answer goes out, and the bus marks it.
    app.bus.set_delay(20);
    {
        // The bus does tell: a master that sends twice without waiting.
        QSerialPort raw;
        raw.setPortName(app.bus.port_name());
        QVERIFY(raw.open(QIODevice::ReadWrite));
        raw.write(read_request(1, slave_address) + read_request(2, slave_address));
        QVERIFY(raw.waitForBytesWritten(1000));
        QVERIFY(app.bus.wait_for_frames(2, 2000));
        QTRY_VERIFY(raw.bytesAvailable() >= 14 || raw.waitForReadyRead(50));
        QVERIFY(app.bus.frames()[0].overlapped);
        raw.close();
        app.bus.clear_frames();
    }

    app.choose_settings();
    QVERIFY(app.connect_and_scan(1));

    // A status poll on the worker, giving way between its exchanges.
    struct Poll {
        std::atomic<bool> running{true};
        std::atomic<int> rounds{0};
        std::atomic<int> wrong{0};
        std::atomic<bool> ended{false};
    };
    auto poll = std::make_shared<Poll>();
    RequestService *service = app.window->request_service;
    app.loop->submit([poll, service]() -> QCoro::Task<> {
        while (poll->running) {
            const auto [error_status, controller_status] = service->driver()->read_device_status(1);
            if (error_status != 0 || (controller_status & 0x8) != 0)
                ++poll->wrong;
            ++poll->rounds;
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        }
        poll->ended = true;
    });
    QTRY_VERIFY(poll->rounds > 2);

    const std::size_t mark = app.bus.frames().size();
    const int rounds_before = poll->rounds;
    app.stop_scan_after = 6;
    app.window->scan_stations();
    const int rounds_during = poll->rounds - rounds_before;
    poll->running = false;
    // Ended, not left in its sleep: a task cut off there when the fixture
    // goes would leave its coroutine behind.
    QTRY_VERIFY(poll->ended);

    QCOMPARE(app.stations(), (QStringList{"N1#1", "N2#2", "N3#3", "N4#4", "N5#5", "N6#6"}));
    QCOMPARE(poll->wrong.load(), 0);
    QVERIFY(rounds_during > 0);
    // Both kinds of exchange alternated on the line, and every request came
    // after the answer to the one before it.
    const auto frames = app.bus.frames();
    int scan_frames = 0, task_frames = 0;
    for (std::size_t i = mark; i < frames.size(); ++i) {
        const SimFrame &f = frames[i];
        QVERIFY(f.crc_ok);
        QVERIFY2(!f.reply.isEmpty(), qPrintable(QStringLiteral("frame %1 unanswered").arg(i)));
        QVERIFY2(!f.overlapped, qPrintable(QStringLiteral("frame %1 overlapped").arg(i)));
        if (f.address == value(Xqt518Nw_Address::ERROR_STATUS) || f.address == value(Xqt518Nw_Address::CONTROLLER_STATUS))
            ++task_frames;
        else
            ++scan_frames;
    }
    QVERIFY(task_frames > 0);
    QVERIFY(scan_frames >= 12); // a probe and a name read for each of the six
}

// A scan of ids 1 to 10 replaces what it finds there and leaves the
// stations listed outside that range as they were.
void TestStations::partial_scan_keeps_the_stations_outside_it()
{
    BusWindow app(Nodes{{.id = 3, .name = "C"}, {.id = 7, .name = "G"}, {.id = 150, .name = "HIGH"}});
    app.choose_settings();
    QVERIFY(app.connect_and_scan(10));
    // Found earlier by a scan of the whole range.
    app.window->station_list->addItem(new StationItem(Station{150, "HIGH"}, nullptr));
    QCOMPARE(app.stations(), (QStringList{"C#3", "G#7", "HIGH#150"}));
    app.bus.set_silent(7, true);
    ScanOptions options;
    options.first_id = 1;
    options.last_id = 10;
    options.timeout_ms = 30;
    options.quick = true;
    app.window->scan_stations_with(options);
    QTRY_VERIFY(!app.window->is_scan_nodelist);
    QCOMPARE(app.stations(), (QStringList{"C#3", "HIGH#150"}));
}

QTEST_MAIN(TestStations)
#include "test_stations.moc"
