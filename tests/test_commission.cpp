// Commissioning on the simulated bus: the search for a controller whose line
// speed or id was lost (the window's dialog, and zorvctl find after set-baud
// stranded a node), the addressing of new units at one factory id (two at
// once stop it with nothing written; three one after the other end with
// three records and three stations), and zorvctl params check, which reads
// and writes nothing.
#include "model/find_plan.h"
#include "sim_bus.h"
#include "support/bus_window.h"
#include "support/pty_peer.h"
#include "support/zorvctl_process.h"
#include "views/commission/address_dialog.h"
#include "views/commission/find_controller_dialog.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using A = Xqt518Nw_Address;
using namespace zorvctl_process;

namespace {

bool is_write(const SimFrame &f) { return f.function == 6 || f.function == 16; }

int writes_in(const std::vector<SimFrame> &frames)
{
    return int(std::count_if(frames.begin(), frames.end(), is_write));
}

SimIdentity node_at(int id, int baud)
{
    SimIdentity node;
    node.id = id;
    node.baud = baud;
    return node;
}

SimIdentity new_unit(int factory_id)
{
    SimIdentity unit;
    unit.id = factory_id;
    unit.unit = true;
    return unit;
}

QStringList file_lines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

class TestCommission : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QVERIFY2(QFileInfo::exists(program()), qPrintable(program()));
    }

    // --- find ---

    // The window's search: a node at 19200 and id 45 is found with the
    // default order (id 1 at every speed, likeliest first, then every id at
    // 9600, 115200, 19200), said, and connected to at its speed.
    void sweep_finds_a_node_and_connects_to_it()
    {
        BusWindow app(Nodes{node_at(45, 19200)});
        app.choose_settings(9600);
        app.window->open_find_dialog();
        FindControllerDialog *dialog = app.window->find_dialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->port_edit->text(), app.bus.port_name());
        QSignalSpy ended(dialog, &FindControllerDialog::search_finished);
        dialog->start_btn->click();
        QVERIFY(ended.wait(120000));

        QCOMPARE(dialog->found().size(), std::size_t(1));
        const FindOperation::Found found = dialog->found().front();
        QCOMPARE(found.id, 45);
        QCOMPARE(found.setting, (LineSetting{19200, 'N'}));
        QCOMPARE(dialog->result->text(), QStringLiteral("XQT518NW-45 在站号 45 应答, 19200 波特"));
        QVERIFY(app.lines().contains(QStringLiteral("XQT518NW-45 在站号 45 应答, 19200 波特")));
        const std::vector<SimFrame> frames = app.bus.frames();
        const QList<int> likeliest = FindOptions::likeliest_bauds();
        QVERIFY(int(frames.size()) > likeliest.size());
        for (int i = 0; i < likeliest.size(); ++i) {
            QCOMPARE(frames[i].node, 1);
            QCOMPARE(frames[i].baud, long(likeliest[i]));
        }
        QCOMPARE(frames[likeliest.size()].node, 2);
        QCOMPARE(frames[likeliest.size()].baud, 9600L);
        QCOMPARE(writes_in(frames), 0);

        // Connected at its speed; the scan that follows lists it.
        app.stop_scan_after = 45;
        dialog->connect_btn->click();
        QVERIFY(app.wait_for_line([](const QString &l) { return l.startsWith(QStringLiteral("发现 ")); }, 60000));
        QCOMPARE(app.window->selected_baudrate, std::optional<int>(19200));
        QCOMPARE(app.bus.frames().back().baud, 19200L);
        QCOMPARE(app.stations(), QStringList{QStringLiteral("XQT518NW-45#45")});
    }

    // set-baud strands a node at a speed nobody noted; find, told its id,
    // finds it again at that speed, whether the node is silent at the other
    // speeds or answers them with garbage.
    void stranded_node_is_found_again_data()
    {
        QTest::addColumn<bool>("garbage");
        QTest::newRow("silent at other speeds") << false;
        QTest::newRow("garbage at other speeds") << true;
    }
    void stranded_node_is_found_again()
    {
        QFETCH(bool, garbage);
        SimBus bus;
        bus.add_node(node_at(7, 9600));
        bus.set_wrong_rate_garbage(garbage);
        bus.start();
        const QString port = bus.port_name();
        QCOMPARE(run(port, {"set-baud", "38400", "--node", "7", "--yes", "--baud", "9600"}).code, 0);
        const Run stranded = run(port, {"info", "--node", "7", "--baud", "9600"});
        QCOMPARE(stranded.code, 1);

        const Run find = run(port, {"find", "--node", "7", "--json"});
        QCOMPARE(find.code, 0);
        QCOMPARE(at(find.out, QStringLiteral("results/0/node")).toInt(), 7);
        QCOMPARE(at(find.out, QStringLiteral("results/0/baud")).toInt(), 38400);
        QCOMPARE(at(find.out, QStringLiteral("results/0/name")).toString(), QStringLiteral("XQT518NW-7"));
        QVERIFY2(find.err.contains(QStringLiteral("XQT518NW-7 answers at id 7, 38400 baud")), qPrintable(find.err));
        QCOMPARE(run(port, {"info", "--node", "7", "--baud", "38400"}).code, 0);
    }

    // --- address ---

    // Two new units at the factory id garble each other's replies: the job
    // stops before anything is written, and says why.
    void two_units_at_the_factory_id_stop_with_nothing_written()
    {
        SimBus bus;
        bus.add_node(new_unit(1));
        bus.add_node(new_unit(1));
        bus.start();
        const QString record = dir.filePath(QStringLiteral("two.csv"));
        const Run address = run(bus.port_name(), {"address", "--factory-id", "1", "--from", "2", "--to", "20", "--record",
                                                  record, "--json"});
        QCOMPARE(address.code, 1);
        QVERIFY2(address.err.contains(QStringLiteral("more than one controller answers at id 1: connect one at a time")),
                 qPrintable(address.err));
        QCOMPARE(at(address.out, QStringLiteral("results/0/error/kind")).toString(), QStringLiteral("refused"));
        QCOMPARE(writes_in(bus.frames()), 0);
        QVERIFY(!bus.frames().empty());
        QVERIFY(!QFileInfo::exists(record));
        QCOMPARE(bus.node_ids(), (std::vector<int>{1, 1}));
    }

    // Three units connected one after the other: each gets the next id,
    // confirmed by its identity there, a record line, and a station in the
    // list; the record file holds the three.
    void three_units_one_after_the_other()
    {
        BusWindow app(Nodes{new_unit(1)});
        app.choose_settings(115200);
        QVERIFY(app.connect_and_scan(1));
        QCOMPARE(app.stations(), QStringList{QStringLiteral("XQT518NW-1#1")});
        app.window->open_address_dialog();
        AddressDialog *dialog = app.window->address_dialog();
        QVERIFY(dialog);
        const QString record = dir.filePath(QStringLiteral("rack.csv"));
        dialog->record_path->setText(record);
        dialog->first_id->setValue(2);
        dialog->last_id->setValue(20);
        QSignalSpy finished(dialog, &AddressDialog::job_finished);
        dialog->start_btn->click();
        QVERIFY(dialog->running());
        for (int unit = 1; unit <= 3; ++unit) {
            QTRY_COMPARE_WITH_TIMEOUT(dialog->units_done(), unit, 20000);
            if (unit < 3)
                app.bus.add_node(new_unit(1)); // the next one is plugged in
        }
        dialog->stop_btn->click();
        QVERIFY(finished.wait(10000));

        QCOMPARE(app.bus.node_ids(), (std::vector<int>{2, 3, 4}));
        QCOMPARE(app.stations(), (QStringList{QStringLiteral("XQT518NW-1#2"), QStringLiteral("XQT518NW-1#3"),
                                              QStringLiteral("XQT518NW-1#4")}));
        QCOMPARE(dialog->units->rowCount(), 3);
        QCOMPARE(dialog->units->item(2, AddressDialog::IdColumn)->text(), QStringLiteral("4"));
        const QStringList lines = file_lines(record);
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[0], QStringLiteral("time,id,baud,name,hardware_version,software_version,outcome"));
        for (int i = 1; i <= 3; ++i)
            QVERIFY2(lines[i].endsWith(QStringLiteral(",%1,115200,XQT518NW-1,V1.2,V2.0,ok").arg(i + 1)),
                     qPrintable(lines[i]));
        QVERIFY(app.boxes.isEmpty());
    }

    // --- params check ---

    // Three nodes against a file taken from node 2, node 3's current changed:
    // one field differs on one node (exit 1); the nodes that match give 0;
    // a silent node 1; a bad file 2 with nothing sent. No write goes out.
    void params_check_reads_and_writes_nothing_data()
    {
        QTest::addColumn<QString>("nodes");
        QTest::addColumn<bool>("bad_file");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("differing"); // the result with max_current differing, -1: none
        QTest::newRow("one node differs") << "2,3,4" << false << 1 << 1;
        QTest::newRow("all match") << "2,4" << false << 0 << -1;
        QTest::newRow("a silent node") << "2,9" << false << 1 << -1;
        QTest::newRow("bad file") << "2,3,4" << true << 2 << -1;
    }
    void params_check_reads_and_writes_nothing()
    {
        QFETCH(QString, nodes);
        QFETCH(bool, bad_file);
        QFETCH(int, code);
        QFETCH(int, differing);
        SimBus bus;
        for (const int id : {2, 3, 4})
            bus.add_node(id, 1);
        bus.start();
        const QString file = dir.filePath(QStringLiteral("approved.xqtparams"));
        QCOMPARE(run(bus.port_name(), {"params", "get", file, "--node", "2"}).code, 0);
        if (bad_file)
            write_file(file, R"({"format": "xqtparams", "format_version": 1, "motor": {"subdivison": 16}})");
        bus.set_reg(3, A::MAX_PHASE_CURRENT, 1200);
        bus.clear_frames();
        QFile saved(file);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const int motor_fields = int(QJsonDocument::fromJson(saved.readAll()).object().value("motor").toObject().size());

        const Run check = run(bus.port_name(), {"params", "check", file, "--node", nodes, "--json"});
        QCOMPARE(check.code, code);
        QCOMPARE(writes_in(bus.frames()), 0);
        if (bad_file) {
            QVERIFY(bus.frames().empty());
            return;
        }
        const QStringList asked = nodes.split(u',');
        for (int i = 0; i < asked.size(); ++i) {
            const QString result = QStringLiteral("results/%1/").arg(i);
            QCOMPARE(at(check.out, result + QStringLiteral("node")).toInt(), asked[i].toInt());
            const bool silent = asked[i] == u"9";
            QCOMPARE(at(check.out, result + QStringLiteral("ok")).toBool(), i != differing && !silent);
            QCOMPARE(at(check.out, result + QStringLiteral("operation")).toString(), QStringLiteral("check_params"));
            if (silent) {
                QCOMPARE(at(check.out, result + QStringLiteral("error/kind")).toString(), QStringLiteral("no_reply"));
                continue;
            }
            // Only the motor fields the file holds were read, the counter left out.
            QCOMPARE(at(check.out, result + QStringLiteral("checked")).toInt(), motor_fields - 1);
            const QJsonArray fields = at(check.out, result + QStringLiteral("differing_fields")).toArray();
            if (i != differing) {
                QVERIFY(fields.isEmpty());
                continue;
            }
            QCOMPARE(fields.size(), 1);
            QCOMPARE(fields[0].toObject(), (QJsonObject{{"field", "max_current"}, {"file", 1500}, {"controller", 1200}}));
        }
        for (const SimFrame &f : bus.frames())
            QVERIFY(f.function == 3 && f.address != value(A::MOTOR_POSITION));
    }
};

QTEST_MAIN(TestCommission)
#include "test_commission.moc"
