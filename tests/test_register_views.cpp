// For every register of the map, the three places that show a register's
// value agree on it: the log view's decoder, the bus monitor's values and
// the typed value of zorvctl read (the register's format). Each register is
// read with its top bit set, where signedness shows; the OFFLINE_CMD word
// of 32768 or more is one of the rows.
#include "model/frame_decoder.h"
#include "model/frame_values.h"
#include "device/register_format.h"
#include "device/register_names.h"
#include "modbus/modbus_rtu.h"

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
    for (const QString &name : all_register_names()) {
        const std::uint16_t address = value(*register_by_name(name));
        const auto format = RegisterFormat::of(address);
        if (!format || format->text || !format->readable)
            continue;
        QTest::newRow(qPrintable(name)) << int(address) << format->words;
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

    // zorvctl read: the register's format.
    const std::int64_t typed = RegisterFormat::of(std::uint16_t(address))->decode(raw.data());
    // The monitor.
    const std::vector<RegisterValue> values = frame_values::of(request, reply);
    QCOMPARE(int(values.size()), 1);
    QCOMPARE(values.front().value, typed);
    // The log view.
    const QString line = FrameDecoder::decode(TraceFrame{false, reply, {}, {}}, &request);
    // The device type is shown as the identity view shows it, in hex with
    // the controller type of its top four bits.
    const QString shown = address == value(Xqt518Nw_Address::DEVICE_TYPE)
                              ? QStringLiteral("= 0x%1 (").arg(typed, 4, 16, QChar(u'0'))
                              : QStringLiteral("= ") + QString::number(typed);
    QVERIFY2(line.contains(shown) && (shown.endsWith(u'(') || line.endsWith(shown)), qPrintable(line));
    if (address == value(Xqt518Nw_Address::OFFLINE_CMD))
        QVERIFY(typed > 0);
}

QTEST_GUILESS_MAIN(TestRegisterViews)
#include "test_register_views.moc"
