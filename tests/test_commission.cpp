// Commissioning on the simulated bus: zorvctl params check, which reads
// only the fields a parameter file holds and writes nothing.
#include "sim_bus.h"
#include "support/zorvctl_process.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using A = Xqt518Nw_Address;
using namespace zorvctl_process;

namespace {

bool is_write(const SimFrame &f) { return f.function == 6 || f.function == 16; }

int writes_in(const std::vector<SimFrame> &frames)
{
    return int(std::count_if(frames.begin(), frames.end(), is_write));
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
