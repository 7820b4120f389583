// The plot's model code without widgets: the bounded series and its speed,
// the CSV export, the move summary and the watch entries' decoding.
#include "device/controller_flags.h"
#include "model/move_summary.h"
#include "model/plot_series.h"
#include "model/watch_entry.h"
#include "device/xqt518nw_address.h"

#include <QDateTime>
#include <QtTest>

using A = Xqt518Nw_Address;

namespace {
constexpr std::uint16_t busy = controller_status::busy;
constexpr std::uint16_t stall = controller_status::stall;

// One simulated poll, in the order PlotSeries::add() takes its arguments: time in seconds,
// position, raw status word. The table rows below fill it by position, so the order of the fields
// matters.
struct Reading {
    double t;
    std::int64_t position;
    std::uint16_t status;
};
} // namespace
// Qt Test carries column values through the meta-type system. The declaration specialises a Qt
// template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(std::vector<Reading>)
Q_DECLARE_METATYPE(std::optional<std::int64_t>)

class TestPlotModel : public QObject {
    Q_OBJECT

private slots:
    // Speed is the position difference over the time difference to an earlier reference point,
    // with its sign kept: (350 - 600) / 0.5 = -500. Which point serves as reference depends on the
    // spacing of the polls.
    void speed_is_derived_over_a_quarter_second()
    {
        PlotSeries series;
        // A first point has nothing to be measured against, so its speed is 0.
        QCOMPARE(series.add(0.0, 100, 0).speed, 0.0);
        QCOMPARE(series.add(0.5, 600, busy).speed, 1000.0);
        QCOMPARE(series.add(1.0, 350, busy).speed, -500.0);
        // Fast polls: from the newest point at least 0.25 s older.
        QCOMPARE(series.add(1.1, 750, busy).speed, 250.0); // from 0.5 s
        QCOMPARE(series.add(1.2, 810, busy).speed, 300.0); // from 0.5 s
        // At 1.3 the point at 1.0 is 0.3 s old and takes over from the one at 0.5: (650 - 350) /
        // 0.3 = 1000. The neighbour at 1.2 would give -1600.
        QCOMPARE(series.add(1.3, 650, busy).speed, 1000.0); // from 1.0 s
        // No older point yet: from the oldest.
        series.clear();
        QCOMPARE(series.add(2.0, 9000, 0).speed, 0.0);
        QCOMPARE(series.add(2.1, 9100, 0).speed, 1000.0);
        // Same time as the previous point: both are kept, and the speed comes from the point at
        // 2.0, (9200 - 9000) / 0.1, so there is no division by zero.
        QCOMPARE(series.add(2.1, 9200, 0).speed, 2000.0);
        QCOMPARE(series.size(), 3);
    }

    void the_oldest_points_go_first_and_memory_is_bounded()
    {
        PlotSeries series(5);
        // Twelve points into a capacity of five: t = 0 to 6 go, t = 7 to 11 stay.
        for (int i = 0; i < 12; ++i)
            series.add(i, i * 10, 0);
        QCOMPARE(series.size(), 5);
        QCOMPARE(series.dropped(), 7);
        QCOMPARE(series.at(0).t, 7.0);
        QCOMPARE(series.last().position, 110);
        // This speed was derived from the point at t = 6, which is gone by now. Deriving it again
        // from the kept points would give 0, as for any first point.
        QCOMPARE(series.at(0).speed, 10.0); // speeds survive the drop
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, series.at(5));

        // The default holds one hour at 10 polls a second with room to spare,
        // in a few megabytes.
        PlotSeries hour;
        // 3600 s at 10 polls a second make 36000 points, which leaves about 116 bytes for each
        // under the limit below.
        QVERIFY(hour.capacity() >= 36000);
        QVERIFY(hour.memory_bound() < 4u * 1024 * 1024);
    }

    void marks_are_kept_in_time_order_and_dropped_with_their_points()
    {
        PlotSeries series(3);
        series.add(0, 0, 0);
        // Marks may lie ahead of the newest point and arrive out of order; the later one is added
        // first here to show the sorting.
        series.add_mark(2.0, QStringLiteral("b"));
        series.add_mark(1.0, QStringLiteral("a"));
        QCOMPARE(series.marks().front().label, QStringLiteral("a"));
        for (int i = 1; i <= 3; ++i)
            series.add(i, 0, 0); // oldest kept point: t = 1
        // The mark at 1.0 has exactly the time of the oldest kept point and stays; only marks
        // older than that point go.
        QCOMPARE(series.marks().size(), std::size_t(2));
        series.add(4, 0, 0); // oldest kept: t = 2
        QCOMPARE(series.marks().size(), std::size_t(1));
        QCOMPARE(series.marks().front().label, QStringLiteral("b"));
    }

    // Points and marks share one table, merged by time. A mark's row leaves the measured columns
    // empty, and a label containing a comma is quoted so that it remains one field. Clock and node
    // stay blank until a source is set.
    void csv_holds_every_point_and_mark()
    {
        PlotSeries series;
        series.add(0.0, -5, 0);
        series.add_mark(0.25, QStringLiteral("start, position"));
        series.add(0.5, 995, busy);
        series.add(1.0, 1995, busy | stall);
        series.add_mark(1.5, QStringLiteral("stop"));
        QCOMPARE(series.to_csv(), QStringLiteral("clock,node,time_s,position,speed,busy,stall,mark\n"
                                                 ",,0.000,-5,0.000,0,0,\n"
                                                 ",,0.250,,,,,\"start, position\"\n"
                                                 ",,0.500,995,2000.000,1,0,\n"
                                                 ",,1.000,1995,2000.000,1,1,\n"
                                                 ",,1.500,,,,,stop\n"));
        // With its source: the clock time of each row and the node.
        const qint64 zero = QDateTime(QDate(2026, 12, 16), QTime(8, 1, 2, 100)).toMSecsSinceEpoch();
        // Set after the points were added, yet the rows below carry clock and node: the export
        // works them out from each row's t, for example .100 + 0.250 s = .350.
        series.set_source(3, zero);
        const QStringList rows = series.to_csv().split(u'\n');
        QCOMPARE(rows.value(1), QStringLiteral("2026-12-16 08:01:02.100,3,0.000,-5,0.000,0,0,"));
        QCOMPARE(rows.value(2), QStringLiteral("2026-12-16 08:01:02.350,3,0.250,,,,,\"start, position\""));
    }

    // Qt Test calls this first and then runs move_summary() once per row. The readings are one
    // second apart, which the start condition there relies on.
    void move_summary_data()
    {
        QTest::addColumn<std::vector<Reading>>("readings");
        QTest::addColumn<double>("start_at"); // < 0: no start sent
        QTest::addColumn<std::optional<std::int64_t>>("absolute");
        QTest::addColumn<std::optional<std::int64_t>>("relative");
        QTest::addColumn<std::optional<std::int64_t>>("target");
        QTest::addColumn<std::int64_t>("reached");
        QTest::addColumn<double>("duration");
        QTest::addColumn<double>("peak_speed");
        QTest::addColumn<int>("stalls");

        const std::optional<std::int64_t> none;
        // The relative distance counts from the last position before the start: 100 + 2000 = 2100.
        // The duration runs from the start to the first reading without busy, 3 - 0.5 = 2.5.
        QTest::newRow("relative move reaches its target")
            << std::vector<Reading>{{0, 100, 0}, {1, 1100, busy}, {2, 2100, busy}, {3, 2100, 0}, {4, 2100, 0}}
            << 0.5 << none << std::optional<std::int64_t>(2000) << std::optional<std::int64_t>(2100)
            << std::int64_t(2100) << 2.5 << 1000.0 << 0;
        // Busy is gone at t = 2, so the move ends there after 2 - 0.2 = 1.8 s, and its last
        // reading still counts as a stall. The error is 700 - (-3000) = 3700.
        QTest::newRow("absolute move stops short on a stall")
            << std::vector<Reading>{{0, 0, 0}, {1, 500, busy}, {2, 700, stall}, {3, 700, stall}}
            << 0.2 << std::optional<std::int64_t>(-3000) << none << std::optional<std::int64_t>(-3000)
            << std::int64_t(700) << 1.8 << 500.0 << 1;
        // With no start sent, the time counts from the first busy reading, 5 - 1 = 4, and there is
        // no target. Peak speed is a magnitude, 400 for -400, and the stall flag rising twice
        // counts as two stalls.
        QTest::newRow("a move seen only by its busy flag")
            << std::vector<Reading>{{0, 0, 0}, {1, 0, busy}, {2, -400, busy | stall}, {3, -800, busy},
                                    {4, -900, busy | stall}, {5, -900, 0}}
            << -1.0 << none << none << none << std::int64_t(-900) << 4.0 << 400.0 << 2;
    }

    void move_summary()
    {
        QFETCH(std::vector<Reading>, readings);
        QFETCH(double, start_at);
        QFETCH(std::optional<std::int64_t>, absolute);
        QFETCH(std::optional<std::int64_t>, relative);
        QFETCH(std::optional<std::int64_t>, target);
        QFETCH(std::int64_t, reached);
        QFETCH(double, duration);
        QFETCH(double, peak_speed);
        QFETCH(int, stalls);

        PlotSeries series;
        MoveTracker tracker;
        std::vector<MoveSummary> summaries;
        for (const Reading &r : readings) {
            // True for one reading only, the first after start_at: with 0.5 that is t = 1. The
            // reading at t = 0 has then been fed already and gives a relative move its base.
            if (start_at >= 0 && r.t > start_at && start_at > r.t - 1)
                tracker.start_sent(start_at, absolute, relative);
            // The tracker gets the stored point, whose speed add() has just derived, and returns a
            // summary only when a move ends.
            if (auto s = tracker.feed(series.add(r.t, r.position, r.status)))
                summaries.push_back(*s);
        }
        QCOMPARE(summaries.size(), std::size_t(1)); // the points after the end start nothing
        const MoveSummary &s = summaries.front();
        QCOMPARE(s.target, target);
        QCOMPARE(s.reached, reached);
        QCOMPARE(s.error(), target ? std::optional<std::int64_t>(reached - *target) : std::nullopt);
        // Without a target the answer is false, not merely unknown.
        QCOMPARE(s.target_reached(), target && *target == reached);
        QCOMPARE(s.duration, duration);
        QCOMPARE(s.peak_speed, peak_speed);
        QCOMPARE(s.stalls, stalls);
        QVERIFY(!tracker.in_move());
    }

    void watch_decoding_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("hex");

        QTest::newRow("u16") << int(WatchFormat::U16) << QByteArray("\xFF\xFE", 2) << qint64(65534) << "0xFFFE";
        // Same bytes as the row above, read as signed. The hex text keeps the register's width, so
        // -2 shows four digits and no sign extension.
        QTest::newRow("i16") << int(WatchFormat::I16) << QByteArray("\xFF\xFE", 2) << qint64(-2) << "0xFFFE";
        QTest::newRow("u32") << int(WatchFormat::U32) << QByteArray("\x80\x00\x00\x01", 4) << qint64(2147483649LL)
                             << "0x80000001";
        QTest::newRow("i32") << int(WatchFormat::I32) << QByteArray("\xFF\xFF\xB1\xE0", 4) << qint64(-20000)
                             << "0xFFFFB1E0";
        // Swapped words would give 1 instead of 65536. The explicit length is needed because the
        // data begins with a zero byte, which would end a plain C string.
        QTest::newRow("i32 high word first") << int(WatchFormat::I32) << QByteArray("\x00\x01\x00\x00", 4)
                                             << qint64(65536) << "0x00010000";
    }

    void watch_decoding()
    {
        QFETCH(int, format);
        QFETCH(QByteArray, data);
        QFETCH(qint64, value);
        QFETCH(QString, hex);
        const WatchEntry entry{0x6000, WatchFormat(format)};
        QCOMPARE(entry.decode(data), std::optional<std::int64_t>(value));
        QCOMPARE(entry.hex(value), hex);
        QCOMPARE(entry.decode(data + '\0'), std::nullopt); // a reply of another length
    }

    void watch_registers_by_name_or_number_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("address"); // -1: refused
        QTest::addColumn<QString>("format");
        QTest::newRow("name") << "motor_position" << int(value(A::MOTOR_POSITION)) << "i32";
        QTest::newRow("unsigned 32-bit name") << "PP_PV_MODE_ACCELERATION" << int(value(A::PP_PV_MODE_ACCELERATION))
                                              << "u32";
        QTest::newRow("decimal") << " 24577 " << 24577 << "u16";
        QTest::newRow("hex") << "0x600e" << 0x600E << "i32";
        // A number needs no known name to be accepted; its format then falls back to u16.
        QTest::newRow("off the map") << "4" << 4 << "u16";
        // One past the largest 16-bit address.
        QTest::newRow("too large") << "65536" << -1 << "";
        QTest::newRow("unknown name") << "NO_SUCH" << -1 << "";
        QTest::newRow("empty") << "" << -1 << "";
    }

    void watch_registers_by_name_or_number()
    {
        QFETCH(QString, text);
        QFETCH(int, address);
        QFETCH(QString, format);
        const auto parsed = parse_register(text);
        QCOMPARE(parsed.has_value(), address >= 0);
        // Refused text has no address or format to compare, so the row ends here.
        if (!parsed)
            return;
        QCOMPARE(int(*parsed), address);
        QCOMPARE(format_name(map_format(*parsed)), format);
    }

    void watch_setting_round_trip()
    {
        // The second entry is i16 although address 4 maps to u16 by default, so the chosen format
        // has to come from the text itself.
        for (const WatchEntry &e : {WatchEntry{24590, WatchFormat::I32, true}, WatchEntry{4, WatchFormat::I16, false}})
            QCOMPARE(from_setting(to_setting(e)), std::optional<WatchEntry>(e));
        // Pins the stored text, since a round trip alone would still pass if writer and reader
        // changed together.
        QCOMPARE(to_setting(WatchEntry{24590, WatchFormat::I32, true}), QStringLiteral("24590:i32:plot"));
        // In turn: nothing at all, an address beyond 16 bits, an unknown format, a third field
        // other than plot, and an address that is not a number.
        for (const char *bad : {"", "70000:u16", "5:u8", "5:u16:x", "x:u16"})
            QCOMPARE(from_setting(QString::fromLatin1(bad)), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestPlotModel)
#include "test_plot_model.moc"
