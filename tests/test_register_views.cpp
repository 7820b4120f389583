// For every register of the register table, the places that show a
// register's value agree on it: the log view's decoder, the bus monitor's
// values, the register watch (with the format the map gives it) and the typed
// value of zorvctl read (the register's format). Each register is read with
// its top bit set, where signedness shows; the OFFLINE_CMD word of 32768 or
// more is one of the rows. A register no operation uses is one plain word.
#include "device/register_format.h"
#include "device/register_table.h"
#include "modbus/modbus_rtu.h"
#include "model/frame_decoder.h"
#include "model/frame_values.h"
#include "model/watch_entry.h"

#include <QtTest>

namespace rtu = modbus_rtu;

class TestRegisterViews : public QObject {
    Q_OBJECT
private slots:
    void every_register_data();
    void every_register();
};

void TestRegisterViews::every_register_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("words");
    for (const RegisterRow &row : register_table::rows()) {
        if (row.is_text() || !row.readable)
            continue;
        QTest::newRow(row.name) << int(value(row.address)) << (row.used() ? row.words : 1);
    }
}

void TestRegisterViews::every_register()
{
    QFETCH(int, address);
    QFETCH(int, words);
    // 0x8000 0x0041: an OFFLINE_CMD word of value 32768 for letter 'A'.
    std::vector<std::uint16_t> raw{0x8000, 0x0041};
    raw.resize(std::size_t(words));
    QByteArray data;
    for (const std::uint16_t w : raw)
        rtu::put_u16(data, w);
    const QByteArray request = rtu::read_request(1, std::uint16_t(address), std::uint16_t(words));
    const QByteArray reply = rtu::read_reply(1, data);

    // zorvctl read: the register's format, or the plain word off the map's use.
    const auto format = RegisterFormat::of(std::uint16_t(address));
    const std::int64_t typed = format ? *format->decode(data) : raw.front();
    // The monitor.
    const std::vector<RegisterValue> values = frame_values::of(request, reply);
    QCOMPARE(int(values.size()), 1);
    QCOMPARE(values.front().value, typed);
    // The watch, in the format it gives a register it is told to watch.
    const WatchEntry watched{std::uint16_t(address), map_format(std::uint16_t(address))};
    QCOMPARE(watched.register_count(), words);
    QCOMPARE(watched.decode(data), std::optional(typed));
    // The log view.
    const QString line = FrameDecoder::decode(TraceFrame{false, reply, {}, {}}, &request);
    // The device type is shown as the identity view shows it, in hex with
    // the controller type of its top four bits.
    const QString shown = address == value(Xqt518Nw_Address::DEVICE_TYPE)
                              ? QStringLiteral("= 0x%1 (").arg(typed, 4, 16, QChar(u'0'))
                              : QStringLiteral("= ") + QString::number(typed);
    QVERIFY2(line.contains(shown) && (shown.endsWith(u'(') || line.endsWith(shown)), qPrintable(line));
    if (address == value(Xqt518Nw_Address::OFFLINE_CMD))
        QCOMPARE(typed, 0x80000041LL);
}

QTEST_GUILESS_MAIN(TestRegisterViews)
#include "test_register_views.moc"
