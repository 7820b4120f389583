// Bus insight: scans with options (a range, known ids, attempts against a
// lossy line, the quick preset), the scan options dialog, the bus panel of
// link counters, the stations' tooltips, and the settings dialog for a
// remote (tcp://) port.
#include "model/scan_options.h"
#include "modbus/link_stats.h"
#include "services/operations/scan_operation.h"
#include "services/request_service.h"
#include "device/xqt518nw.h"
#include "support/pty_peer.h"
#include "support/scripted_link.h"
#include "support/trace_collector.h"
#include "support/bus_window.h"
#include "views/main_window/bus_panel.h"
#include "views/shared/file_dialog.h"
#include "views/main_window/scan_progress_dialog.h"
#include "views/main_window/scan_options_dialog.h"

#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using A = Xqt518Nw_Address;

namespace {
// The ids probed (reads of the node's own id register), in order.
QList<int> probed_ids(const SimBus &bus)
{
    QList<int> ids;
    for (const SimFrame &f : bus.frames())
        if (f.function == 3 && f.address == int(value(A::MODBUS_SLAVE_ADDRESS)))
            ids << f.node;
    return ids;
}

Nodes nodes_of(const QList<int> &ids)
{
    Nodes nodes;
    for (const int id : ids) {
        SimIdentity node;
        node.id = id;
        nodes.push_back(node);
    }
    return nodes;
}

QList<int> station_ids(const BusWindow &w)
{
    QList<int> ids;
    for (const Station &station : w.window->station_entries())
        ids << station.id;
    return ids;
}
} // namespace

class TestBusInsight : public QObject {
    Q_OBJECT
private slots:
    void options_data()
    {
        QTest::addColumn<ScanOptions>("options");
        QTest::addColumn<QList<int>>("ids");
        QTest::addColumn<QString>("problem");
        ScanOptions range;
        range.first_id = 3;
        range.last_id = 6;
        ScanOptions reversed = range;
        reversed.first_id = 7;
        ScanOptions no_attempt;
        no_attempt.attempts = 0;
        QTest::newRow("defaults") << ScanOptions{} << [] {
            QList<int> all;
            for (int id = 1; id <= 126; ++id)
                all << id;
            return all;
        }() << "";
        QTest::newRow("range") << range << QList<int>{3, 4, 5, 6} << "";
        QTest::newRow("known ids, in their order") << ScanOptions::known({9, 4}) << QList<int>{9, 4} << "";
        QTest::newRow("first above last") << reversed << QList<int>{} << "起始站点号大于结束站点号";
        QTest::newRow("known id out of range") << ScanOptions::known({248}) << QList<int>{248}
                                               << "站点号超出范围 (1..247): 248";
        QTest::newRow("no attempt") << no_attempt << ScanOptions{}.ids() << "每个站点至少询问一次";
    }
    void options()
    {
        QFETCH(ScanOptions, options);
        QFETCH(QList<int>, ids);
        QFETCH(QString, problem);
        QCOMPARE(options.ids(), ids);
        QCOMPARE(options.problem(), problem);
        QCOMPARE(ScanOptions::quick_preset().timeout_ms, 30);
        QVERIFY(ScanOptions::quick_preset().quick);
        QVERIFY(!ScanOptions{}.quick);
    }

    // The time left counts every id left at what a silent id cost so far, or
    // before the first silent one at its nominal cost: the pause and one wait
    // (quick) or two, per attempt.
    void time_left()
    {
        ScanOptions plain;
        ScanOptions quick = ScanOptions::quick_preset();
        quick.attempts = 2;
        QVERIFY(qFuzzyCompare(remaining_seconds(plain, 10, 0, 0), 10 * 0.41));
        QVERIFY(qFuzzyCompare(remaining_seconds(quick, 10, 0, 0), 10 * 2 * 0.04));
        QVERIFY(qFuzzyCompare(remaining_seconds(plain, 10, 4, 2.0), 5.0));
        QCOMPARE(remaining_seconds(plain, 0, 4, 2.0), 0.0);
    }

    // 126 ids, 3 answering, on the scripted port: the quick scan reads a
    // silent id once, the plain scan twice (the second wait for the rest of a
    // split reply); an answering id is read once and its name once.
    void quick_scan_waits_once_for_a_silent_id_data()
    {
        QTest::addColumn<bool>("quick");
        QTest::addColumn<int>("reads_per_silent_id");
        QTest::newRow("quick") << true << 1;
        QTest::newRow("plain") << false << 2;
    }
    void quick_scan_waits_once_for_a_silent_id()
    {
        QFETCH(bool, quick);
        QFETCH(int, reads_per_silent_id);
        const QList<int> answering{3, 40, 126};
        auto link = std::make_shared<ScriptedLink>();
        for (int id = 1; id <= 126; ++id) {
            if (answering.contains(id)) {
                link->arrivals.push_back({frames::read_reply(id, QByteArray("\x00", 1) + char(id)), {}});
                link->arrivals.push_back({frames::read_reply(id, QByteArray("XQT518NW").leftJustified(16, ' ')), {}});
            } else {
                for (int i = 0; i < reads_per_silent_id; ++i)
                    link->arrivals.push_back({});
            }
        }
        TraceCollector trace;
        RequestService service(&trace);
        service.connect_link(link, QStringLiteral("scripted"));
        ScanOptions options = quick ? ScanOptions::quick_preset() : ScanOptions{};
        QList<int> found;
        {
            ScanOperation scan(service, options);
            for (const int id : options.ids())
                if (scan.probe(id))
                    found << id;
        }
        QCOMPARE(found, answering);
        QCOMPARE(link->calls.filter(QStringLiteral("read")).size(), 123 * reads_per_silent_id + 3 * 2);
        QVERIFY(link->arrivals.empty());
        // The ordinary reads after the scan wait twice again.
        link->arrivals = {{}, {}};
        QCOMPARE(service.driver()->read_registers(9, Xqt518Nw_Address::GROUP_ID, 1, 1).data, std::nullopt);
        QVERIFY(link->arrivals.empty());
    }

    // The scan probes exactly the ids of its options, a silent id as many
    // times as the attempts say, a node that answers once; a plain scan
    // afterwards is back to the defaults.
    void scan_probes_exactly_its_ids_data()
    {
        QTest::addColumn<ScanOptions>("options");
        QTest::addColumn<QList<int>>("found");
        ScanOptions range;
        range.first_id = 4;
        range.last_id = 9;
        ScanOptions twice = range;
        twice.attempts = 2;
        QTest::newRow("range 4..9") << range << QList<int>{5, 8};
        QTest::newRow("range 4..9, two attempts") << twice << QList<int>{5, 8};
        // Probed in the order given, listed in id order.
        QTest::newRow("known ids") << ScanOptions::known({8, 2, 5}) << QList<int>{5, 8};
    }
    void scan_probes_exactly_its_ids()
    {
        QFETCH(ScanOptions, options);
        QFETCH(QList<int>, found);
        BusWindow w(nodes_of({5, 8, 20}));
        w.choose_settings(115200);
        QVERIFY(w.connect_and_scan(1));
        w.bus.clear_frames();
        w.window->scan_stations_with(options);
        QList<int> expected;
        for (const int id : options.ids())
            for (int i = 0; i < (found.contains(id) ? 1 : options.attempts); ++i)
                expected << id;
        QCOMPARE(probed_ids(w.bus), expected);
        QCOMPARE(station_ids(w), found);

        w.bus.clear_frames();
        w.stop_scan_after = 2;
        w.window->scan_stations();
        QCOMPARE(probed_ids(w.bus), (QList<int>{1, 2}));
    }

    // 30 % of the replies lost (seeded): with three attempts the quick scan
    // finds every node, and the dialog shows how far it got.
    void quick_scan_with_attempts_on_a_lossy_bus()
    {
        BusWindow w(nodes_of({3, 40, 126}));
        w.choose_settings(115200);
        QVERIFY(w.connect_and_scan(1));
        QCOMPARE(w.bus.apply_fault(QStringLiteral("seed=17")), QString());
        QCOMPARE(w.bus.apply_fault(QStringLiteral("drop=0.3")), QString());
        ScanOptions quick = ScanOptions::quick_preset();
        quick.attempts = 3;
        QString last_progress;
        w.on_scan_line = [&](int) {
            if (w.window->scan_progress_dialog)
                last_progress = w.window->scan_progress_dialog->labelText();
        };
        w.window->scan_stations_with(quick);
        QCOMPARE(station_ids(w), (QList<int>{3, 40, 126}));
        QVERIFY2(last_progress.startsWith(QStringLiteral("已扫描 125/126, 发现 2, 已用 ")), qPrintable(last_progress));
        QVERIFY(last_progress.contains(QStringLiteral(", 剩余约 ")));
        // The quick time-out was in force for the probes, the default one is back.
        QCOMPARE(w.window->request_service->serial_link()->read_timeout(), 200);
    }

    void scan_options_dialog()
    {
        ScanOptionsDialog none(ScanOptions{}, {});
        QCOMPARE(none.options(), ScanOptions{});
        QVERIFY(!none.known_btn->isEnabled());

        ScanOptionsDialog dialog(ScanOptions{}, {7, 3});
        dialog.first_id->setValue(10);
        dialog.attempts->setValue(3);
        dialog.quick_btn->click();
        ScanOptions quick = ScanOptions::quick_preset();
        quick.first_id = 10;
        quick.attempts = 3;
        QCOMPARE(dialog.options(), quick);
        dialog.default_btn->click();
        QCOMPARE(dialog.options(), ScanOptions{});
        dialog.last_id->setValue(2);
        dialog.first_id->setValue(5);
        dialog.scan_btn->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(dialog.problem_label->text(), QStringLiteral("起始站点号大于结束站点号"));
        dialog.known_btn->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.options().ids(), (QList<int>{7, 3}));
    }

    // The panel shows the request service's counters, one row a node; reset
    // empties it; the export writes the counters' CSV; a station's tooltip
    // carries its node's summary.
    void bus_panel_and_tooltips()
    {
        BusWindow w(nodes_of({2}));
        w.choose_settings(115200);
        QVERIFY(w.connect_and_scan(3));
        RequestService *rs = w.window->request_service;
        QVERIFY(w.run_on_worker([rs] {
            for (int i = 0; i < 5; ++i)
                rs->driver()->read_device_status(2);
        }));
        LinkStats &stats = rs->link_stats();
        w.window->show_bus_panel();
        BusPanel *panel = w.window->bus_panel;
        QVERIFY(panel);
        QTRY_VERIFY(panel->refresh_timer->isActive() || !panel->isVisible());
        panel->refresh();
        QCOMPARE(panel->table->rowCount(), 3); // ids 1..3 were probed
        const NodeLinkStats two = stats.node(2);
        QCOMPARE(panel->table->item(1, BusPanel::Node)->text(), QStringLiteral("2"));
        QCOMPARE(panel->table->item(1, BusPanel::Requests)->text(), QString::number(two.requests));
        QCOMPARE(panel->table->item(1, BusPanel::Good)->text(), QString::number(two.good));
        QCOMPARE(panel->table->item(0, BusPanel::NoReply)->text(), QStringLiteral("1"));
        QCOMPARE(panel->table->item(0, BusPanel::MeanMs)->text(), QStringLiteral("-"));

        QListWidgetItem *station = w.window->station_list->item(0);
        QCOMPARE(station->toolTip(), station->text() + u'\n' + LinkStats::summary(stats.node(2)));

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bus.csv"));
        FileDialog::set_answerer([&](FileDialog::Kind, const QString &, const QString &) { return path; });
        panel->export_btn->click();
        FileDialog::set_answerer({});
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()), stats.to_csv());

        panel->reset_btn->click();
        QCOMPARE(panel->table->rowCount(), 0);
        QCOMPARE(stats.node(2).requests, quint64(0));
        w.window->bus_panel->parentWidget()->hide();
        QVERIFY(!panel->refresh_timer->isActive());
    }

    // A tcp:// port: the line settings are disabled and a note says why and
    // suggests a larger time-out; a device path enables them again.
    void settings_dialog_for_a_remote_port()
    {
        BusWindow w;
        QList<bool> enabled_remote, enabled_local;
        QString note;
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            const QList<QComboBox *> boxes = dialog->findChildren<QComboBox *>();
            QComboBox *port = boxes.first();
            port->setEditText(QStringLiteral("tcp://192.168.1.50:4001"));
            for (QComboBox *box : boxes.mid(1))
                enabled_remote << box->isEnabled();
            for (QLabel *label : dialog->findChildren<QLabel *>())
                if (label->isVisibleTo(dialog) && label->text().startsWith(QStringLiteral("网络端口")))
                    note = label->text();
            port->setEditText(QStringLiteral("/dev/ttyUSB0"));
            for (QComboBox *box : boxes.mid(1))
                enabled_local << box->isEnabled();
            dialog->reject();
        });
        w.window->select_serial_port();
        QCOMPARE(enabled_remote, (QList<bool>{false, false, false, false}));
        QCOMPARE(enabled_local, (QList<bool>{true, true, true, true}));
        QVERIFY(note.contains(QStringLiteral("设备服务器")));
        QVERIFY(note.contains(QStringLiteral("加大应答超时")));
    }
};

QTEST_MAIN(TestBusInsight)
#include "test_bus_insight.moc"
