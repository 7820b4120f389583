// The motor control view against the simulated bus: the view's widgets are
// driven offscreen, its tasks run on a real task loop, and every request goes
// through the request service and the driver to a pseudo-terminal served by
// the simulated controllers, whose frame log the tests read.
#include "services/operations/motion_operations.h"
#include "core/thread_call.h"
#include "support/app_fixture.h"
#include "views/log/log_view.h"
#include "views/main_window/station_item.h"
#include "views/motor/motion_mode_section.h"
#include "views/motor/motion_param_panel.h"
#include "views/motor/motor_control_window.h"
#include "views/motor/motor_status_section.h"
#include "views/shared/status_light.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QtTest>

#include <memory>

using A = Xqt518Nw_Address;

namespace {
constexpr int type1_node = 1;
constexpr int type0_node = 2;
constexpr int type3_node = 3;

bool is_write(const SimFrame &f) { return f.function == 6 || f.function == 16; }

// The value a write frame carries: one register, or two as a signed 32-bit number.
qint64 written_value(const SimFrame &f)
{
    if (f.values.size() == 2)
        return static_cast<std::int32_t>((std::uint32_t(f.values[0]) << 16) | f.values[1]);
    return f.values.empty() ? -1 : f.values[0];
}
} // namespace

class TestMotorControl : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> app;
    MotorControlWindow *view = nullptr;

    void drain() { QVERIFY(app->drain()); }

    // The texts of the warnings titled "提示" shown since the test began.
    QStringList warnings() const
    {
        QStringList out;
        for (qsizetype i = 0; i < app->boxes.size(); ++i)
            if (app->box_icons[i] == QMessageBox::Warning && app->boxes[i].startsWith(QStringLiteral("提示|")))
                out << app->boxes[i].section(u'|', 1);
        return out;
    }

    std::vector<SimFrame> writes()
    {
        std::vector<SimFrame> out;
        for (const SimFrame &f : app->bus.frames())
            if (is_write(f))
                out.push_back(f);
        return out;
    }

    // The failure lines of the log view, as the common failure callback writes them.
    QStringList errors() const
    {
        QStringList out;
        for (const QString &line : app->window->log_viewer->lines())
            if (line.startsWith(QStringLiteral("错误: ")))
                out << line;
        return out;
    }

    // Puts a text into a field the way the user would type it, key by key,
    // through the field's validator; or, for a text the validator would not
    // let through, sets it (as a fill or an earlier validator could have).
    static void enter(QLineEdit *edit, const QString &text, bool typed = true)
    {
        edit->clear();
        if (typed) {
            QTest::keyClicks(edit, text);
            QCOMPARE(edit->text(), text); // the validator let it stand as intermediate
        } else {
            // A text the validator would not let be typed, put there as a
            // paste would: still the user's own edit.
            edit->setText(text);
            emit edit->textEdited(text);
        }
    }

    QLineEdit *panel_field(const QString &name) const
    {
        MotionParamPanel *p = view->param_panel;
        const QMap<QString, QLineEdit *> fields{
            {"group_id", p->group_id},         {"motor_position", p->motor_position},
            {"max_current", p->max_current},   {"start_speed", p->start_speed},
            {"shake_delay", p->shake_delay},   {"blockage_threshold", p->blockage_threshold},
            {"cpr", p->cpr},                   {"kp", p->kp},
        };
        return fields.value(name);
    }

    QLineEdit *mode_field(const QString &name) const
    {
        MotionModeSection *m = view->mode_section;
        const QMap<QString, QLineEdit *> fields{
            {"posi_max_speed", m->posi_max_speed}, {"posi_target_position", m->posi_target_position},
            {"velo_target_speed", m->velo_target_speed}, {"pp_accel_edit", m->pp_accel_edit},
            {"pp_target_position", m->pp_target_position}, {"pv_decel_edit", m->pv_decel_edit},
            {"pv_target_speed", m->pv_target_speed},
        };
        return fields.value(name);
    }

    QList<StatusLight *> all_lights() const { return motor_lights() + control_lights(); }

    int reads() const
    {
        int n = 0;
        for (const SimFrame &f : app->bus.frames())
            n += f.function == 3;
        return n;
    }

    // The whole-parameter read through the read button, waited for.
    void read_all()
    {
        view->read_btn->click();
        QVERIFY(!view->read_btn->isEnabled());
        QTRY_VERIFY(view->read_btn->isEnabled());
        drain(); // a fill that toggled "马达使能" submitted its enable write
    }

    void write_all()
    {
        view->write_btn->click();
        QVERIFY(!view->write_btn->isEnabled());
        QTRY_VERIFY(view->write_btn->isEnabled());
        drain();
    }

    void select(int node, DeviceType type, const QString &name = QStringLiteral("XQT518NW"))
    {
        view->node_id = node;
        view->device_name = name;
        view->set_device_type(type);
        QCoreApplication::processEvents(); // the queued widget changes of the type
    }

    void set_lights_expected(const QList<StatusLight *> &lights, int bits)
    {
        for (int i = 0; i < lights.size(); ++i)
            QCOMPARE(lights[i]->is_on(), bool(bits & (1 << i)));
    }

    QList<StatusLight *> motor_lights() const
    {
        MotorStatusSection *s = view->status_section;
        return {s->overheat_led, s->a_overcurrent_led, s->b_overcurrent_led, s->a_error_led, s->b_error_led,
                s->undervoltage_led};
    }
    QList<StatusLight *> control_lights() const
    {
        MotorStatusSection *s = view->status_section;
        return {s->ext_stop1, s->ext_stop2, s->blockage, s->busy, s->ext_stop3};
    }

private slots:
    void initTestCase()
    {
        app = std::make_unique<AppFixture>(
            Nodes{{type1_node, 1, "XQT518NW"}, {type0_node, 0, "XQT518NW-0"}, {type3_node, 3, "XQT518NW-3"}});
        QCOMPARE(app->connect_port(), QString());
    }

    void cleanupTestCase() { app.reset(); }

    void init()
    {
        // Every test starts with the motors stopped and no status flags.
        call_on_thread_of(app->loop, [&] {
            for (int node : {type1_node, type0_node, type3_node})
                MotionOperations(*app->window->request_service).stop(node);
        });
        for (int node : {type1_node, type0_node, type3_node}) {
            app->bus.set_reg(node, A::ERROR_STATUS, 0);
            app->bus.set_reg(node, A::CONTROLLER_STATUS, 0);
            app->bus.set_reg(node, A::MOTOR_ENABLE, 0);
        }
        app->bus.clear_faults();
        app->window->into_motor_control = false;
        view = new MotorControlWindow(app->window->request_service, app->window);
        app->clear_boxes();
        app->window->clear_log_viewer();
        app->bus.clear_frames();
    }

    void cleanup()
    {
        app->window->into_motor_control = false;
        QTRY_VERIFY(!view->status_monitor_running());
        drain();
        delete view;
        view = nullptr;
    }

    // --- the fill ---

    void subdivision_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("3 is not an item") << 3 << "16";
        QTest::newRow("256 is the last") << 256 << "256";
    }
    void subdivision()
    {
        QFETCH(int, value);
        QFETCH(QString, shown);
        select(type1_node, 1);
        view->param_panel->subdivision->setCurrentText(QStringLiteral("16"));
        app->bus.set_reg(type1_node, A::SUBDIVISION_NUMBER, value);
        read_all();
        QCOMPARE(view->param_panel->subdivision->currentText(), shown);
    }

    void external_stops_data()
    {
        QTest::addColumn<int>("enable");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QList<bool>>("checked");
        QTest::addColumn<QList<bool>>("rising");
        QTest::newRow("enable 18, mode 2") << 18 << 2 << QList<bool>{false, true, true} << QList<bool>{false, true, false};
        QTest::newRow("enable 1, mode 16") << 1 << 16 << QList<bool>{true, false, false} << QList<bool>{false, false, true};
    }
    void external_stops()
    {
        QFETCH(int, enable);
        QFETCH(int, mode);
        QFETCH(QList<bool>, checked);
        QFETCH(QList<bool>, rising);
        select(type1_node, 1);
        app->bus.set_reg(type1_node, A::EXTERNAL_EMERGENCY_STOP_ENABLE, enable);
        app->bus.set_reg(type1_node, A::EXTERNAL_EMERGENCY_STOP_TRIGGER_MODE, mode);
        read_all();
        MotionParamPanel *p = view->param_panel;
        const QCheckBox *boxes[] = {p->stop_checkbox1, p->stop_checkbox2, p->stop_checkbox3};
        const QComboBox *modes[] = {p->stop_mode1, p->stop_mode2, p->stop_mode3};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(boxes[i]->isChecked(), checked[i]);
            QCOMPARE(modes[i]->currentText(), rising[i] ? QStringLiteral("上升沿") : QStringLiteral("下降沿"));
        }
        // Written back unchanged.
        write_all();
        QCOMPARE(app->bus.reg(type1_node, A::EXTERNAL_EMERGENCY_STOP_ENABLE), std::optional<std::uint16_t>(enable));
        QCOMPARE(app->bus.reg(type1_node, A::EXTERNAL_EMERGENCY_STOP_TRIGGER_MODE), std::optional<std::uint16_t>(mode));
    }

    void stall_threshold_round_trip_data()
    {
        QTest::addColumn<int>("held");
        QTest::addColumn<QString>("shown");
        QTest::newRow("127") << 127 << "-1";
        QTest::newRow("64") << 64 << "-64";
        QTest::newRow("63") << 63 << "63";
        QTest::newRow("197") << 197 << "-59";
        QTest::newRow("128") << 128 << "0";
    }
    void stall_threshold_round_trip()
    {
        QFETCH(int, held);
        QFETCH(QString, shown);
        select(type1_node, 1);
        app->bus.set_reg(type1_node, A::BLOCKAGE_THRESHOLD, held);
        read_all();
        QCOMPARE(view->param_panel->blockage_threshold->text(), shown);

        // A read followed by a write never fails: all 22 writes are made (the
        // open-loop switch of a controller without "006" is left alone, the
        // position counter the user did not edit too) and the threshold goes
        // back as its 7-bit two's complement.
        app->bus.clear_frames();
        write_all();
        QCOMPARE(errors(), QStringList());
        const auto w = writes();
        QCOMPARE(int(w.size()), 22);
        const auto threshold = std::find_if(w.begin(), w.end(), [](const SimFrame &f) {
            return f.address == value(A::BLOCKAGE_THRESHOLD);
        });
        QVERIFY(threshold != w.end());
        QCOMPARE(written_value(*threshold), qint64(held & 0x7F));
    }

    void device_type_rules_data()
    {
        QTest::addColumn<int>("node");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("read_count");
        QTest::addColumn<int>("write_count");
        QTest::addColumn<bool>("closed_loop_enabled");
        QTest::addColumn<QString>("kp_shown");
        QTest::addColumn<bool>("cpr_editable");
        QTest::addColumn<bool>("save_pos_enabled");
        QTest::addColumn<bool>("save_pos_checked");
        // The node holds KP 7, CPR 4000 and no position save where it has them.
        // The open-loop switch, disabled for names without "006", is not written.
        // Writes: the record without the position counter, which the user did not edit.
        QTest::newRow("type 0") << type0_node << 0 << 22 << 13 << false << "0" << false << true << false;
        QTest::newRow("type 1") << type1_node << 1 << 32 << 22 << true << "7" << true << true << false;
        QTest::newRow("type 3") << type3_node << 3 << 31 << 21 << true << "7" << false << false << true;
    }
    void device_type_rules()
    {
        QFETCH(int, node);
        QFETCH(int, type);
        QFETCH(int, read_count);
        QFETCH(int, write_count);
        QFETCH(bool, closed_loop_enabled);
        QFETCH(QString, kp_shown);
        QFETCH(bool, cpr_editable);
        QFETCH(bool, save_pos_enabled);
        QFETCH(bool, save_pos_checked);
        MotionParamPanel *p = view->param_panel;
        app->bus.set_reg(node, A::CLOSED_LOOP_PARAMETER_KP, 7);
        app->bus.set_reg(node, A::ENCODER_CPR, 4000);
        app->bus.set_reg(node, A::POWER_DOWN_AUTO_SAVE_POSITION_ENABLE, 0);
        QVERIFY(!p->closed_loop_group->isEnabled());

        select(node, type);
        QCOMPARE(p->closed_loop_group->isEnabled(), closed_loop_enabled);
        QCOMPARE(p->power_save_pos->isEnabledTo(p->closed_loop_group), save_pos_enabled);
        app->bus.clear_frames();
        read_all();
        QCOMPARE(reads(), read_count);
        QCOMPARE(p->closed_loop_group->isEnabled(), closed_loop_enabled);
        QCOMPARE(p->kp->text(), kp_shown);
        QCOMPARE(p->cpr->text(), type == 0 ? QString() : QStringLiteral("4000"));
        QCOMPARE(!p->cpr->isReadOnly(), cpr_editable);
        QCOMPARE(p->power_save_pos->isEnabledTo(p->closed_loop_group), save_pos_enabled);
        QCOMPARE(p->power_save_pos->isChecked(), save_pos_checked);

        app->bus.clear_frames();
        write_all();
        const auto w = writes();
        QCOMPARE(int(w.size()), write_count);
        if (type == 0)
            for (const SimFrame &f : w)
                QVERIFY(f.address != value(A::CLOSED_LOOP_PARAMETER_KP) && f.address != value(A::ENCODER_CPR));
    }

    void open_loop_box_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("answers");
        QTest::addColumn<bool>("checked_before");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("checked");
        // The node holds open loop enabled (1).
        QTest::newRow("006 reads the flag") << "XQT518NW-006" << true << false << true << true;
        QTest::newRow("006 flag passed over, unchecked") << "XQT518NW-006" << false << false << true << false;
        QTest::newRow("006 flag passed over, checked") << "XQT518NW-006" << false << true << true << true;
        QTest::newRow("other name keeps unchecked") << "XQT518NW" << true << false << false << false;
        QTest::newRow("other name keeps checked") << "XQT518NW" << true << true << false << true;
    }
    void open_loop_box()
    {
        QFETCH(QString, name);
        QFETCH(bool, answers);
        QFETCH(bool, checked_before);
        QFETCH(bool, enabled);
        QFETCH(bool, checked);
        app->bus.set_reg(type1_node, value(A::OPEN_LOOP_ENABLE), 0);
        app->bus.set_reg(type1_node, value(A::OPEN_LOOP_ENABLE) + 1, 1);
        app->bus.set_noreply(value(A::OPEN_LOOP_ENABLE), !answers);
        select(type1_node, 1, name);
        view->param_panel->enable_open_loop->setChecked(checked_before);
        read_all();
        QCOMPARE(view->param_panel->enable_open_loop->isEnabled(), enabled);
        QCOMPARE(view->param_panel->enable_open_loop->isChecked(), checked);
        // The rest of the read went on after the passed-over flag.
        QVERIFY(!view->param_panel->group_id->text().isEmpty());

        // The write sends the switch only where the box is enabled; a tick
        // left in a disabled box goes nowhere.
        app->bus.clear_frames();
        write_all();
        QCOMPARE(errors(), QStringList());
        QList<qint64> open_loop_writes;
        for (const SimFrame &f : writes())
            if (f.address == value(A::OPEN_LOOP_ENABLE))
                open_loop_writes << written_value(f);
        QCOMPARE(open_loop_writes, enabled ? QList<qint64>{checked ? 1 : 0} : QList<qint64>{});
    }

    // Showing a controller's motor enable never writes it, to this or any
    // node: only the user's own click on the box does, to the node selected
    // when they clicked.
    void fill_never_writes_motor_enable_data()
    {
        QTest::addColumn<int>("held");
        QTest::addColumn<bool>("checked_before");
        QTest::newRow("shows it on") << 1 << false;
        QTest::newRow("shows it off") << 0 << true;
        QTest::newRow("no change") << 1 << true;
    }
    void fill_never_writes_motor_enable()
    {
        QFETCH(int, held);
        QFETCH(bool, checked_before);
        select(type1_node, 1);
        view->param_panel->motor_enable->setChecked(checked_before);
        drain();
        app->bus.set_reg(type1_node, A::MOTOR_ENABLE, held);
        app->bus.clear_frames();
        read_all();
        QCOMPARE(view->param_panel->motor_enable->isChecked(), held != 0);
        QCOMPARE(int(writes().size()), 0);

        // The user's click writes the new state to this node, once.
        view->param_panel->motor_enable->click();
        drain();
        const auto w = writes();
        QCOMPARE(int(w.size()), 1);
        QCOMPARE(w.front().node, type1_node);
        QCOMPARE(w.front().address, value(A::MOTOR_ENABLE));
        QCOMPARE(written_value(w.front()), qint64(held ? 0 : 1));
    }

    // The position counter goes with "写所有参数" only when the user typed it
    // since it was read; the refresh button's reading is not the user's edit.
    void position_written_only_when_edited_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("written");
        QTest::newRow("left as read") << "read" << false;
        QTest::newRow("refreshed") << "refresh" << false;
        QTest::newRow("typed by the user") << "typed" << true;
    }
    void position_written_only_when_edited()
    {
        QFETCH(QString, how);
        QFETCH(bool, written);
        select(type1_node, 1);
        read_all();
        // The motor moved on since the read.
        app->bus.set_reg(type1_node, value(A::MOTOR_POSITION), 0);
        app->bus.set_reg(type1_node, value(A::MOTOR_POSITION) + 1, 20000);
        if (how == u"refresh") {
            view->param_panel->read_position->click();
            QTRY_COMPARE(view->param_panel->motor_position->text(), QStringLiteral("20000"));
        } else if (how == u"typed") {
            view->param_panel->motor_position->clear();
            QTest::keyClicks(view->param_panel->motor_position, QStringLiteral("555"));
        }
        app->bus.clear_frames();
        write_all();
        QCOMPARE(errors(), QStringList());
        QList<qint64> positions;
        for (const SimFrame &f : writes())
            if (f.address == value(A::MOTOR_POSITION))
                positions << written_value(f);
        QCOMPARE(positions, written ? QList<qint64>{555} : QList<qint64>{});
    }

    void read_fills_mode_pages()
    {
        select(type1_node, 1);
        app->bus.set_reg(type1_node, A::ACCELERATION_COEFFICIENT, 12);
        app->bus.set_reg(type1_node, A::DECELERATION_COEFFICIENT, 13);
        app->bus.set_reg(type1_node, value(A::PP_PV_MODE_ACCELERATION), 0);
        app->bus.set_reg(type1_node, value(A::PP_PV_MODE_ACCELERATION) + 1, 1500);
        app->bus.set_reg(type1_node, value(A::PP_PV_MODE_RUNNING_SPEED), 0xFFFF);
        app->bus.set_reg(type1_node, value(A::PP_PV_MODE_RUNNING_SPEED) + 1, 0xFF9C);
        read_all();
        MotionModeSection *m = view->mode_section;
        QCOMPARE(m->posi_accel_coef->value(), 12);
        QCOMPARE(m->velo_accel_coef->value(), 12);
        QCOMPARE(m->posi_decel_coef->value(), 13);
        QCOMPARE(m->velo_decel_coef->value(), 13);
        QCOMPARE(m->pp_accel_edit->text(), QStringLiteral("1500"));
        QCOMPARE(m->pv_accel_edit->text(), QStringLiteral("1500"));
        QCOMPARE(m->pp_run_speed->text(), QStringLiteral("-100"));
        QCOMPARE(m->pv_target_speed->text(), QStringLiteral("-100"));
        QCOMPARE(m->posi_max_speed->text(), QStringLiteral("0")); // not filled
    }

    // --- nothing sent ---

    void read_without_device_type_sends_nothing()
    {
        view->node_id = type1_node;
        read_all();
        QCOMPARE(app->bus.frame_count(), 0);
    }

    // A whole-parameter write with one field its register cannot take sends
    // nothing at all and names the field, the value and the range.
    void write_refused_before_sending_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("typed");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty group id") << "group_id" << "" << true << "错误: 组ID: \"\" 不是十进制整数";
        QTest::newRow("group id 65536") << "group_id" << "65536" << true << "错误: 组ID 65536 超出范围 0..65535";
        QTest::newRow("position 3000000000") << "motor_position" << "3000000000" << true
                                             << "错误: 马达位置 3000000000 超出范围 -2147483648..2147483647";
        QTest::newRow("position -2147483649") << "motor_position" << "-2147483649" << false
                                              << "错误: 马达位置 -2147483649 超出范围 -2147483648..2147483647";
        QTest::newRow("peak current 70000") << "max_current" << "70000" << true << "错误: 峰值电流 70000 超出范围 0..65535";
        QTest::newRow("start speed 99999") << "start_speed" << "99999" << true << "错误: 启动速度 99999 超出范围 0..65535";
        QTest::newRow("debounce -1") << "shake_delay" << "-1" << false << "错误: 去抖延时 -1 超出范围 0..65535";
        QTest::newRow("CPR 65536") << "cpr" << "65536" << true << "错误: CPR 65536 超出范围 0..65535";
        QTest::newRow("KP 70000") << "kp" << "70000" << true << "错误: KP 70000 超出范围 0..65535";
        QTest::newRow("threshold -65") << "blockage_threshold" << "-65" << false << "错误: 堵转门限 -65 超出范围 -64..127";
        QTest::newRow("threshold 128") << "blockage_threshold" << "128" << true << "错误: 堵转门限 128 超出范围 -64..127";
    }
    void write_refused_before_sending()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(bool, typed);
        QFETCH(QString, error);
        select(type1_node, 1);
        read_all();
        enter(panel_field(field), text, typed);
        app->bus.clear_frames();
        write_all();
        QTRY_COMPARE(errors(), QStringList{error});
        QCOMPARE(app->bus.frame_count(), 0);
    }

    // Only what was read from the selected controller is written back to it.
    void write_refused_for_a_stale_panel_data()
    {
        QTest::addColumn<int>("filled_from"); // 0: never filled
        QTest::newRow("never filled") << 0;
        QTest::newRow("filled from another node") << type3_node;
    }
    void write_refused_for_a_stale_panel()
    {
        QFETCH(int, filled_from);
        if (filled_from) {
            select(filled_from, 3, QStringLiteral("XQT518NW-3"));
            read_all();
        }
        select(type1_node, 1);
        app->bus.clear_frames();
        write_all();
        QTRY_COMPARE(errors(), QStringList{"错误: 参数面板不是从站点 1 读取的，请先读所有参数再写入"});
        QCOMPARE(app->bus.frame_count(), 0);

        // Read from this node, the same panel goes out (without the position
        // counter, which the user did not edit).
        read_all();
        app->bus.clear_frames();
        write_all();
        QCOMPARE(int(writes().size()), 22);
        QCOMPARE(errors().size(), 1);
    }

    // A click on another station while the view is shown reads the panel for
    // that station, after its identity (and so its device type) has arrived.
    void station_click_rereads_the_panel()
    {
        MotorControlWindow *shown = app->window->motor_view();
        app->window->station_list->clear();
        app->window->station_list->addItem(new StationItem(Station{type1_node, QStringLiteral("XQT518NW")}, nullptr));
        app->window->station_list->addItem(new StationItem(Station{type3_node, QStringLiteral("XQT518NW-3")}, nullptr));
        app->bus.set_reg(type1_node, A::GROUP_ID, 11);
        app->bus.set_reg(type3_node, A::GROUP_ID, 33);
        app->window->into_motor_control = true;

        app->window->on_station_clicked(app->window->station_list->item(0));
        QTRY_COMPARE(shown->param_panel->filled_from(), std::optional<PanelSource>(PanelSource{type1_node, 1}));
        QTRY_VERIFY(shown->read_btn->isEnabled());
        QCOMPARE(shown->param_panel->group_id->text(), QStringLiteral("11"));

        app->bus.clear_frames();
        app->window->on_station_clicked(app->window->station_list->item(1));
        QTRY_COMPARE(shown->param_panel->filled_from(), std::optional<PanelSource>(PanelSource{type3_node, 3}));
        QTRY_VERIFY(shown->read_btn->isEnabled());
        QCOMPARE(shown->param_panel->group_id->text(), QStringLiteral("33"));
        QVERIFY(!shown->param_panel->power_save_pos->isEnabledTo(shown->param_panel->closed_loop_group));
        for (const SimFrame &f : app->bus.frames())
            QCOMPARE(f.node, type3_node);

        // The same station again reads nothing more than its identity.
        app->window->into_motor_control = false;
        drain();
        app->window->into_motor_control = true;
        app->bus.clear_frames();
        app->window->on_station_clicked(app->window->station_list->item(1));
        drain();
        QCOMPARE(reads(), 4); // name, hardware and software version, device type
        app->window->into_motor_control = false;
        app->window->station_list->clear();
    }

    // --- status lights and the monitor ---

    void status_lights_data()
    {
        QTest::addColumn<int>("error_status");
        QTest::addColumn<int>("controller_status");
        QTest::addColumn<int>("motor_bits");   // overheat .. undervoltage
        QTest::addColumn<int>("control_bits"); // stop 1, stop 2, stall, busy, stop 3
        QTest::newRow("error 63") << 63 << 0 << 0b111111 << 0;
        QTest::newRow("controller 31") << 0 << 31 << 0 << 0b11111;
        QTest::newRow("controller 16") << 0 << 16 << 0 << 0b10000;
        QTest::newRow("controller 4") << 0 << 4 << 0 << 0b00100;
        QTest::newRow("high bits") << 0xFFC0 << 0xFFE0 << 0 << 0;
    }
    void status_lights()
    {
        QFETCH(int, error_status);
        QFETCH(int, controller_status);
        QFETCH(int, motor_bits);
        QFETCH(int, control_bits);
        view->edit_status_monitor_ui(true, error_status, controller_status);
        set_lights_expected(motor_lights(), motor_bits);
        set_lights_expected(control_lights(), control_bits);
        view->edit_status_monitor_ui(false, error_status, controller_status);
        set_lights_expected(motor_lights(), 0);
        set_lights_expected(control_lights(), 0);
    }

    void monitor_polls_clears_and_stops_when_unticked()
    {
        app->bus.raise_error_flags(type1_node, 63);
        app->bus.raise_controller_flags(type1_node, 16);
        view->node_id = type1_node;
        app->window->into_motor_control = true;
        view->sync_on_status_monitor_changed();
        QTRY_VERIFY(view->status_section->undervoltage_led->is_on());
        set_lights_expected(motor_lights(), 0b111111);
        QTRY_VERIFY(view->status_section->ext_stop3->is_on());
        QVERIFY(!view->status_section->blockage->is_on());

        // Entering again, or unticking and ticking again before the loop
        // noticed, keeps the one loop that runs.
        QCOMPARE(view->status_monitor_loops(), 1);
        view->sync_on_status_monitor_changed();
        view->status_monitor->setChecked(false);
        view->status_monitor->setChecked(true);
        QVERIFY(view->status_monitor_running());
        QCOMPARE(view->status_monitor_loops(), 1);
        QTRY_VERIFY(view->status_section->undervoltage_led->is_on()); // greyed by the untick, lit by the loop

        view->status_section->clear_motor_btn->click();
        QTRY_VERIFY(!view->status_section->undervoltage_led->is_on());
        set_lights_expected(motor_lights(), 0);

        view->status_monitor->setChecked(false);
        set_lights_expected(control_lights(), 0); // grey at once
        QTRY_VERIFY(!view->status_monitor_running());
        const int polled = app->bus.frame_count();
        drain();
        QCOMPARE(app->bus.frame_count(), polled);
    }

    void leaving_the_view_stops_the_monitor()
    {
        app->bus.raise_error_flags(type1_node, 1);
        view->node_id = type1_node;
        app->window->into_motor_control = true;
        view->sync_on_status_monitor_changed();
        QTRY_VERIFY(view->status_section->overheat_led->is_on());
        const int before = app->bus.frame_count();
        app->window->into_motor_control = false;
        QTRY_VERIFY(!view->status_monitor_running());
        // Within one cycle: at most the poll that was already due (two reads).
        const int polled = app->bus.frame_count();
        QVERIFY2(polled - before <= 2, qPrintable(QString::number(polled - before)));
        drain();
        QCOMPARE(app->bus.frame_count(), polled);
        QVERIFY(view->status_section->overheat_led->is_on()); // lights keep their state

        // Entering with the box unticked greys the lights and starts nothing.
        view->status_monitor->blockSignals(true);
        view->status_monitor->setChecked(false);
        view->status_monitor->blockSignals(false);
        app->window->into_motor_control = true;
        view->sync_on_status_monitor_changed();
        QVERIFY(!view->status_section->overheat_led->is_on());
        QVERIFY(!view->status_monitor_running());
    }

    // A result polled before "状态监控" was unticked, arriving after it,
    // lights nothing.
    void unticked_monitor_ignores_a_late_result()
    {
        view->status_monitor->setChecked(false);
        emit view->edit_status_monitor_ui_signal(true, 63, 31);
        QCoreApplication::processEvents();
        set_lights_expected(all_lights(), 0);
        for (StatusLight *light : all_lights())
            QVERIFY(light->is_known());
        QVERIFY(!view->status_monitor_running());
    }

    // A failing poll ends the loop and leaves every light unknown; the switch
    // stays as the user set it, and the next entry of the view polls and
    // shows the flags once more.
    void failing_poll_keeps_the_switch_and_shows_unknown()
    {
        app->bus.raise_error_flags(type1_node, 1);
        view->node_id = 9; // nobody answers
        app->window->into_motor_control = true;
        view->sync_on_status_monitor_changed();
        QTRY_VERIFY_WITH_TIMEOUT(!view->status_monitor_running(), 15000);
        QTRY_COMPARE(errors().size(), 1);
        QVERIFY(view->status_monitor->isChecked());
        for (StatusLight *light : all_lights())
            QVERIFY(!light->is_known());

        view->node_id = type1_node;
        view->sync_on_status_monitor_changed(); // as the view's entry does
        QTRY_VERIFY(view->status_section->overheat_led->is_on());
        for (StatusLight *light : all_lights())
            QVERIFY(light->is_known());
        QCOMPARE(view->status_monitor_loops(), 2);
    }

    // --- mode pages ---

    // A start or a speed change with a value its registers cannot take sends
    // nothing, not even the status read of the start check.
    // The panel marks each field that shows another value than the
    // controller holds, and says how many; an edit is a value, not a keystroke.
    void panel_marks_what_the_controller_does_not_hold()
    {
        select(type1_node, 1);
        read_all();
        MotionParamPanel *p = view->param_panel;
        QCOMPARE(p->unwritten_fields(), QStringList());
        QVERIFY(!view->unwritten_label->isVisibleTo(view));
        const QString current = p->max_current->text();
        enter(p->max_current, QStringLiteral("1234"));
        QCOMPARE(p->unwritten_fields(), QStringList{QStringLiteral("峰值电流")});
        QVERIFY(p->max_current->property("unwritten").toBool());
        QVERIFY(view->unwritten_label->isVisibleTo(view));
        enter(p->max_current, current);
        QCOMPARE(p->unwritten_fields(), QStringList());
        QVERIFY(!p->max_current->property("unwritten").toBool());

        // A keystroke typed and taken back in the position field is no edit:
        // the counter is not written back.
        const QString position = p->motor_position->text();
        QTest::keyClick(p->motor_position, Qt::Key_5);
        QTest::keyClick(p->motor_position, Qt::Key_Backspace);
        QCOMPARE(p->motor_position->text(), position);
        QCOMPARE(p->unwritten_fields(), QStringList());

        // Values shown from a file are marked where they differ.
        MotorParam from_file;
        from_file.max_current = 2500;
        from_file.kp = p->kp->text().toInt();
        p->show_values(from_file, DeviceType(1), QStringLiteral("XQT518NW"));
        QCOMPARE(p->unwritten_fields(), QStringList{QStringLiteral("峰值电流")});

        // Written and acknowledged: the controller holds them, nothing is marked.
        app->bus.clear_frames();
        write_all();
        QCOMPARE(errors(), QStringList());
        QTRY_COMPARE(p->unwritten_fields(), QStringList());
        for (const SimFrame &f : writes())
            QVERIFY(f.address != value(A::MOTOR_POSITION));
    }

    // "掉电保存" saves what the controller holds: with edits not written it
    // asks first, and a declined question sends nothing.
    void power_down_save_asks_about_unwritten_edits()
    {
        select(type1_node, 1);
        read_all();
        enter(view->param_panel->max_current, QStringLiteral("999"));
        app->bus.clear_frames();
        view->save_btn->click();
        drain();
        QCOMPARE(app->bus.frame_count(), 0);
        QCOMPARE(app->boxes.size(), 1);
        QVERIFY(app->boxes.first().contains(QStringLiteral("峰值电流")));
        app->question_answer = QMessageBox::Yes;
        view->save_btn->click();
        drain();
        app->question_answer = QMessageBox::Ok;
        const auto w = writes();
        QCOMPARE(int(w.size()), 1);
        QCOMPARE(w[0].address, value(A::POWER_DOWN_AUTO_SAVE_ENABLE));
    }

    // A position or velocity start whose speed cannot move the motor sends
    // nothing, not even the status read, and says why.
    void start_with_speed_zero_sends_nothing_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("button");
        QTest::newRow("position") << "posi_max_speed" << "posi_start";
        QTest::newRow("velocity") << "velo_target_speed" << "velo_start";
    }
    void start_with_speed_zero_sends_nothing()
    {
        QFETCH(QString, field);
        QFETCH(QString, button);
        view->node_id = type1_node;
        enter(mode_field(field), QStringLiteral("0"));
        MotionModeSection *m = view->mode_section;
        (button == u"posi_start" ? m->posi_start_btn : m->velo_start_btn)->click();
        drain();
        QCOMPARE(app->bus.frame_count(), 0);
        QCOMPARE(warnings(), QStringList{QStringLiteral("速度为 0: 电机不会运动, 请先输入速度")});
    }

    // The motor-enable box goes back to the controller's state when its
    // write was not acknowledged, and stays when it was.
    void motor_enable_box_follows_the_acknowledgement()
    {
        select(type1_node, 1);
        read_all();
        QCheckBox *box = view->param_panel->motor_enable;
        QVERIFY(!box->isChecked());
        app->bus.set_exception(value(A::MOTOR_ENABLE), 4);
        box->click();
        QVERIFY(box->isChecked());
        drain();
        QTRY_VERIFY(!box->isChecked());
        app->bus.set_exception(value(A::MOTOR_ENABLE), 0);
        box->click();
        drain();
        QTRY_COMPARE(app->bus.reg(type1_node, A::MOTOR_ENABLE), std::optional<std::uint16_t>(1));
        QVERIFY(box->isChecked());
        QCOMPARE(view->param_panel->unwritten_fields(), QStringList());
    }

    // While the status monitor runs, the position field shows the counter
    // as it moves; a value the user typed stays, marked as not written.
    void position_field_follows_the_counter()
    {
        select(type1_node, 1);
        read_all();
        app->bus.set_reg(type1_node, value(A::MOTOR_POSITION), 0);
        app->bus.set_reg(type1_node, value(A::MOTOR_POSITION) + 1, 5000);
        app->window->into_motor_control = true;
        view->sync_on_status_monitor_changed();
        QTRY_COMPARE(view->param_panel->motor_position->text(), QStringLiteral("5000"));
        enter(view->param_panel->motor_position, QStringLiteral("77"));
        app->bus.set_reg(type1_node, value(A::MOTOR_POSITION) + 1, 6000);
        const int frames = app->bus.frame_count();
        QTRY_VERIFY(app->bus.frame_count() > frames + 2);
        QCOMPARE(view->param_panel->motor_position->text(), QStringLiteral("77"));
        QCOMPARE(view->param_panel->unwritten_fields(), QStringList{QStringLiteral("马达位置")});
    }

    void motion_refused_before_sending_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("error");
        const QString wide = QStringLiteral(" 超出范围 -2147483648..2147483647");
        QTest::newRow("position max speed") << "posi_max_speed" << "3000000000" << "posi_start"
                                            << "错误: 最大速度 3000000000" + wide;
        QTest::newRow("position target") << "posi_target_position" << "2147483648" << "posi_start"
                                         << "错误: 目标位置 2147483648" + wide;
        QTest::newRow("velocity speed") << "velo_target_speed" << "3000000000" << "velo_start"
                                        << "错误: 目标速度 3000000000" + wide;
        QTest::newRow("velocity speed update") << "velo_target_speed" << "3000000000" << "velo_speed"
                                               << "错误: 目标速度 3000000000" + wide;
        QTest::newRow("PP acceleration") << "pp_accel_edit" << "4294967295" << "pp_start"
                                         << "错误: 加速度 4294967295" + wide;
        QTest::newRow("PP target") << "pp_target_position" << "9999999999" << "pp_start"
                                   << "错误: 目标位置 9999999999" + wide;
        QTest::newRow("PV deceleration") << "pv_decel_edit" << "2147483648" << "pv_start"
                                         << "错误: 减速度 2147483648" + wide;
        QTest::newRow("PV speed update") << "pv_target_speed" << "3000000000" << "pv_speed"
                                         << "错误: 运行速度 3000000000" + wide;
    }
    void motion_refused_before_sending()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, button);
        QFETCH(QString, error);
        view->node_id = type1_node;
        MotionModeSection *m = view->mode_section;
        m->pv_accel_edit->setText(QStringLiteral("700"));
        m->pv_decel_edit->setText(QStringLiteral("700"));
        m->posi_max_speed->setText(QStringLiteral("1000"));
        m->velo_target_speed->setText(QStringLiteral("1000"));
        enter(mode_field(field), text);
        const QMap<QString, QPushButton *> buttons{
            {"posi_start", m->posi_start_btn}, {"velo_start", m->velo_start_btn},
            {"pp_start", m->pp_start_btn},     {"pv_start", m->pv_start_btn},
            {"velo_speed", m->velo_set_target_speed}, {"pv_speed", m->pv_set_target_speed},
        };
        buttons.value(button)->click();
        drain();
        QTRY_COMPARE(errors(), QStringList{error});
        QCOMPARE(app->bus.frame_count(), 0);
        QVERIFY(warnings().isEmpty());
    }

    void start_check_data()
    {
        QTest::addColumn<int>("page"); // 0 position, 1 velocity
        QTest::addColumn<bool>("moving"); // busy (bit 3) while a run is in progress
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("speed");
        QTest::addColumn<QString>("refusal"); // empty: the start goes ahead
        QTest::newRow("status 9") << 0 << true << 1 << "100" << "电机正在运动";
        QTest::newRow("stop 1") << 0 << false << 1 << "100" << "外部停止1有效";
        QTest::newRow("stop 2") << 0 << false << 2 << "100" << "外部停止2有效";
        QTest::newRow("status 20") << 0 << false << 20 << "100" << "堵转";
        QTest::newRow("stop 3") << 1 << false << 16 << "100" << "外部停止3有效";
        QTest::newRow("bits 5 to 15 alone") << 0 << false << 0xFFE0 << "100" << "";
        QTest::newRow("speed 200000") << 0 << false << 0 << "200000" << "";
        QTest::newRow("speed 200001") << 0 << false << 0 << "200001" << "速度限制200000";
        QTest::newRow("velocity -5000") << 1 << false << 0 << "-5000" << "";
    }
    void start_check()
    {
        QFETCH(int, page);
        QFETCH(bool, moving);
        QFETCH(int, flags);
        QFETCH(QString, speed);
        QFETCH(QString, refusal);
        view->node_id = type1_node;
        if (moving) {
            call_on_thread_of(app->loop, [&] {
                NormalModeParam run;
                run.accel_coef = run.decel_coef = 1;
                run.max_speed = 1000;
                app->window->request_service->driver()->save_velocity_param_and_start_stepping(type1_node, run);
            });
            QVERIFY(app->bus.busy(type1_node));
        }
        app->bus.set_reg(type1_node, A::CONTROLLER_STATUS, flags);
        app->bus.clear_frames();
        MotionModeSection *m = view->mode_section;
        if (page == 0) {
            m->posi_max_speed->setText(speed);
            m->posi_target_position->setText(QStringLiteral("0"));
            m->posi_start_btn->click();
        } else {
            m->velo_target_speed->setText(speed);
            m->velo_start_btn->click();
        }
        drain();
        QCOMPARE(warnings(), refusal.isEmpty() ? QStringList() : QStringList{refusal});
        QCOMPARE(reads(), 2); // the status, error then controller
        const auto w = writes();
        if (!refusal.isEmpty()) {
            QCOMPARE(int(w.size()), 0);
            return;
        }
        QCOMPARE(int(w.size()), page == 0 ? 6 : 5);
        QCOMPARE(w.front().address, value(A::WORK_MODE));
        QCOMPARE(written_value(w.front()), qint64(page));
        const auto max_speed = std::find_if(w.begin(), w.end(), [](const SimFrame &f) {
            return f.address == value(A::MAX_SPEED);
        });
        QVERIFY(max_speed != w.end());
        QCOMPARE(written_value(*max_speed), speed.toLongLong());
        if (page == 1) { // the run starts with a single write of 0 to the step command
            QCOMPARE(w.back().function, 6);
            QCOMPARE(w.back().address, 24581);
            QCOMPARE(written_value(w.back()), qint64(0));
        }
    }

    void pp_control_word_data()
    {
        QTest::addColumn<bool>("immediate");
        QTest::addColumn<bool>("absolute");
        QTest::addColumn<bool>("no_brake");
        QTest::addColumn<int>("word");
        QTest::newRow("none") << false << false << false << 16;
        QTest::newRow("immediate") << true << false << false << 48;
        QTest::newRow("absolute") << false << true << false << 80;
        QTest::newRow("no brake") << false << false << true << 528;
        QTest::newRow("all three") << true << true << true << 624;
    }
    void pp_control_word()
    {
        QFETCH(bool, immediate);
        QFETCH(bool, absolute);
        QFETCH(bool, no_brake);
        QFETCH(int, word);
        view->node_id = type1_node;
        MotionModeSection *m = view->mode_section;
        app->bus.set_reg(type1_node, A::CONTROLLER_STATUS, 8); // PP starts without the check
        m->control_word_im->setChecked(immediate);
        m->control_word_absolute->setChecked(absolute);
        m->control_word_no_brake->setChecked(no_brake);
        m->pp_start_btn->click();
        drain();
        QCOMPARE(reads(), 0);
        const auto w = writes();
        QCOMPARE(int(w.size()), 6);
        QCOMPARE(written_value(w.front()), qint64(4));
        QCOMPARE(w.back().address, value(A::PP_PV_MODE_CONTROL_WORD));
        QCOMPARE(written_value(w.back()), qint64(word));
    }

    void pv_start_data()
    {
        QTest::addColumn<QString>("accel");
        QTest::addColumn<int>("frames");
        QTest::newRow("empty acceleration sends nothing") << "" << 0;
        QTest::newRow("acceleration beyond 32 bits sends nothing") << "3000000000" << 0;
        QTest::newRow("goes ahead") << "700" << 5;
    }
    void pv_start()
    {
        QFETCH(QString, accel);
        QFETCH(int, frames);
        view->node_id = type1_node;
        MotionModeSection *m = view->mode_section;
        m->pv_accel_edit->setText(accel);
        m->pv_decel_edit->setText(QStringLiteral("700"));
        m->pv_start_btn->click();
        drain();
        const auto w = writes();
        QCOMPARE(int(w.size()), frames);
        QCOMPARE(app->bus.frame_count(), frames);
        if (frames > 0) {
            QCOMPARE(w.front().address, value(A::WORK_MODE));
            QCOMPARE(written_value(w.front()), qint64(5));
        }
        if (frames == 5) {
            QCOMPARE(w.back().address, value(A::PP_PV_MODE_CONTROL_WORD));
            QCOMPARE(written_value(w.back()), qint64(0));
        }
    }

    void speed_updates_and_stop_unchecked()
    {
        view->node_id = type1_node;
        app->bus.set_reg(type1_node, A::CONTROLLER_STATUS, 8);
        MotionModeSection *m = view->mode_section;
        m->velo_target_speed->setText(QStringLiteral("300000"));
        m->velo_set_target_speed->click();
        m->pv_target_speed->setText(QStringLiteral("-300000"));
        m->pv_set_target_speed->click();
        drain(); // a stop goes ahead of queued tasks
        m->pp_stop_btn->click();
        drain();
        QCOMPARE(reads(), 0);
        const auto w = writes();
        QCOMPARE(int(w.size()), 3);
        QCOMPARE(w[0].address, value(A::MAX_SPEED));
        QCOMPARE(written_value(w[0]), qint64(300000));
        QCOMPARE(w[1].address, value(A::PP_PV_MODE_RUNNING_SPEED));
        QCOMPARE(written_value(w[1]), qint64(-300000));
        QVERIFY(warnings().isEmpty());
    }

    void position_read_and_solenoid()
    {
        view->node_id = type1_node;
        app->bus.set_reg(type1_node, value(A::MOTOR_POSITION), 0xFFFF);
        app->bus.set_reg(type1_node, value(A::MOTOR_POSITION) + 1, 0xFF38);
        view->param_panel->read_position->click();
        QTRY_COMPARE(view->param_panel->motor_position->text(), QStringLiteral("-200"));
        view->param_panel->solenoid->setText(QStringLiteral("3"));
        view->param_panel->set_solenoid->click();
        drain();
        const auto w = writes();
        QCOMPARE(int(w.size()), 1);
        QCOMPARE(w[0].address, value(A::BRAKE_CONTROL));
        QCOMPARE(written_value(w[0]), qint64(3));
    }

    // --- layout ---

    void splitter_ratio_and_mode_buttons()
    {
        view->resize(1000, 700);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view));
        view->set_initial_ratio();
        const int width = view->control_splitter->width();
        const QList<int> sizes = view->control_splitter->sizes();
        // The splitter hands the 1 px handle's share back from one side.
        QVERIFY2(qAbs(sizes.value(0) - int(width * 0.6)) <= 1, qPrintable(QString::number(sizes.value(0))));
        QVERIFY(qAbs(sizes.value(0) + sizes.value(1) - width) <= 1);

        MotionModeSection *m = view->mode_section;
        QVERIFY(m->position_mode_btn->isChecked());
        m->pp_mode_btn->click();
        m->pp_mode_btn->click(); // the checked one again stays checked
        QVERIFY(m->pp_mode_btn->isChecked());
        QVERIFY(!m->position_mode_btn->isChecked());
        QCOMPARE(m->stacked_widget->currentIndex(), 2);
        QCOMPARE(app->bus.frame_count(), 0);
    }
};

QTEST_MAIN(TestMotorControl)
#include "test_motor_control.moc"
