// The live plot and the register watch of the motor view against the
// simulated bus's motion model: the status poll reads the position and the
// watched registers on the view's own poll loop, through the request service
// and the driver, on a pseudo-terminal.
#include "device/controller_flags.h"
#include "support/app_fixture.h"
#include "views/shared/app_settings.h"
#include "views/motor/motion_mode_section.h"
#include "views/motor/motion_monitor_pane.h"
#include "views/motor/motion_plot.h"
#include "views/motor/motor_control_window.h"
#include "views/motor/motor_status_section.h"
#include "views/motor/motion_sampler.h"
#include "views/motor/register_watch.h"

#include <QCheckBox>
#include <QDateTime>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <qcustomplot.h>

#include <algorithm>
#include <memory>

using A = Xqt518Nw_Address;

namespace {
constexpr int node = 1;
constexpr int other_node = 2;
constexpr qint64 steps = 20000;
constexpr qint64 speed = 10000; // steps per second: the move takes 2 s
constexpr double move_s = double(steps) / double(speed);
} // namespace

class TestMotionPlot : public QObject {
    Q_OBJECT

    // A fresh program and bus for each test: no motion, plot point, watched
    // register or fault is left over from an earlier one.
    std::unique_ptr<AppFixture> app;
    MotorControlWindow *view = nullptr;

    MotionPlot *plot() const { return view->monitor_pane->plot; }
    RegisterWatch *watch() const { return view->monitor_pane->watch; }

    // The plot on at this poll period, and a few points in.
    void plot_on(int period_ms)
    {
        QVERIFY(view->monitor_pane->isHidden()); // off by default
        view->status_section->plot_box->setChecked(true);
        QVERIFY(!view->monitor_pane->isHidden());
        QComboBox *rate = plot()->poll_rate;
        rate->setCurrentIndex(rate->findData(period_ms));
        QCOMPARE(plot()->poll_period_ms(), period_ms);
        const int before = plot()->series().size();
        QTRY_VERIFY_WITH_TIMEOUT(plot()->series().size() >= before + 2, 5000);
    }

    // Waits for this many more points.
    void wait_points(int more)
    {
        const int target = plot()->series().size() + more;
        QTRY_VERIFY_WITH_TIMEOUT(plot()->series().size() >= target, 20000);
    }

    void start_position_move()
    {
        MotionModeSection *m = view->mode_section;
        m->switch_window(0);
        m->posi_max_speed->setText(QString::number(speed));
        m->posi_target_position->setText(QString::number(steps));
        m->posi_start_btn->click();
    }

private slots:
    void init()
    {
        // The previous fixture goes before the next one is made: each installs
        // and removes the message box answerer.
        app.reset();
        app = std::make_unique<AppFixture>(Nodes{{node, 1, "XQT518NW"}, {other_node, 1, "XQT518NW-2"}});
        QCOMPARE(app->connect_port(), QString());
        view = app->window->motor_view();
        view->node_id = node;
        view->set_device_type(1);
        app->window->into_motor_control = true;
        view->status_monitor->setChecked(true);
        view->sync_on_status_monitor_changed();
    }

    void cleanup()
    {
        app->window->into_motor_control = false;
        QTRY_VERIFY(!view->status_monitor_running());
        QVERIFY(app->drain());
        view = nullptr;
        app.reset();
    }

    void cleanupTestCase() { app.reset(); }

    void position_move_rises_to_its_target_data()
    {
        QTest::addColumn<int>("period_ms");
        QTest::newRow("0.5 s polls") << 500;
        QTest::newRow("0.1 s polls") << 100;
    }
    void position_move_rises_to_its_target()
    {
        QFETCH(int, period_ms);
        plot_on(period_ms);
        const qint64 from = plot()->series().last().position;
        QSignalSpy ended(plot(), &MotionPlot::move_ended);
        start_position_move();
        QVERIFY(ended.wait(int(move_s * 1000) + 5000));

        const MoveSummary move = plot()->last_move().value();
        QCOMPARE(move.target, std::optional<std::int64_t>(from + steps));
        QCOMPARE(move.reached, from + steps);
        QVERIFY(move.target_reached());
        QCOMPARE(move.stalls, 0);
        QVERIFY2(qAbs(move.peak_speed - speed) <= 0.05 * speed, qPrintable(QString::number(move.peak_speed)));
        QVERIFY(plot()->summary->text().contains(QString::number(from + steps)));

        // The positions rise to the target; a speed taken wholly inside the
        // move (over the span the speed is taken and one poll, stretched a
        // little, before it) is the set speed within 5 %.
        const std::vector<PlotPoint> points = plot()->series().points();
        const double inside_from = move.started_at + PlotSeries::speed_span_s + 1.2 * period_ms / 1000.0;
        int inside = 0;
        const PlotPoint *end = nullptr;
        for (std::size_t i = 1; i < points.size(); ++i) {
            const PlotPoint &p = points[i];
            QVERIFY(p.position >= points[i - 1].position);
            if (p.busy() && p.t >= inside_from) {
                ++inside;
                QVERIFY2(qAbs(p.speed - speed) <= 0.05 * speed, qPrintable(QString::number(p.speed)));
            }
            if (!end && p.t > move.started_at && !p.busy())
                end = &points[i];
        }
        QVERIFY(inside >= 2);
        QVERIFY(end);
        QCOMPARE(end->position, from + steps);
        // The move's end is seen at the first poll after it: the duration is
        // the true one within the poll period that ended it (the time between
        // the two polls' points, and the status read that comes before each).
        const double gap = end->t - (end - 1)->t;
        QVERIFY2(move.duration >= move_s - 0.02 && move.duration <= move_s + gap + 0.03,
                 qPrintable(QStringLiteral("%1 s, gap %2 s").arg(move.duration).arg(gap)));
        // The start is marked where it went out.
        QCOMPARE(plot()->series().marks().back().label, MotionPlot::mark_label(MotionPlot::Mark::Start));
        QCOMPARE(plot()->series().marks().back().t, move.started_at);
    }

    void stall_shows_in_trace_and_summary()
    {
        plot_on(200);
        QSignalSpy ended(plot(), &MotionPlot::move_ended);
        start_position_move();
        QTRY_VERIFY(plot()->series().last().busy());
        app->bus.raise_controller_flags(node, controller_status::stall);
        QVERIFY(ended.wait(5000));
        const MoveSummary move = plot()->last_move().value();
        QCOMPARE(move.stalls, 1);
        QVERIFY(!move.target_reached());
        QVERIFY(move.error().value() < 0);
        QVERIFY(plot()->series().last().stall());
        QVERIFY(plot()->summary->text().contains(QStringLiteral("堵转 1 次")));
    }

    void stop_and_speed_change_are_marked()
    {
        plot_on(200);
        MotionModeSection *m = view->mode_section;
        m->switch_window(1);
        m->velo_target_speed->setText(QStringLiteral("3000"));
        m->velo_start_btn->click();
        wait_points(2);
        m->velo_target_speed->setText(QStringLiteral("5000"));
        m->velo_set_target_speed->click();
        wait_points(2);
        m->velo_stop_btn->click();
        QTRY_VERIFY(plot()->last_move().has_value());
        QStringList labels;
        for (const PlotMark &mark : plot()->series().marks())
            labels << mark.label;
        using M = MotionPlot::Mark;
        QCOMPARE(labels, QStringList({MotionPlot::mark_label(M::Start), MotionPlot::mark_label(M::SpeedChange),
                                      MotionPlot::mark_label(M::Stop)}));
        QCOMPARE(plot()->last_move()->target, std::nullopt);
    }

    void csv_equals_the_points()
    {
        plot_on(100);
        start_position_move();
        wait_points(6);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("plot.csv"));
        // Compared with the points as they stand at the export.
        const std::vector<PlotPoint> points = plot()->series().points();
        QVERIFY(plot()->export_csv(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        QStringList rows = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(rows.takeFirst(), QStringLiteral("clock,node,time_s,position,speed,busy,stall,mark"));
        std::size_t next = 0;
        int marks = 0;
        const QDateTime exported = QDateTime::currentDateTime();
        for (const QString &row : rows) {
            QStringList f = row.split(u',');
            // Every row carries its clock time (of this run) and the node.
            const QDateTime clock = QDateTime::fromString(f.takeFirst(), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
            QVERIFY2(clock.isValid() && clock <= exported && clock.secsTo(exported) < 600, qPrintable(row));
            QCOMPARE(f.takeFirst(), QStringLiteral("1"));
            if (f[1].isEmpty()) {
                ++marks;
                continue;
            }
            QVERIFY(next < points.size());
            const PlotPoint &p = points[next++];
            QCOMPARE(f[0].toDouble(), std::round(p.t * 1000) / 1000);
            QCOMPARE(f[1].toLongLong(), p.position);
            QVERIFY(qAbs(f[2].toDouble() - p.speed) <= 0.0005);
            QCOMPARE(f[3] == u'1', p.busy());
            QCOMPARE(f[4] == u'1', p.stall());
        }
        QCOMPARE(next, points.size());
        QCOMPARE(marks, int(plot()->series().marks().size()));

        const QString png = dir.filePath(QStringLiteral("plot.png"));
        QVERIFY(plot()->export_png(png));
        QVERIFY(QImage(png).width() > 0);
    }

    void watch_decodes_and_marks_an_exception_once()
    {
        // MAX_SPEED gets no reply: marked, and read again once 10 s later.
        app->bus.set_noreply(value(A::MAX_SPEED), true);
        QVERIFY(watch()->add(QStringLiteral("MAX_SPEED")));
        // PP acceleration: u32 by the map; the group id read as i16.
        app->bus.set_reg(node, A::PP_PV_MODE_ACCELERATION, 0x8001);
        app->bus.set_reg(node, value(A::PP_PV_MODE_ACCELERATION) + 1, 0x0002);
        app->bus.set_reg(node, A::GROUP_ID, 0xFFFE);
        QVERIFY(watch()->add(QStringLiteral("pp_pv_mode_acceleration")));
        QVERIFY(watch()->add(QStringLiteral("GROUP_ID"), QStringLiteral("i16")));
        QVERIFY(watch()->add(QStringLiteral("0x7000"))); // not in the map: an exception reply
        QVERIFY(!watch()->add(QStringLiteral("NO_SUCH_REGISTER")));
        QVERIFY(!watch()->message->text().isEmpty());
        app->bus.clear_frames();
        plot_on(100);

        QTableWidget *t = watch()->table;
        QTRY_COMPARE_WITH_TIMEOUT(t->item(1, RegisterWatch::DecimalColumn)->text(), QStringLiteral("2147549186"), 10000);
        QCOMPARE(t->item(1, RegisterWatch::FormatColumn)->text(), QStringLiteral("u32"));
        QCOMPARE(t->item(1, RegisterWatch::HexColumn)->text(), QStringLiteral("0x80010002"));
        QTRY_COMPARE(t->item(2, RegisterWatch::DecimalColumn)->text(), QStringLiteral("-2"));
        QCOMPARE(t->item(2, RegisterWatch::HexColumn)->text(), QStringLiteral("0xFFFE"));
        QTRY_VERIFY(!t->item(3, RegisterWatch::StateColumn)->text().isEmpty());
        QCOMPARE(t->item(3, RegisterWatch::StateColumn)->text(), QStringLiteral("异常应答 02: 非法数据地址，已停止读取"));
        QTRY_COMPARE(t->item(0, RegisterWatch::StateColumn)->text(), QStringLiteral("无应答, 每 10 秒再试一次"));

        auto requests_of = [this](int address) {
            int n = 0;
            for (const SimFrame &f : app->bus.frames())
                n += f.function == 3 && f.address == address;
            return n;
        };
        // One read (the driver's attempts of it) got the exception; the
        // register is not read again at the next polls.
        const int refused_reads = requests_of(0x7000);
        QVERIFY(refused_reads >= 1);
        const int good_reads = requests_of(value(A::GROUP_ID));
        const int silent_reads = requests_of(value(A::MAX_SPEED));
        wait_points(3);
        QCOMPARE(requests_of(0x7000), refused_reads);
        QVERIFY(requests_of(value(A::GROUP_ID)) > good_reads); // the others are
        // The silent one is not read at every poll (its three attempts would
        // hold up the poll): one read until its 10 s are over.
        QCOMPARE(silent_reads, 3);
        QCOMPARE(requests_of(value(A::MAX_SPEED)), silent_reads);
        // A new value shows at the next poll, and the silent one once it
        // answers its next try, which is one attempt.
        app->bus.set_reg(node, A::GROUP_ID, 7);
        QTRY_COMPARE(t->item(2, RegisterWatch::DecimalColumn)->text(), QStringLiteral("7"));
        app->bus.set_noreply(value(A::MAX_SPEED), false);
        QTRY_COMPARE_WITH_TIMEOUT(t->item(0, RegisterWatch::StateColumn)->text(), QStringLiteral("正常"), 15000);
        QVERIFY(requests_of(value(A::MAX_SPEED)) > silent_reads);
    }

    void watched_register_drawn_as_a_trace()
    {
        app->bus.set_reg(node, A::GROUP_ID, 3);
        QVERIFY(watch()->add(QStringLiteral("GROUP_ID")));
        plot_on(100);
        QVERIFY(plot()->watch_traces().isEmpty()); // off until ticked
        QTableWidgetItem *box = watch()->table->item(0, RegisterWatch::PlotColumn);
        box->setCheckState(Qt::Checked);
        QCOMPARE(plot()->watch_traces(), QStringList({"GROUP_ID"}));
        QVERIFY(watch()->entries().front().plotted); // kept with the list
        wait_points(3);
        QCPGraph *trace = plot()->plot->graph(plot()->plot->graphCount() - 1);
        QTRY_VERIFY(trace->dataCount() >= 2);
        QCOMPARE(trace->data()->at(trace->dataCount() - 1)->value, 3.0);
        // The same register watched in another format has a trace of its own.
        app->bus.set_reg(node, A::GROUP_ID, 0xFFFE);
        QVERIFY(watch()->add(QStringLiteral("GROUP_ID"), QStringLiteral("i16")));
        QTableWidgetItem *signed_box = watch()->table->item(1, RegisterWatch::PlotColumn);
        signed_box->setCheckState(Qt::Checked);
        QCOMPARE(plot()->watch_traces(), QStringList({"GROUP_ID", "GROUP_ID (i16)"}));
        QCPGraph *signed_trace = plot()->plot->graph(plot()->plot->graphCount() - 1);
        QTRY_VERIFY(signed_trace->dataCount() >= 1);
        QCOMPARE(signed_trace->data()->at(signed_trace->dataCount() - 1)->value, -2.0);
        signed_box->setCheckState(Qt::Unchecked);
        box->setCheckState(Qt::Unchecked);
        QVERIFY(plot()->watch_traces().isEmpty());
        QCOMPARE(plot()->plot->axisRectCount(), 2); // the watch's rect went with its trace
    }

    void another_node_starts_the_plot_afresh()
    {
        app->bus.set_reg(other_node, A::MOTOR_POSITION, 0);
        app->bus.set_reg(other_node, value(A::MOTOR_POSITION) + 1, 4242);
        QVERIFY(watch()->add(QStringLiteral("0x7000")));
        plot_on(100);
        wait_points(3);
        QTRY_VERIFY(!watch()->table->item(0, RegisterWatch::StateColumn)->text().isEmpty());
        app->bus.clear_frames();
        const double switched_at = view->sampler->now();
        view->node_id = other_node;
        QTRY_VERIFY_WITH_TIMEOUT(!plot()->series().empty() && plot()->series().at(0).t >= switched_at, 10000);
        QCOMPARE(plot()->series().last().position, 4242);
        // The other node is asked for the register the first one refused.
        auto asked = [this] {
            const std::vector<SimFrame> frames = app->bus.frames();
            return std::any_of(frames.begin(), frames.end(),
                               [](const SimFrame &f) { return f.node == other_node && f.address == 0x7000; });
        };
        QTRY_VERIFY_WITH_TIMEOUT(asked(), 10000);
        view->node_id = node;
    }

    void plot_box_and_watch_lists_are_remembered()
    {
        QTemporaryDir dir;
        AppSettings::open_file(dir.filePath(QStringLiteral("settings.conf")));
        view->status_section->plot_box->setChecked(true);
        QVERIFY(AppSettings::plot_shown());
        QVERIFY(watch()->add(QStringLiteral("MOTOR_POSITION")));
        QVERIFY(watch()->add(QStringLiteral("4"), QStringLiteral("i16")));
        QCOMPARE(AppSettings::watch_list(1), QStringList({"24590:i32", "4:i16"}));

        // Each device type has its own list, put back when a node of it is selected.
        view->set_device_type(0);
        QTRY_COMPARE(watch()->table->rowCount(), 0);
        QVERIFY(watch()->add(QStringLiteral("GROUP_ID")));
        view->set_device_type(1);
        QTRY_COMPARE(watch()->table->rowCount(), 2);
        QCOMPARE(watch()->entries(), std::vector<WatchEntry>({{24590, WatchFormat::I32}, {4, WatchFormat::I16}}));
        QCOMPARE(AppSettings::watch_list(0), QStringList({QString::number(value(A::GROUP_ID)) + ":u16"}));

        view->status_section->plot_box->setChecked(false);
        QVERIFY(!AppSettings::plot_shown());
        AppSettings::close();
    }

    void one_transaction_at_a_time()
    {
        // Every request got its reply before the next one went out, at the
        // fastest poll with watched registers.
        QVERIFY(watch()->add(QStringLiteral("MAX_SPEED")));
        app->bus.clear_frames();
        plot_on(100);
        start_position_move();
        wait_points(10);
        for (const SimFrame &f : app->bus.frames())
            QVERIFY(!f.overlapped);
    }
};

QTEST_MAIN(TestMotionPlot)
#include "test_motion_plot.moc"
