// The RTU frame codec against frames written out by hand from the Modbus
// application protocol and its serial line guide (the classic examples of
// each function), never against frames the codec made itself.
#include "modbus/exchange.h"
#include "modbus/modbus_rtu.h"
#include "device/register_names.h"

#include <QtTest>

namespace rtu = modbus_rtu;

namespace {
// fromHex skips characters that are not hex digits without reporting them, so a mistyped digit
// changes the bytes of a frame and raises no error.
QByteArray hex(const char *spaced) { return QByteArray::fromHex(QByteArray(spaced).replace(' ', "")); }
} // namespace

// Qt Test runs each slot with a _data partner once per row of that partner's table, and the other
// slots once.
class TestModbusRtu : public QObject {
    Q_OBJECT
private slots:
    void requests_data()
    {
        QTest::addColumn<QByteArray>("built");
        QTest::addColumn<QByteArray>("expected");
        // Node 01, function 03, start 00 00, count 00 0A (10), then the CRC 0xCDC5 with its low
        // byte first, unlike the big-endian fields before it.
        QTest::newRow("read 10 registers from 0") << rtu::read_request(1, 0, 10) << hex("01 03 00 00 00 0A C5 CD");
        QTest::newRow("read the slave address") << rtu::read_request(1, 0x2028, 1) << hex("01 03 20 28 00 01 0F C2");
        QTest::newRow("write register 1 = 3") << rtu::write_single_request(1, 1, 3) << hex("01 06 00 01 00 03 98 0B");
        // The byte count 04 is 2 registers of 2 bytes each.
        QTest::newRow("write two registers at 1")
            << rtu::write_many_request(0x11, 1, 2, hex("00 0A 01 02")) << hex("11 10 00 01 00 02 04 00 0A 01 02 C6 F0");
        // 1000 is 0x000003E8 and goes out high word first: 00 00 in register 0x6003, 03 E8 in
        // 0x6004.
        QTest::newRow("write 1000 to MAX_SPEED")
            << rtu::write_many_request(1, 0x6003, 2, rtu::u32_bytes(1000)) << hex("01 10 60 03 00 02 04 00 00 03 E8 1B 06");
        QTest::newRow("read reply 00 01") << rtu::read_reply(1, hex("00 01")) << hex("01 03 02 00 01 79 84");
        // The reply is made from the whole request: its first six bytes stay, the byte count and
        // data go, and a new CRC follows.
        QTest::newRow("echo of a multiple write")
            << rtu::write_reply(hex("11 10 00 01 00 02 04 00 0A 01 02 C6 F0")) << hex("11 10 00 01 00 02 12 98");
        // An exception reply sets the top bit of the function, so 3 becomes 83 and 6 becomes 86.
        QTest::newRow("exception 2 to a read") << rtu::exception_reply(1, 3, 2) << hex("01 83 02 C0 F1");
        QTest::newRow("exception 2 to a write") << rtu::exception_reply(1, 6, 2) << hex("01 86 02 C3 A1");
    }
    void requests()
    {
        QFETCH(QByteArray, built);
        QFETCH(QByteArray, expected);
        // Compared as spaced hex text so that a failure prints readable bytes.
        QCOMPARE(built.toHex(' ').toUpper(), expected.toHex(' ').toUpper());
        QVERIFY(rtu::crc_matches(expected));
    }

    void crc_check()
    {
        QCOMPARE(rtu::crc("123456789"), std::uint16_t(0x4B37)); // CRC-16/MODBUS check value
        // With no bytes to work on, the CRC keeps its starting value.
        QCOMPARE(rtu::crc({}), std::uint16_t(0xFFFF));
        QVERIFY(!rtu::crc_matches(hex("01 03 02 00 01 79 85")));
        // Two bytes are only as long as a CRC and leave no frame for it to cover.
        QVERIFY(!rtu::crc_matches(hex("79 84")));
    }

    void words()
    {
        QCOMPARE(rtu::u32_bytes(0xFFFFFF38u), hex("FF FF FF 38"));
        // The offset counts bytes, not registers: 1 skips the 00 and reads 12 34.
        QCOMPARE(rtu::u16_at(hex("00 12 34"), 1), std::uint16_t(0x1234));
        QCOMPARE(rtu::u32_at(hex("00 01 00 00"), 0), 65536u);
        QCOMPARE(std::int32_t(rtu::u32_at(hex("FF FF FF 9C"), 0)), -100);
    }

    void read_replies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("data"); // "-" for no value
        const QByteArray ok = hex("01 03 02 00 01 79 84");
        QTest::newRow("valid") << ok << "0001";
        QTest::newRow("bad CRC") << hex("01 03 02 00 01 79 85") << "-";
        // The last CRC byte is cut off.
        QTest::newRow("short") << ok.first(6) << "-";
        QTest::newRow("nothing") << QByteArray() << "-";
        // The CRC is right here and in the next two rows, so the node or function alone must cause
        // the refusal.
        QTest::newRow("another node") << hex("02 03 02 00 01 3D 84") << "-";
        QTest::newRow("another function") << hex("01 04 02 00 01 78 F0") << "-";
        QTest::newRow("exception") << hex("01 83 02 C0 F1") << "-";
    }
    void read_replies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, data);
        const QByteArray request = hex("01 03 20 28 00 01 0F C2");
        const auto got = rtu::read_reply_data(request, reply);
        QCOMPARE(got ? QString::fromLatin1(got->toHex().toUpper()) : QStringLiteral("-"), data);
    }

    void write_replies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("code");
        using K = ExchangeStatus;
        QTest::newRow("echo") << hex("01 06 00 01 00 03 98 0B") << int(K::Answered) << 0;
        QTest::newRow("nothing") << QByteArray() << int(K::NoReply) << 0;
        QTest::newRow("exception 2") << hex("01 86 02 C3 A1") << int(K::Exception) << 2;
        QTest::newRow("bad CRC") << hex("01 06 00 01 00 03 98 0C") << int(K::CrcError) << 0;
        // A well-formed frame with a valid CRC, but it confirms 4 where 3 was written.
        QTest::newRow("echo of another value") << hex("01 06 00 01 00 04 D9 C9") << int(K::Mismatch) << 0;
        // A cut-off frame counts as no reply, not as a CRC error.
        QTest::newRow("half a frame") << hex("01 06 00 01") << int(K::NoReply) << 0;
    }
    void write_replies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, kind);
        QFETCH(int, code);
        // Starts at 0, the code expected in the rows without an exception.
        std::uint8_t exception = 0;
        QCOMPARE(int(exchange_status(hex("01 06 00 01 00 03 98 0B"), reply, &exception)), kind);
        QCOMPARE(int(exception), code);
    }

    void register_names()
    {
        QCOMPARE(register_name(24583), QStringLiteral("WORK_MODE"));
        QCOMPARE(register_name(1), QString());
        // Lower case finds the register too.
        QCOMPARE(register_by_name(QStringLiteral("motor_position")), std::optional(Xqt518Nw_Address::MOTOR_POSITION));
        QCOMPARE(register_by_name(QStringLiteral("NO_SUCH")), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestModbusRtu)
#include "test_modbus_rtu.moc"
