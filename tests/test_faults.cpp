// Faults on the line, end to end: the simulated bus loses, corrupts, splits or
// stops its replies, or its port disappears, while the real views, request
// service and driver work against it on a pseudo-terminal. Whatever happens,
// no wrong value reaches a widget or a record, every failure leaves one record
// in app.log, no task hangs and the program goes on working.
#include "core/app_log.h"
#include "core/errors.h"
#include "sim_bus.h"
#include "support/bus_window.h"
#include "support/offline_harness.h"
#include "views/main_window/main_window.h"
#include "views/shared/message_box.h"
#include "views/motor/motion_mode_section.h"
#include "views/motor/motion_param_panel.h"
#include "views/motor/motor_control_window.h"
#include "views/motor/motor_status_section.h"
#include "views/offline/offline_program_window.h"
#include "views/shared/status_light.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <memory>

using A = Xqt518Nw_Address;

namespace {

constexpr int node = 1; // device type 1: every register of the whole-parameter read

// Register values of the whole-parameter read, two sets that differ in every one.
struct RegisterSet {
    std::uint16_t group_id, max_current, start_speed, stop_speed, kp, ki, kd, accel_coef;
    std::int32_t position, max_speed, run_speed;
    std::uint32_t pp_accel;
};
const RegisterSet set_a{3, 1200, 100, 200, 11, 12, 13, 4, 12345, 20000, -3000, 5000};
const RegisterSet set_b{7, 1500, 150, 250, 21, 22, 23, 6, -54321, 30000, 4000, 8000};

void load(SimBus &bus, const RegisterSet &s)
{
    auto put32 = [&](A address, std::uint32_t v) {
        bus.set_reg(node, value(address), std::uint16_t(v >> 16));
        bus.set_reg(node, value(address) + 1, std::uint16_t(v & 0xFFFF));
    };
    bus.set_reg(node, A::GROUP_ID, s.group_id);
    bus.set_reg(node, A::MAX_PHASE_CURRENT, s.max_current);
    bus.set_reg(node, A::START_SPEED, s.start_speed);
    bus.set_reg(node, A::STOP_SPEED, s.stop_speed);
    bus.set_reg(node, A::CLOSED_LOOP_PARAMETER_KP, s.kp);
    bus.set_reg(node, A::CLOSED_LOOP_PARAMETER_KI, s.ki);
    bus.set_reg(node, A::CLOSED_LOOP_PARAMETER_KD, s.kd);
    bus.set_reg(node, A::ACCELERATION_COEFFICIENT, s.accel_coef);
    put32(A::MOTOR_POSITION, std::uint32_t(s.position));
    put32(A::MAX_SPEED, std::uint32_t(s.max_speed));
    put32(A::PP_PV_MODE_RUNNING_SPEED, std::uint32_t(s.run_speed));
    put32(A::PP_PV_MODE_ACCELERATION, s.pp_accel);
}

QString text(const std::optional<std::int64_t> &v) { return v ? QString::number(*v) : QStringLiteral("-"); }

// Every field of a whole-parameter read's records.
QStringList record_text(const std::tuple<MotorParam, NormalModeParam, PP_PVModeParam> &records)
{
    const auto &[m, n, p] = records;
    QStringList out;
    for (const auto &v : {m.group_id, m.motor_enable, m.motor_position, m.solenoid_valve, m.subdivision, m.max_current,
                          m.start_speed, m.end_speed, m.current_decay, m.shake_delay, m.ext_stop, m.ext_mode,
                          m.blockage_threshold, m.blockage_threshold_mode, m.blockage_len, m.cpr, m.power_save_pos,
                          m.torque_loop, m.pre_filter, m.post_filter, m.kp, m.ki, m.kd, m.enable_open_loop,
                          n.accel_coef, n.decel_coef, n.max_speed, p.start_speed, p.stop_speed, p.accel, p.decel,
                          p.run_speed})
        out << text(v);
    return out;
}

// The fields of a record that the register sets above give.
QStringList expected_record_fields(const RegisterSet &s)
{
    return {QString::number(s.group_id), QString::number(s.position),   QString::number(s.max_current),
            QString::number(s.start_speed), QString::number(s.stop_speed), QString::number(s.kp),
            QString::number(s.ki),       QString::number(s.kd),         QString::number(s.accel_coef),
            QString::number(s.max_speed), QString::number(s.pp_accel),   QString::number(s.run_speed)};
}

// What the motor control view shows of them: all but the maximum speed, which
// the view does not show.
QStringList expected_shown(const RegisterSet &s)
{
    QStringList out = expected_record_fields(s);
    out.removeAt(9);
    return out;
}

QStringList chosen_fields(const QStringList &record)
{
    // group_id, motor_position, max_current, start_speed, end_speed, kp, ki, kd,
    // accel_coef, max_speed, pp accel, run_speed
    QStringList out;
    for (int i : {0, 2, 5, 6, 7, 20, 21, 22, 24, 26, 29, 31})
        out << record.value(i);
    return out;
}

QString untimed(const QString &line) { return line.mid(13); } // "HH:MM:SS.mmm "

} // namespace

class TestFaults : public QObject {
    Q_OBJECT

    std::unique_ptr<OfflineHarness> h;
    SimBus bus;
    MotorControlWindow *view = nullptr;
    QStringList notices; // title|text of every message box

    // What the motor control view shows of a whole-parameter read.
    QStringList shown() const
    {
        const MotionPanelValues v = view->param_panel->values();
        const PositionPageValues pos = view->mode_section->position_values();
        const PpPageValues pp = view->mode_section->pp_values();
        return {v.group_id, v.motor_position, v.max_current, v.start_speed, v.end_speed, v.kp, v.ki, v.kd,
                QString::number(pos.accel_coef), pp.accel, pp.run_speed};
    }

    // The whole-parameter read through the view's button, waited for.
    bool read_through_view()
    {
        view->read_btn->click();
        if (view->read_btn->isEnabled())
            return false;
        return QTest::qWaitFor([&] { return view->read_btn->isEnabled(); }, 30000) && h->drain();
    }

    // Runs fn as a task on the I/O worker and waits for it to end.
    bool on_worker(std::function<void()> fn, std::exception_ptr *failure = nullptr)
    {
        auto outcome = std::make_shared<std::exception_ptr>();
        auto done = std::make_shared<std::atomic<bool>>(false);
        h->loop->submit_call(std::move(fn), [outcome, done](std::exception_ptr e) {
            *outcome = e;
            *done = true;
        });
        if (!QTest::qWaitFor([&] { return done->load(); }, 30000))
            return false;
        if (failure)
            *failure = *outcome;
        return true;
    }

    QList<StatusLight *> lights() const
    {
        MotorStatusSection *s = view->status_section;
        return {s->overheat_led, s->a_overcurrent_led, s->b_overcurrent_led, s->a_error_led, s->b_error_led,
                s->undervoltage_led, s->ext_stop1, s->ext_stop2, s->blockage, s->busy, s->ext_stop3};
    }
    QList<bool> light_states() const
    {
        QList<bool> out;
        for (StatusLight *l : lights())
            out << l->is_on();
        return out;
    }

    // The controller's offline program: its buffer's words up to its count.
    QList<quint32> controller_program()
    {
        QList<quint32> words;
        bus.with_node(node, [&](SimController &c) {
            const int count = c.reg(value(A::OFFLINE_CMD_NUMBER)).value_or(0);
            for (int i = 0; i < count; ++i)
                words << c.offline_word(i);
        });
        return words;
    }

    static void add_row(OfflineProgramWindow *prog, const QString &command, const QString &option, const QString &data)
    {
        prog->add_row();
        const int r = prog->table->rowCount() - 1;
        QComboBox *c = prog->command_selector(r);
        c->setCurrentIndex(c->findText(command));
        QComboBox *o = prog->option_selector(r);
        o->setCurrentIndex(o->findText(option));
        prog->data_field(r)->setText(data);
    }

    static QStringList rows(OfflineProgramWindow *prog)
    {
        QStringList out;
        for (int r = 0; r < prog->table->rowCount(); ++r)
            out << prog->command_selector(r)->currentText() + u'|' + prog->option_selector(r)->currentText() + u'|'
                       + prog->data_field(r)->text();
        return out;
    }

    // The view buttons: motor control, and back to node configuration.
    void enter_motor_control() { h->main_window->switch_window(1); }
    void leave_motor_control() { h->main_window->switch_window(0); }

private slots:
    void initTestCase()
    {
        h = std::make_unique<OfflineHarness>();
        bus.start();
        bus.add_node(node, 1);
        QCOMPARE(h->connect_port(bus.port_name()), QString());
        view = h->main_window->motor_view();
        view->node_id = node;
        view->device_name = QStringLiteral("XQT518NW");
        view->set_device_type(1);
        QVERIFY(h->drain());
        MessageBox::set_answerer([this](QMessageBox::Icon, const QString &title, const QString &text) {
            notices << title + u'|' + text;
            return QMessageBox::Ok;
        });
    }

    void init()
    {
        bus.clear_faults();
        bus.set_silent(node, false);
        bus.clear_frames();
        h->log_lines.clear();
        AppLog::open(h->dir.filePath(QStringLiteral("app.log")));
    }

    void cleanup()
    {
        leave_motor_control();
        QTRY_VERIFY(!view->status_monitor_running());
        bus.clear_faults();
        QVERIFY(h->drain());
    }

    // One reply in five is lost: every read of the 32 still gets its value,
    // at the cost of one more attempt each time, and the log view shows the
    // request, the empty reply and the same request again.
    void whole_read_on_a_line_losing_a_fifth()
    {
        load(bus, set_a);
        bus.set_drop_every(5);
        QVERIFY(read_through_view());
        QCOMPARE(shown(), expected_shown(set_a));
        QVERIFY(h->app_log().isEmpty());

        // The reads as the bus saw them (the fill's motor-enable write aside).
        std::vector<SimFrame> reads;
        for (const SimFrame &f : bus.frames())
            if (f.function == 3)
                reads.push_back(f);
        int dropped = 0;
        for (std::size_t i = 0; i < reads.size(); ++i) {
            if (!reads[i].reply.isEmpty())
                continue;
            ++dropped;
            QVERIFY2(i + 1 < reads.size() && reads[i + 1].request == reads[i].request, "a lost reply is retried");
        }
        QVERIFY2(dropped >= 6, qPrintable(QString::number(dropped)));
        QCOMPARE(int(reads.size()) - dropped, 32);

        // The same in the log view: request, empty reply, the same request again.
        QList<QPair<QString, QString>> exchanges;
        for (int i = 0; i + 1 < h->log_lines.size(); ++i) {
            const QString sent = untimed(h->log_lines[i]);
            const QString got = untimed(h->log_lines[i + 1]);
            if (sent.startsWith(QStringLiteral(">>> 01 03 ")) && got.startsWith(QStringLiteral("<<<")))
                exchanges.append({sent, got});
        }
        QCOMPARE(exchanges.size(), int(reads.size()));
        int empty = 0;
        for (int i = 0; i < exchanges.size(); ++i) {
            if (exchanges[i].second != u"<<< ")
                continue;
            ++empty;
            QVERIFY(i + 1 < exchanges.size());
            QCOMPARE(exchanges[i + 1].first, exchanges[i].first);
        }
        QCOMPARE(empty, dropped);
    }

    // A register the controller refuses to read is named in the window's line
    // and record as a refused write is: by its name, not only its number.
    void a_refused_read_names_its_register()
    {
        bus.set_exception(value(Xqt518Nw_Address::MAX_PHASE_CURRENT), 4);
        read_through_view();
        const QString named = QStringLiteral("节点 %1 拒绝了寄存器 24589 (MAX_PHASE_CURRENT, 0x600D) 的读取: 异常 04").arg(node);
        QVERIFY2(std::any_of(h->log_lines.begin(), h->log_lines.end(), [&](const QString &l) { return l.contains(named); }),
                 qPrintable(h->log_lines.join(u'\n').right(600)));
        const QStringList records = h->app_log();
        QCOMPARE(records.size(), 1);
        QVERIFY2(records.first().contains(named), qPrintable(records.first()));
    }

    // Replies that are corrupted or come in pieces: a read either brings the
    // controller's values or fails with one record; what the view shows is
    // then either all of the earlier read or all of the new one.
    void no_wrong_value_data()
    {
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("every third CRC wrong") << QStringList{"crcevery=3"} << false;
        QTest::newRow("30 % CRCs wrong") << QStringList{"crc=0.3", "seed=1"} << false;
        QTest::newRow("split within the time-out") << QStringList{"split=250"} << true;
        QTest::newRow("split beyond the time-out") << QStringList{"split=500"} << false;
        QTest::newRow("split, every fourth CRC wrong") << QStringList{"split=100", "crcevery=4"} << false;
    }
    void no_wrong_value()
    {
        QFETCH(QStringList, faults);
        QFETCH(bool, succeeds);
        load(bus, set_a);
        QVERIFY(read_through_view());
        const QStringList before = shown();
        QCOMPARE(before, expected_shown(set_a));

        load(bus, set_b);
        for (const QString &fault : faults)
            QCOMPARE(bus.apply_fault(fault), QString());
        QVERIFY(read_through_view());
        const QStringList after = shown();
        QCOMPARE(after, succeeds ? expected_shown(set_b) : before);
        QCOMPARE(h->app_log().size(), succeeds ? 0 : 1);

        // The records themselves, where the view showed nothing new: three more
        // reads, each the controller's values or a failure.
        for (int i = 0; i < (succeeds ? 0 : 3); ++i) {
            auto records = std::make_shared<std::optional<QStringList>>();
            std::exception_ptr failure;
            RequestService *rs = h->main_window->request_service;
            QVERIFY(on_worker([rs, records] { *records = record_text(rs->driver()->read_all_param(node, 1)); }, &failure));
            if (failure) {
                QVERIFY(!succeeds);
                QVERIFY_THROWS_EXCEPTION(NoReplyError, std::rethrow_exception(failure));
                QVERIFY(!records->has_value());
            } else {
                QVERIFY(records->has_value());
                QCOMPARE(chosen_fields(**records), expected_record_fields(set_b));
            }
        }
        // Once the line is clean again, reads succeed as soon as the late
        // halves of split replies have landed and been discarded.
        bus.clear_faults();
        std::exception_ptr failure;
        QVERIFY(on_worker(
            [rs = h->main_window->request_service] {
                for (int attempt = 1;; ++attempt)
                    try {
                        rs->driver()->read_device_status(node);
                        return;
                    } catch (const NoReplyError &) {
                        if (attempt == 3)
                            throw;
                    }
            },
            &failure));
        QVERIFY(!failure);
    }

    // A node that stops answering while its status is polled: the poll loop
    // ends with one record, "状态监控" stays ticked as the user set it and the
    // lights show that nothing is known, other tasks run on, and the next
    // entry of the view polls again once the node answers.
    void node_falls_silent_during_the_status_poll()
    {
        bus.set_reg(node, A::ERROR_STATUS, 0b000101);
        bus.set_reg(node, A::CONTROLLER_STATUS, 0b00110);
        const int loops = view->status_monitor_loops();
        enter_motor_control();
        QTRY_VERIFY(view->status_monitor_running());
        const QList<bool> lit{true, false, true, false, false, false, false, true, true, false, false};
        QTRY_COMPARE(light_states(), lit);

        bus.set_silent(node, true);
        QTRY_VERIFY_WITH_TIMEOUT(!view->status_monitor_running(), 15000);
        QVERIFY(h->drain());
        const QStringList records = h->app_log();
        QCOMPARE(records.size(), 1);
        QVERIFY2(records[0].contains(QStringLiteral(" - ERROR - An unexpected error occurred: ")), qPrintable(records[0]));
        QVERIFY2(records[0].contains(QStringLiteral("0x6000")), qPrintable(records[0]));
        QVERIFY(view->status_monitor->isChecked());
        for (StatusLight *l : lights())
            QVERIFY(!l->is_known());

        // Still responsive: a task submitted now runs, and the monitor does not
        // come back by itself.
        bool ran = false;
        QVERIFY(on_worker([&ran] { ran = true; }));
        QVERIFY(ran);
        QCOMPARE(view->status_monitor_loops(), loops + 1);
        QCOMPARE(h->app_log().size(), 1);

        bus.set_silent(node, false);
        bus.set_reg(node, A::ERROR_STATUS, 0b100000);
        bus.set_reg(node, A::CONTROLLER_STATUS, 0);
        view->sync_on_status_monitor_changed(); // as the view's next entry does
        QTRY_COMPARE(light_states(), (QList<bool>{false, false, false, false, false, true, false, false, false, false, false}));
        QVERIFY(view->status_monitor_running());
        QCOMPARE(view->status_monitor_loops(), loops + 2);
        QCOMPARE(h->app_log().size(), 1);
    }

    // A program write that is refused, by the view's own range check or by a
    // controller that does not answer, loses nothing: the table keeps the
    // user's rows, the controller keeps its earlier program, and the same
    // table goes in whole once the cause is gone.
    void program_survives_a_refused_write_data()
    {
        QTest::addColumn<bool>("silent"); // else: a row out of range
        QTest::newRow("row out of range") << false;
        QTest::newRow("controller does not answer") << true;
    }
    void program_survives_a_refused_write()
    {
        QFETCH(bool, silent);
        OfflineProgramWindow *prog = h->main_window->offline_view();
        prog->node_id = node;
        prog->clear_table();
        RequestService *rs = h->main_window->request_service;
        QVERIFY(on_worker([rs] {
            rs->driver()->write_offline_cmd_num(node, 2);
            rs->driver()->write_offline_cmd_to_buffer(node, OfflineCmd{0, QStringLiteral("E"), {}, 0, {}, 0});
            rs->driver()->write_offline_cmd_to_buffer(node, OfflineCmd{1, QStringLiteral("S"), {}, 1, {}, 9});
        }));
        const QList<quint32> stored = controller_program();
        QCOMPARE(stored.size(), 2);

        add_row(prog, QStringLiteral("Move relative"), QStringLiteral("Forward steps"), QStringLiteral("100"));
        add_row(prog, QStringLiteral("Wait time"), QStringLiteral("Seconds"), QStringLiteral("2"));
        add_row(prog, QStringLiteral("Set output"), QStringLiteral("Output 1"), silent ? QStringLiteral("1") : QStringLiteral("5"));
        const QStringList table = rows(prog);
        if (silent)
            bus.set_silent(node, true);
        bus.clear_frames();
        notices.clear();
        prog->write_offline_cmd_to_buffer();
        QVERIFY(h->drain());
        QCOMPARE(rows(prog), table);
        QCOMPARE(controller_program(), stored);
        if (silent) {
            QVERIFY(bus.frame_count() > 0);
            QVERIFY(std::any_of(h->log_lines.begin(), h->log_lines.end(),
                                [](const QString &l) { return l.startsWith(QStringLiteral("写入无应答")); }));
            // The unanswered transfer is a failure, recorded once, naming the
            // station: nothing of it was acknowledged.
            const QStringList records = h->app_log();
            QCOMPARE(records.size(), 1);
            QVERIFY2(records.first().contains(QStringLiteral("站点 %1: ").arg(node)), qPrintable(records.first()));
            bus.set_silent(node, false);
        } else {
            QCOMPARE(bus.frame_count(), 0);
            QCOMPARE(notices, QStringList{QStringLiteral("提示|第3行输入值超出范围")});
            prog->data_field(2)->setText(QStringLiteral("1"));
        }

        prog->write_offline_cmd_to_buffer();
        QVERIFY(h->drain());
        QCOMPARE(controller_program().size(), 3);
        const QStringList written = rows(prog);
        prog->clear_table();
        prog->read_command_buffer();
        QVERIFY(h->drain());
        QCOMPARE(rows(prog), written);
        // Nothing more was recorded once the cause was gone.
        QCOMPARE(h->app_log().size(), silent ? 1 : 0);
    }

    // The port disappears (the bus's end of the pseudo-terminal closes, as when
    // its process dies or an adapter is unplugged) while the status monitor
    // polls and a whole-parameter read runs: both end, with one record naming
    // the port, no task hangs, and "断开" then "连接" bring the station back.
    void port_vanishes_while_tasks_run()
    {
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("bus"));
        AppLog::open(dir.filePath(QStringLiteral("app.log")));
        auto records = [&] {
            QFile file(dir.filePath(QStringLiteral("app.log")));
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)
                                                  : QStringList();
        };
        BusWindow app(Nodes{{.id = node, .type = 1, .name = "AXIS"}});
        app.bus.make_link(link);
        app.choose_settings(9600, link);
        QVERIFY(app.connect_and_scan(node));
        QCOMPARE(app.stations(), QStringList{"AXIS#1"});
        MainWindowApp *w = app.window;
        MotorControlWindow *motor = w->motor_view();
        w->on_station_clicked(w->station_list->item(0));
        w->motor_control_btn->click();
        QTRY_VERIFY(motor->status_monitor_running());
        QTRY_VERIFY(motor->read_btn->isEnabled()); // the first entry's read is over
        QVERIFY(records().isEmpty());

        motor->read_btn->click();
        const int polled = app.bus.frame_count();
        QVERIFY(app.bus.wait_for_frames(polled + 3, 5000)); // the read is under way
        app.bus.stop();

        QTRY_VERIFY_WITH_TIMEOUT(!motor->status_monitor_running(), 15000);
        QTRY_VERIFY(!w->content_widget->isVisibleTo(w)); // the views closed with the port
        QTRY_VERIFY_WITH_TIMEOUT(motor->read_btn->isEnabled(), 15000);
        QVERIFY(app.run_on_worker([] {})); // nothing holds the worker
        // One record of the lost port, however many tasks failed on it.
        const QStringList failed = records();
        QCOMPARE(failed.size(), 1);
        QVERIFY2(failed.first().contains(QStringLiteral("Serial port lost: ") + link), qPrintable(failed.first()));
        QTRY_VERIFY(!w->is_connected);
        QCOMPARE(w->station_list->count(), 1); // listed, offline

        w->disconnect_serial();
        QVERIFY(app.wait_for_line(QStringLiteral("串口已断开")));
        QTRY_VERIFY(!w->is_connected);
        QTRY_COMPARE(w->station_list->count(), 0);
        QVERIFY(!motor->status_monitor_running());

        app.bus.start();
        app.bus.make_link(link);
        app.clear_lines();
        const int before = records().size();
        QVERIFY(app.connect_and_scan(node));
        QCOMPARE(app.lines().first(), QStringLiteral("串口已连接"));
        QCOMPARE(app.stations(), QStringList{"AXIS#1"});
        w->on_station_clicked(w->station_list->item(0));
        w->motor_control_btn->click();
        motor->status_monitor->setChecked(true);
        QTRY_VERIFY(motor->status_monitor_running());
        app.bus.set_reg(node, A::ERROR_STATUS, 0b000001);
        QTRY_VERIFY(motor->status_section->overheat_led->is_on());
        QCOMPARE(records().size(), before);
        w->node_config_btn->click();
        QTRY_VERIFY(!motor->status_monitor_running());
    }

    // A program transfer cut by a vanished port says, beside the lost port,
    // that the controller's stored program is incomplete and how many rows
    // it got: its count was written first and claims the whole program.
    void program_cut_by_a_vanished_port_names_what_stayed()
    {
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("bus"));
        AppLog::open(dir.filePath(QStringLiteral("app.log")));
        BusWindow app(Nodes{{.id = node, .type = 1, .name = "AXIS"}});
        app.bus.make_link(link);
        app.choose_settings(9600, link);
        QVERIFY(app.connect_and_scan(node));
        MainWindowApp *w = app.window;
        w->on_station_clicked(w->station_list->item(0));
        w->offline_prog_btn->click();
        OfflineProgramWindow *prog = w->offline_view();
        QVERIFY(prog);
        QTRY_COMPARE(prog->node_id.load(), node);
        QVERIFY(app.run_on_worker([] {}));
        for (int r = 0; r < 40; ++r)
            add_row(prog, QStringLiteral("Move relative"), QStringLiteral("Forward steps"), QString::number(100 + r));
        app.clear_lines();
        const int before = app.bus.frame_count();
        prog->write_offline_cmd_to_buffer();
        QVERIFY(app.bus.wait_for_frames(before + 12, 5000)); // a few rows are in
        app.bus.stop();
        QVERIFY(app.wait_for_line(
            [](const QString &l) { return l.contains(QStringLiteral("控制器中存储的程序不完整 (指令数已写为 40")); },
            15000));
        QVERIFY(app.wait_for_line(QStringLiteral("串口适配器 %1 已断开, 请检查连接后重新连接").arg(link)));
        // Named once, with the station and how far it got.
        const QStringList told = app.lines().filter(QStringLiteral("程序不完整"));
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().startsWith(QStringLiteral("错误: 站点 1: 40 行中 ")), qPrintable(told.first()));
    }
};

QTEST_MAIN(TestFaults)
#include "test_faults.moc"
