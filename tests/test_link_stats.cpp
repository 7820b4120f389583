// The link counters against fault patterns of the simulated bus: each
// pattern gives exact counts of requests, outcomes and retries.
#include "modbus/link_stats.h"
#include "modbus/serial_port.h"
#include "device/xqt518nw.h"
#include "sim_bus.h"
#include "support/trace_collector.h"

#include <QtTest>

using A = Xqt518Nw_Address;

// Each test drives a real XQT518NW driver against the simulated bus, with a LinkStats hooked in
// through set_link_stats, and compares the node's counters as exact numbers.
class TestLinkStats : public QObject {
    Q_OBJECT
private slots:
    void fault_patterns_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("node");     // the node read
        QTest::addColumn<int>("reads");    // reads of GROUP_ID (or of the stall length on a type-0 node)
        QTest::addColumn<QString>("counts"); // requests,good,no_reply,crc,wrong,exceptions,retries
        QTest::newRow("clean line") << "" << 1 << 4 << "4,4,0,0,0,0,0";
        // The counter of replies runs on through the retries: requests 3 and 6 are dropped and
        // each is sent once more, so 6 reads take 8 requests.
        QTest::newRow("every 3rd reply dropped") << "dropevery=3" << 1 << 6 << "8,6,2,0,0,0,2";
        // The fourth reply is broken and its read is not sent again: 4 requests, 3 good, no retry.
        QTest::newRow("every 4th CRC broken") << "crcevery=4" << 1 << 4 << "4,3,0,1,0,0,0";
        // A read is given up after three requests, so 2 reads make 6 requests, of which 4 are
        // retries.
        QTest::newRow("silent node") << "silent=1" << 1 << 2 << "6,0,6,0,0,0,4";
        // An exception reply is retried like silence: one read makes 3 requests, 3 exceptions and
        // 2 retries.
        QTest::newRow("register a type-0 node lacks") << "" << 2 << 1 << "3,0,0,0,0,3,2";
    }
    void fault_patterns()
    {
        QFETCH(QString, fault);
        QFETCH(int, node);
        QFETCH(int, reads);
        QFETCH(QString, counts);
        SimBus bus;
        bus.start();
        bus.add_node(1, 1);
        bus.add_node(2, 0);
        if (!fault.isEmpty())
            QCOMPARE(bus.apply_fault(fault), QString());
        SerialPort port(bus.port_name(), 115200, QStringLiteral("N"), 8, 1.0);
        TraceCollector trace;
        XQT518NW driver(&port, &trace);
        LinkStats stats;
        driver.set_link_stats(&stats);

        // Node 2 was added as type 0 and answers this register with an exception; node 1 has
        // GROUP_ID to read.
        const A address = node == 2 ? A::CLOSED_LOOP_STALL_LENGTH : A::GROUP_ID;
        for (int i = 0; i < reads; ++i)
            driver.read_data(node, address, 1);

        const NodeLinkStats s = stats.node(node);
        const QString got = QStringLiteral("%1,%2,%3,%4,%5,%6,%7")
                                .arg(s.requests)
                                .arg(s.good)
                                .arg(s.no_reply)
                                .arg(s.crc_errors)
                                .arg(s.wrong)
                                .arg(s.exception_count())
                                .arg(s.retries);
        QCOMPARE(got, counts);
        // The exceptions are counted by code, so all three must stand under code 2.
        if (node == 2)
            QCOMPARE(s.exceptions.at(2), std::uint64_t(3));
        // A request without a reply has no time: with every third reply dropped, 8 requests leave
        // 6 timed.
        QCOMPARE(s.timed, s.good + s.crc_errors + s.wrong + s.exception_count());
        QVERIFY(s.max_ms >= s.mean_ms && s.mean_ms >= 0);
    }

    void reply_times_and_writes()
    {
        SimBus bus;
        bus.start();
        bus.add_node(1, 1);
        bus.set_delay(50);
        SerialPort port(bus.port_name(), 115200, QStringLiteral("N"), 8, 1.0);
        TraceCollector trace;
        XQT518NW driver(&port, &trace);
        LinkStats stats;
        driver.set_link_stats(&stats);

        for (int i = 0; i < 3; ++i)
            QVERIFY(driver.read_data(1, A::GROUP_ID, 1));
        driver.write_data(1, A::GROUP_ID, 7);
        const NodeLinkStats s = stats.node(1);
        // Three reads and one write: a write counts as a request like a read.
        QCOMPARE(s.requests, std::uint64_t(4));
        QCOMPARE(s.good, std::uint64_t(4));
        // A 50 ms late answer is timed from the request, never shorter.
        QVERIFY2(s.mean_ms >= 50 && s.p95_ms >= 50 && s.last_ms >= 50, qPrintable(LinkStats::summary(s)));
        QVERIFY(s.p95_ms <= s.max_ms);

        const QStringList csv = stats.to_csv().split(u'\n', Qt::SkipEmptyParts);
        // Two lines in all, the second being that of node 1, the one node asked.
        QCOMPARE(csv.size(), 2);
        QVERIFY(csv[1].startsWith(QStringLiteral("1,4,4,0,0,0,0,0,")));
        stats.reset();
        QCOMPARE(stats.node(1).requests, std::uint64_t(0));
    }
};

QTEST_GUILESS_MAIN(TestLinkStats)
#include "test_link_stats.moc"
