// The node probe as it leaves the driver: a read of the one register that
// holds the controller's own node address (0x2028), CRC low byte first.
#include "device/xqt518nw.h"
#include "support/pty_peer.h"
#include "support/scripted_link.h"
#include "support/trace_collector.h"

#include <QtTest>

class TestSmoke : public QObject {
    Q_OBJECT
private slots:
    void probe_request_data()
    {
        QTest::addColumn<int>("node");
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("reply");
        QTest::newRow("node 1") << 1 << "01 03 20 28 00 01 0F C2" << "01 03 02 00 01 79 84";
        QTest::newRow("node 5") << 5 << "05 03 20 28 00 01 0E 46" << "05 03 02 00 05 89 87";
    }
    void probe_request()
    {
        QFETCH(int, node);
        QFETCH(QString, request);
        QFETCH(QString, reply);
        ScriptedLink link;
        link.arrivals.push_back({frames::from_hex(qPrintable(reply)), {}});
        TraceCollector trace;
        XQT518NW driver(&link, &trace);
        QVERIFY(driver.device_usable(node));
        QCOMPARE(link.written, QList<QByteArray>{frames::from_hex(qPrintable(request))});
    }
};

QTEST_GUILESS_MAIN(TestSmoke)
#include "test_smoke.moc"
