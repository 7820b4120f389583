// Parameter files in the motor control view and the batch apply, against the
// simulated bus on a pseudo-terminal: save from a node, load into the panel,
// compare, and apply to several stations with the check before the first
// write, the read-back and the result table.
#include "model/param_file.h"
#include "services/operations/param_operations.h"
#include "services/operations/param_apply_job.h"
#include "support/app_fixture.h"
#include "support/zorvctl_process.h"
#include "device/register_names.h"
#include "views/shared/file_dialog.h"
#include "views/shared/message_box.h"
#include "views/motor/motion_mode_section.h"
#include "views/motor/motion_param_panel.h"
#include "views/motor/motor_control_window.h"
#include "views/params/param_apply_dialog.h"
#include "views/params/param_compare_dialog.h"
#include "views/params/param_file_actions.h"
#include "views/main_window/station_item.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QtTest>

#include <memory>
#include <set>

using A = Xqt518Nw_Address;

namespace {
constexpr int type1_node = 1;
constexpr int type0_node = 2;
constexpr int type3_node = 3;
constexpr int silent_node = 9; // no controller answers to it

bool is_write(const SimFrame &f) { return f.function == 6 || f.function == 16; }

// The registers of the closed-loop fields (and the position-keeping switch).
const std::set<int> &closed_loop_registers()
{
    static const std::set<int> registers{
        value(A::CLOSED_LOOP_STALL_LENGTH),  value(A::ENCODER_CPR),
        value(A::POWER_DOWN_AUTO_SAVE_POSITION_ENABLE), value(A::CLOSED_LOOP_TORQUE_LOOP_ENABLE),
        value(A::CLOSED_LOOP_PRE_FILTER_PARAMETER), value(A::CLOSED_LOOP_POST_FILTER_PARAMETER),
        value(A::CLOSED_LOOP_PARAMETER_KP), value(A::CLOSED_LOOP_PARAMETER_KI),
        value(A::CLOSED_LOOP_PARAMETER_KD), value(A::OPEN_LOOP_ENABLE)};
    return registers;
}
} // namespace

class TestParamApply : public QObject {
    Q_OBJECT

    // A fresh program and bus for each test; the parameter files go into
    // the fixture's temporary folder.
    std::unique_ptr<AppFixture> app;
    MotorControlWindow *view = nullptr;
    QMessageBox::StandardButton answer = QMessageBox::Ok; // how the message boxes are answered
    // The question before an apply: kept apart from the other boxes, and
    // answered with apply_answer.
    QStringList confirmations;
    QMessageBox::StandardButton apply_answer = QMessageBox::Yes;
    QString chosen_path; // what the file dialogs answer

    void drain() { QVERIFY(app->drain()); }

    std::vector<SimFrame> writes(int node = -1) const
    {
        std::vector<SimFrame> out;
        for (const SimFrame &f : app->bus.frames())
            if (is_write(f) && (node < 0 || f.node == node))
                out.push_back(f);
        return out;
    }

    void select(int node, DeviceType type)
    {
        view->node_id = node;
        view->device_name = QStringLiteral("XQT518NW");
        view->set_device_type(type);
        QCoreApplication::processEvents();
    }

    QString path(const QString &name) const { return app->dir.filePath(name); }

    // Saves node's parameters through the view's action into `file`.
    QString save_from(int node, DeviceType type, const QString &file)
    {
        select(node, type);
        chosen_path = path(file);
        QSignalSpy saved(view->file_actions, &ParamFileActions::saved);
        view->file_actions->save_action->trigger();
        if (!saved.wait(15000))
            return {};
        return saved.first().first().toString();
    }

    // What the panel and the mode pages show, to see that nothing changed.
    QStringList panel_state() const
    {
        const MotionParamPanel *p = view->param_panel;
        QStringList s{p->group_id->text(), p->motor_position->text(), p->max_current->text(),
                      p->start_speed->text(), p->end_speed->text(), p->shake_delay->text(),
                      p->subdivision->currentText(), p->blockage_threshold->text(), p->kp->text(),
                      QString::number(p->stall_length->value()), QString::number(p->motor_enable->isChecked()),
                      view->mode_section->pp_accel_edit->text()};
        return s;
    }

    ParamApplyDialog *new_apply_dialog(const Stations &stations)
    {
        auto *dialog = new ParamApplyDialog(app->window->request_service, app->window, stations,
                                            [this] { return view->file_actions->panel_set(); }, view);
        return dialog;
    }

    // Starts the dialog's run and waits for its end; false when it was
    // refused (a file is read on a pool thread first, then the run starts
    // or is refused).
    bool run(ParamApplyDialog *dialog)
    {
        QSignalSpy finished(dialog, &ParamApplyDialog::apply_finished);
        QSignalSpy refused(dialog, &ParamApplyDialog::apply_refused);
        dialog->apply_btn->click();
        if (!QTest::qWaitFor([&] { return dialog->running() || !finished.isEmpty() || !refused.isEmpty(); }, 15000)
            || !refused.isEmpty())
            return false;
        return !finished.isEmpty() || finished.wait(30000);
    }

    QString cell(ParamApplyDialog *d, int row, int column) const
    {
        const QTableWidgetItem *item = d->result_table->item(row, column);
        return item ? item->text() : QString();
    }

    void write_file(const QString &name, const QByteArray &bytes)
    {
        QFile f(path(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

private slots:
    void initTestCase()
    {
        FileDialog::set_answerer([this](FileDialog::Kind, const QString &, const QString &) { return chosen_path; });
    }

    void cleanupTestCase()
    {
        app.reset();
        FileDialog::set_answerer({});
    }

    void init()
    {
        // The previous fixture goes before the next one is made: each installs
        // and removes the message box answerer.
        app.reset();
        app = std::make_unique<AppFixture>(
            Nodes{{type1_node, 1, "XQT518NW"}, {type0_node, 0, "XQT518NW-0"}, {type3_node, 3, "XQT518NW-3"}});
        QVERIFY(app->dir.isValid());
        QCOMPARE(app->connect_port(), QString());
        for (int node : {type1_node, type0_node, type3_node})
            app->bus.set_reg(node, A::MOTOR_ENABLE, 0);
        // The boxes are recorded in the fixture as its own answerer does, but
        // answered with what the test chose: the power-down question is
        // declined as well as confirmed.
        answer = QMessageBox::Ok;
        apply_answer = QMessageBox::Yes;
        confirmations.clear();
        MessageBox::set_answerer([this](QMessageBox::Icon icon, const QString &title, const QString &text) {
            if (icon == QMessageBox::Question && title == QStringLiteral("应用到站点")) {
                confirmations << text;
                return apply_answer;
            }
            app->boxes << title + u'|' + text;
            app->box_icons << icon;
            return answer;
        });
        view = new MotorControlWindow(app->window->request_service, app->window);
        app->clear_boxes();
        app->bus.clear_frames();
    }

    void cleanup()
    {
        drain();
        delete view;
        view = nullptr;
        app.reset();
    }

    // --- save, load, compare ---

    void round_trip()
    {
        app->bus.set_reg(type1_node, A::MAX_PHASE_CURRENT, 1500);
        app->bus.set_reg(type1_node, A::CLOSED_LOOP_PARAMETER_KP, 321);
        const QString saved = save_from(type1_node, 1, QStringLiteral("axis"));
        // The suffix is added to a name typed without it.
        QCOMPARE(saved, path(QStringLiteral("axis.xqtparams")));
        QVERIFY(writes().empty()); // a save only reads

        const ParamFile file = ParamFile::load(saved);
        QCOMPARE(file.source_node, std::optional<int>(type1_node));
        QCOMPARE(file.name, QStringLiteral("XQT518NW"));
        QCOMPARE(file.hardware_version, QStringLiteral("V1.2"));
        QCOMPARE(file.device_type, DeviceType(1));
        QCOMPARE(file.motor.max_current, ParamInt(1500));
        QCOMPARE(file.motor.kp, ParamInt(321));

        // The node changes; the file is applied and the node reads back as saved.
        app->bus.set_reg(type1_node, A::MAX_PHASE_CURRENT, 800);
        app->bus.set_reg(type1_node, A::CLOSED_LOOP_PARAMETER_KP, 5);
        app->bus.set_reg(type1_node, A::START_SPEED, 77);
        std::unique_ptr<ParamApplyDialog> dialog(new_apply_dialog({Station{1, QStringLiteral("XQT518NW")}}));
        dialog->check_nodes({type1_node});
        dialog->file_path->setText(saved);
        QVERIFY(run(dialog.get()));
        QCOMPARE(dialog->result_table->rowCount(), 1);
        // Every planned write acknowledged.
        QCOMPARE(dialog->results().size(), size_t(1));
        const ParamApplyResult &r = dialog->results()[0];
        QVERIFY(r.written());
        QCOMPARE(cell(dialog.get(), 0, ParamApplyDialog::WrittenColumn),
                 QStringLiteral("%1 / %1").arg(r.planned));
        QCOMPARE(cell(dialog.get(), 0, ParamApplyDialog::VerifiedColumn), QStringLiteral("是"));
        QCOMPARE(dialog->progress->value(), dialog->progress->maximum());

        ParamFile back;
        QVERIFY(app->run_on_worker([&] { back = ParamOperations(*app->window->request_service).read_node(type1_node); }));
        QVERIFY(file.motor_differences(back.motor, 1).empty());
        QCOMPARE(back.motor.max_current, ParamInt(1500));
        QCOMPARE(back.motor.kp, ParamInt(321));
    }

    void load_fills_panel_and_sends_nothing()
    {
        select(type1_node, 1);
        view->param_panel->group_id->setText(QStringLiteral("4"));
        view->param_panel->max_current->setText(QStringLiteral("100"));
        write_file(QStringLiteral("part.xqtparams"), R"({"format": "xqtparams", "format_version": 1,
            "motor": {"max_current": 2000, "motor_enable": 1, "kp": 12, "blockage_threshold": 120},
            "pp_pv_mode": {"accel": 4444}, "extra": {"comment": "kept"}})");
        chosen_path = path(QStringLiteral("part.xqtparams"));
        QSignalSpy loaded(view->file_actions, &ParamFileActions::load_finished);
        view->file_actions->load_action->trigger();
        QVERIFY(loaded.wait(15000));
        QCOMPARE(loaded.first().first().toBool(), true);
        drain();
        QCOMPARE(view->param_panel->max_current->text(), QStringLiteral("2000"));
        QCOMPARE(view->param_panel->kp->text(), QStringLiteral("12"));
        QCOMPARE(view->param_panel->blockage_threshold->text(), QStringLiteral("-8")); // shown as 7-bit
        QVERIFY(view->param_panel->motor_enable->isChecked());
        QCOMPARE(view->mode_section->pp_accel_edit->text(), QStringLiteral("4444"));
        QCOMPARE(view->param_panel->group_id->text(), QStringLiteral("4")); // not in the file
        QVERIFY(app->boxes.isEmpty());
        QVERIFY(app->bus.frames().empty()); // not even the enable write of the ticked box
    }

    // Over a panel read from the controller, the file's values that the
    // controller does not hold are marked and said to be not written.
    void load_over_a_read_panel_says_what_is_not_written()
    {
        select(type1_node, 1);
        view->read_btn->click();
        QTRY_VERIFY(view->param_panel->filled_from().has_value());
        drain();
        write_file(QStringLiteral("two.xqtparams"), R"({"format": "xqtparams", "format_version": 1,
            "motor": {"max_current": 2100, "kp": 12}})");
        app->clear_lines();
        QSignalSpy loaded(view->file_actions, &ParamFileActions::load_finished);
        QVERIFY(view->file_actions->load_into_panel(path(QStringLiteral("two.xqtparams"))));
        QVERIFY(loaded.wait(15000));
        QCOMPARE(view->param_panel->unwritten_fields(), (QStringList{QStringLiteral("峰值电流"), QStringLiteral("KP")}));
        QVERIFY(app->wait_for_line(QStringLiteral("已把 two.xqtparams 加载到参数面板: 2 个参数与控制器不同, 尚未写入")));
    }

    void unreadable_file_changes_nothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not JSON") << QByteArray(R"({"format": "xqtparams", "motor": {)") << "JSON";
        QTest::newRow("newer format") << QByteArray(R"({"format": "xqtparams", "format_version": 2,
            "motor": {"max_current": 9}})") << "2";
        QTest::newRow("another format") << QByteArray(R"({"format": "cmds", "format_version": 1})") << "format";
        QTest::newRow("not a number") << QByteArray(R"({"format": "xqtparams", "format_version": 1,
            "motor": {"max_current": "lots"}})") << "motor.max_current";
        QTest::newRow("out of range") << QByteArray(R"({"format": "xqtparams", "format_version": 1,
            "motor": {"max_current": 70000}})") << "0..65535";
    }
    void unreadable_file_changes_nothing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        select(type1_node, 1);
        view->param_panel->max_current->setText(QStringLiteral("100"));
        write_file(QStringLiteral("bad.xqtparams"), bytes);
        const QStringList before = panel_state();

        // Loaded into the panel: a message box with the reason, the panel as it was.
        QSignalSpy loaded(view->file_actions, &ParamFileActions::load_finished);
        QVERIFY(view->file_actions->load_into_panel(path(QStringLiteral("bad.xqtparams"))));
        QVERIFY(loaded.wait(15000));
        QCOMPARE(loaded.first().first().toBool(), false);
        QCOMPARE(app->boxes.size(), 1);
        QVERIFY2(app->boxes[0].contains(reason), qPrintable(app->boxes[0]));
        QVERIFY(app->boxes[0].contains(QStringLiteral("参数面板没有改变")));
        QCOMPARE(panel_state(), before);

        // Applied to a station: the same refusal, and nothing goes out on the bus.
        app->clear_boxes();
        std::unique_ptr<ParamApplyDialog> dialog(new_apply_dialog({Station{1, QStringLiteral("XQT518NW")}}));
        dialog->check_nodes({type1_node});
        dialog->file_path->setText(path(QStringLiteral("bad.xqtparams")));
        QVERIFY(!run(dialog.get()));
        QVERIFY(!dialog->running());
        QCOMPARE(app->boxes.size(), 1);
        QVERIFY2(app->boxes[0].contains(reason), qPrintable(app->boxes[0]));
        drain();
        QVERIFY(app->bus.frames().empty());
    }

    void compare_marks_differences()
    {
        app->bus.set_reg(type1_node, A::START_SPEED, 10);
        const QString saved = save_from(type1_node, 1, QStringLiteral("compare.xqtparams"));
        QVERIFY(!saved.isEmpty());
        app->bus.set_reg(type1_node, A::START_SPEED, 1234);
        app->bus.clear_frames();
        const QStringList before = panel_state();
        chosen_path = saved;
        QSignalSpy shown(view->file_actions, &ParamFileActions::compare_shown);
        view->file_actions->compare_action->trigger();
        QVERIFY(shown.wait(15000));
        ParamCompareDialog *dialog = view->file_actions->compare_dialog();
        QVERIFY(dialog);
        QStringList marked;
        for (int row = 0; row < dialog->table->rowCount(); ++row)
            if (dialog->table->item(row, 0)->data(ParamCompareDialog::differs_role).toBool())
                marked << dialog->table->item(row, 0)->text() + u'|' + dialog->table->item(row, 1)->text() + u'|'
                              + dialog->table->item(row, 2)->text();
        QCOMPARE(marked, QStringList{QStringLiteral("≠ motor.start_speed|10|1234")});
        QVERIFY(writes().empty());
        QCOMPARE(panel_state(), before);
        dialog->close();
    }

    // --- apply ---

    // A file from a type-1 node applied to a node without some of its fields:
    // those fields are skipped and reported, their registers never written.
    void missing_fields_skipped_data()
    {
        QTest::addColumn<int>("node");
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("skipped");
        QTest::newRow("type 0") << type0_node << 0
                                << QStringList{"blockage_len", "cpr", "power_save_pos", "torque_loop", "pre_filter",
                                               "post_filter", "kp", "ki", "kd", "enable_open_loop"};
        QTest::newRow("type 3") << type3_node << 3 << QStringList{"power_save_pos"};
    }
    void missing_fields_skipped()
    {
        QFETCH(int, node);
        QFETCH(int, type);
        QFETCH(QStringList, skipped);
        app->bus.set_reg(type1_node, A::CLOSED_LOOP_PARAMETER_KP, 99);
        app->bus.set_reg(type1_node, A::MAX_PHASE_CURRENT, 1234);
        const QString saved = save_from(type1_node, 1, QStringLiteral("closed.xqtparams"));
        QVERIFY(!saved.isEmpty());
        QVERIFY(ParamFile::load(saved).motor.enable_open_loop); // the file holds every closed-loop field
        app->bus.clear_frames();

        std::unique_ptr<ParamApplyDialog> dialog(new_apply_dialog({Station{node, QStringLiteral("n")}}));
        dialog->check_nodes({node});
        dialog->file_path->setText(saved);
        QVERIFY(run(dialog.get()));
        QCOMPARE(dialog->results().size(), size_t(1));
        const ParamApplyResult &r = dialog->results()[0];
        QCOMPARE(r.device_type, DeviceType(type));
        QCOMPARE(r.skipped, skipped);
        QVERIFY(r.written());
        QVERIFY2(r.verified, qPrintable(r.differences.join(u';')));
        QVERIFY(cell(dialog.get(), 0, ParamApplyDialog::DifferencesColumn).contains(skipped.first()));
        QCOMPARE(app->bus.reg(node, A::MAX_PHASE_CURRENT), std::optional<std::uint16_t>(1234));

        std::set<int> written;
        for (const SimFrame &f : writes(node))
            for (int i = 0; i < std::max(f.count, 1); ++i)
                written.insert(f.address + i);
        QVERIFY(written.count(value(A::MAX_PHASE_CURRENT)));
        const std::set<int> absent = type == 0 ? closed_loop_registers()
                                               : std::set<int>{value(A::POWER_DOWN_AUTO_SAVE_POSITION_ENABLE)};
        for (int reg : absent)
            QVERIFY2(!written.count(reg), qPrintable(QString::number(reg, 16)));
    }

    void three_nodes_one_silent()
    {
        const QString saved = save_from(type1_node, 1, QStringLiteral("three.xqtparams"));
        QVERIFY(!saved.isEmpty());
        app->bus.clear_frames();
        std::unique_ptr<ParamApplyDialog> dialog(new_apply_dialog(
            {Station{1, QStringLiteral("XQT518NW")}, Station{9, QStringLiteral("gone")},
             Station{3, QStringLiteral("XQT518NW-3")}}));
        QCOMPARE(dialog->stations->count(), 3);
        dialog->check_nodes({type1_node, silent_node, type3_node});
        dialog->file_path->setText(saved);
        QVERIFY(!dialog->power_down_btn->isEnabled());
        QVERIFY(run(dialog.get()));

        QCOMPARE(dialog->result_table->rowCount(), 3);
        // Written: every planned write acknowledged on the two that answer;
        // nothing planned, so nothing written, on the silent one.
        QCOMPARE(dialog->results().size(), size_t(3));
        const ParamApplyResult &first = dialog->results()[0];
        const ParamApplyResult &silent = dialog->results()[1];
        const ParamApplyResult &third = dialog->results()[2];
        QVERIFY(first.written());
        QVERIFY(!silent.written());
        QCOMPARE(silent.planned, 0);
        QVERIFY(third.written());
        const QStringList expected{QStringLiteral("XQT518NW#1|%1 / %1|是").arg(first.planned), "gone#9|0 / 0|否",
                                   QStringLiteral("XQT518NW-3#3|%1 / %1|是").arg(third.planned)};
        for (int row = 0; row < 3; ++row)
            QCOMPARE(QStringList({cell(dialog.get(), row, 0), cell(dialog.get(), row, 1), cell(dialog.get(), row, 2)})
                         .join(u'|'),
                     expected[row]);
        QVERIFY(!cell(dialog.get(), 1, ParamApplyDialog::DifferencesColumn).isEmpty()); // why it failed
        QVERIFY(writes(silent_node).empty());

        // The table as CSV.
        chosen_path = path(QStringLiteral("result.csv"));
        dialog->csv_btn->click();
        QFile csv(chosen_path);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(csv.readAll()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[0], QStringLiteral("node,device_type,written,of,verified,skipped,differences,error"));
        QVERIFY2(lines[1].startsWith(QStringLiteral("1,1,%1,%1,yes,").arg(first.planned)), qPrintable(lines[1]));
        QVERIFY2(lines[2].startsWith(QStringLiteral("9,,0,0,no,")), qPrintable(lines[2]));
        QVERIFY2(lines[3].startsWith(QStringLiteral("3,3,%1,%1,yes,").arg(third.planned)), qPrintable(lines[3]));

        // Saving at power-down is asked first; declined, nothing is sent.
        app->bus.clear_frames();
        QVERIFY(dialog->power_down_btn->isEnabled());
        answer = QMessageBox::No;
        app->clear_boxes();
        dialog->power_down_btn->click();
        QCOMPARE(app->boxes.size(), 1);
        drain();
        QVERIFY(writes().empty());
        // Confirmed: the written nodes save, the silent one is not addressed.
        answer = QMessageBox::Yes;
        QSignalSpy saved_spy(dialog.get(), &ParamApplyDialog::power_down_finished);
        dialog->power_down_btn->click();
        QVERIFY(saved_spy.wait(10000));
        QList<int> saving;
        for (const SimFrame &f : writes())
            if (f.address == value(A::POWER_DOWN_AUTO_SAVE_ENABLE))
                saving << f.node;
        QCOMPARE(saving, (QList<int>{type1_node, type3_node}));
    }

    // "仅检查": the same set read from three nodes and compared, nothing
    // asked and nothing written; one node differs in one field, one does
    // not answer.
    void check_only_reads_and_writes_nothing()
    {
        app->bus.set_reg(type1_node, A::MAX_PHASE_CURRENT, 1500);
        const QString saved = save_from(type1_node, 1, QStringLiteral("approved.xqtparams"));
        QVERIFY(!saved.isEmpty());
        app->bus.set_reg(type3_node, A::MAX_PHASE_CURRENT, 900);
        app->bus.clear_frames();
        std::unique_ptr<ParamApplyDialog> dialog(new_apply_dialog(
            {Station{1, QStringLiteral("XQT518NW")}, Station{3, QStringLiteral("XQT518NW-3")},
             Station{9, QStringLiteral("gone")}}));
        dialog->check_nodes({type1_node, type3_node, silent_node});
        dialog->file_path->setText(saved);
        QSignalSpy finished(dialog.get(), &ParamApplyDialog::apply_finished);
        dialog->check_btn->click();
        QVERIFY(finished.wait(30000));

        QVERIFY(confirmations.isEmpty());
        QVERIFY(writes().empty());
        QCOMPARE(dialog->result_table->rowCount(), 3);
        const QStringList expected{"XQT518NW#1|仅检查|相同", "XQT518NW-3#3|仅检查|不同", "gone#9|仅检查|未检查"};
        for (int row = 0; row < 3; ++row)
            QCOMPARE(QStringList({cell(dialog.get(), row, 0), cell(dialog.get(), row, 1), cell(dialog.get(), row, 2)})
                         .join(u'|'),
                     expected[row]);
        // The type-3 node lacks power_save_pos: skipped, as an apply skips it.
        QVERIFY2(cell(dialog.get(), 1, ParamApplyDialog::DifferencesColumn)
                     .startsWith(QStringLiteral("max_current: 文件 1500 ≠ 控制器 900; 站点没有，未检查: power_save_pos")),
                 qPrintable(cell(dialog.get(), 1, ParamApplyDialog::DifferencesColumn)));
        QVERIFY(!cell(dialog.get(), 2, ParamApplyDialog::DifferencesColumn).isEmpty());
        QVERIFY(!dialog->power_down_btn->isEnabled());
        QCOMPARE(dialog->state->text(), QStringLiteral("检查完成 (没有写入): 1 个站点与来源相同, 2 个不同或无应答"));
    }

    // The selected station beside another: both read whole, the fields that
    // differ marked, the position counter shown and never marked.
    void compare_with_another_station()
    {
        app->bus.set_reg(type3_node, A::START_SPEED, 321);
        app->bus.set_reg(type1_node, A::MOTOR_POSITION, 0);
        app->bus.set_reg(type1_node, value(A::MOTOR_POSITION) + 1, 55);
        select(type1_node, 1);
        app->window->station_list->addItem(new StationItem(Station{type3_node, QStringLiteral("XQT518NW-3")}, nullptr));
        emit view->file_actions->compare_station_menu->aboutToShow();
        QAction *other = nullptr;
        for (QAction *a : view->file_actions->compare_station_menu->actions())
            if (a->text() == QStringLiteral("XQT518NW-3#3"))
                other = a;
        QVERIFY(other);
        QSignalSpy shown(view->file_actions, &ParamFileActions::compare_shown);
        other->trigger();
        QVERIFY(shown.wait(15000));
        ParamCompareDialog *dialog = view->file_actions->compare_dialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("与其他站点比较"));
        QStringList marked;
        bool position_shown = false;
        for (int row = 0; row < dialog->table->rowCount(); ++row) {
            const QString field = dialog->table->item(row, 0)->text();
            position_shown = position_shown || field == QStringLiteral("motor.motor_position");
            if (dialog->table->item(row, 0)->data(ParamCompareDialog::differs_role).toBool())
                marked << field + u'|' + dialog->table->item(row, 1)->text() + u'|' + dialog->table->item(row, 2)->text();
        }
        QVERIFY(position_shown);
        // Node 3 (type 3) has no power_save_pos: one value against none.
        QCOMPARE(marked, (QStringList{QStringLiteral("≠ motor.start_speed|100|321"),
                                      QStringLiteral("≠ motor.power_save_pos|0|—")}));
        QVERIFY(writes().empty());
        dialog->close();
    }

    // The window's apply and zorvctl's params set are one operation: the same
    // set to the same stations gives each node the same outcome in both (the
    // writes confirmed of those planned, the fields it lacks, the read-back,
    // and where and why it failed).
    void apply_is_one_operation_in_both_front_ends_data()
    {
        QTest::addColumn<QString>("fault"); // on the bus for both runs
        QTest::newRow("three types and a silent node") << QString();
        QTest::newRow("a register refused") << QStringLiteral("exception=%1").arg(value(A::CLOSED_LOOP_PARAMETER_KP));
    }
    void apply_is_one_operation_in_both_front_ends()
    {
        QFETCH(QString, fault);
        if (!fault.isEmpty())
            QCOMPARE(app->bus.apply_fault(fault), QString());
        ParamFile set;
        set.motor.max_current = 1200;
        set.motor.subdivision = 16;
        set.motor.kp = 77;
        set.save(path(QStringLiteral("both.xqtparams")));
        const QList<int> nodes{type1_node, type0_node, silent_node, type3_node};

        std::unique_ptr<ParamApplyDialog> dialog(new_apply_dialog(
            {Station{1, QStringLiteral("XQT518NW")}, Station{2, QStringLiteral("XQT518NW-0")},
             Station{9, QStringLiteral("gone")}, Station{3, QStringLiteral("XQT518NW-3")}}));
        dialog->check_nodes(nodes);
        dialog->file_path->setText(path(QStringLiteral("both.xqtparams")));
        QVERIFY(run(dialog.get()));
        QCOMPARE(dialog->results().size(), size_t(nodes.size()));

        // zorvctl on the same bus, once the window has let go of the line.
        QVERIFY(app->run_on_worker([this] { app->window->request_service->disconnect_serial(); }));
        QStringList ids;
        for (const int node : nodes)
            ids << QString::number(node);
        const zorvctl_process::Run cli = zorvctl_process::run(
            app->bus.port_name(), {"params", "set", path(QStringLiteral("both.xqtparams")), "--node", ids.join(u','), "--verify", "--json"});
        QCOMPARE(cli.code, 1); // the silent node at least
        for (int i = 0; i < nodes.size(); ++i) {
            const ParamApplyResult &r = dialog->results()[i];
            const QString at = QStringLiteral("results/%1/").arg(i);
            auto cli_value = [&](const QString &key) { return zorvctl_process::at(cli.out, at + key); };
            QCOMPARE(r.node, nodes[i]);
            QCOMPARE(cli_value("node"), QJsonValue(nodes[i]));
            QCOMPARE(cli_value("ok"), QJsonValue(r.outcome.ok()));
            QCOMPARE(cli_value("written"), QJsonValue(r.acknowledged));
            QCOMPARE(cli_value("of"), QJsonValue(r.planned));
            QCOMPARE(cli_value("skipped"), QJsonValue(QJsonArray::fromStringList(r.skipped)));
            if (r.outcome.ok()) {
                QVERIFY(r.verified);
                QCOMPARE(cli_value("verified"), QJsonValue(true));
                continue;
            }
            const OutcomeFailure &f = *r.outcome.first_failure();
            QCOMPARE(cli_value("error/kind"), QJsonValue(failure_kind_name(f)));
            QCOMPARE(cli_value("error/step"), f.step > 0 ? QJsonValue(f.step) : QJsonValue());
            QCOMPARE(cli_value("error/register"), f.address ? QJsonValue(register_name(*f.address)) : QJsonValue());
        }
        // What each node holds: the window's run and zorvctl's agree with it.
        QVERIFY(!dialog->results()[2].outcome.ok()); // the silent node
        QCOMPARE(dialog->results()[1].skipped, QStringList{"kp"}); // type 0 has no closed loop
        QCOMPARE(dialog->results()[0].outcome.ok(), fault.isEmpty());
    }

    // A cancel takes effect between nodes: the node in hand is finished, the
    // next ones get no frame at all.
    void cancel_between_nodes()
    {
        ParamFile set;
        set.motor.max_current = 1111;
        ParamApplyJob job(app->window->request_service, set, {type1_node, type3_node, type0_node});
        std::vector<ParamApplyResult> results;
        ParamApplyJob::Callbacks callbacks;
        callbacks.result = [&job](const ParamApplyResult &) { job.cancel(); };
        QVERIFY(app->run_on_worker([&] { results = job.run(callbacks); }, 30000));
        QCOMPARE(results.size(), size_t(1));
        QVERIFY(results[0].verified);
        QCOMPARE(app->bus.reg(type1_node, A::MAX_PHASE_CURRENT), std::optional<std::uint16_t>(1111));
        QVERIFY(writes(type3_node).empty());
        QVERIFY(writes(type0_node).empty());
    }

    // The apply asks first, naming the stations and every value that goes;
    // declined, nothing reaches the bus.
    void apply_is_confirmed_first()
    {
        ParamFile set;
        set.motor.max_current = 1234;
        set.pp_pv.accel = 5555;
        set.motor.motor_position = 77;
        set.save(path(QStringLiteral("confirm.xqtparams")));
        std::unique_ptr<ParamApplyDialog> dialog(new_apply_dialog(
            {Station{1, QStringLiteral("XQT518NW")}, Station{3, QStringLiteral("XQT518NW-3")}}));
        dialog->check_nodes({type1_node, type3_node});
        dialog->file_path->setText(path(QStringLiteral("confirm.xqtparams")));
        app->bus.clear_frames();
        apply_answer = QMessageBox::No;
        QVERIFY(!run(dialog.get()));
        QCOMPARE(confirmations.size(), 1);
        const QString &text = confirmations.first();
        QVERIFY2(text.contains(QStringLiteral("站点: XQT518NW#1, XQT518NW-3#3")), qPrintable(text));
        // What is written, by the panel's labels; what is not, said apart.
        const QString written = text.section(QStringLiteral("\n\n不写入: "), 0, 0);
        const QString not_written = text.section(QStringLiteral("\n\n不写入: "), 1);
        QVERIFY2(written.contains(QStringLiteral("峰值电流=1234")), qPrintable(text));
        QVERIFY2(!written.contains(QStringLiteral("accel")), qPrintable(text));
        QVERIFY2(!written.contains(QStringLiteral("马达位置")), qPrintable(text)); // not asked for
        QVERIFY2(not_written.contains(QStringLiteral("accel=5555")), qPrintable(text));
        QVERIFY2(not_written.contains(QStringLiteral("马达位置=77")), qPrintable(text));
        drain();
        QVERIFY(app->bus.frames().empty());
        QVERIFY(dialog->results().empty());
    }

    void panel_as_source()
    {
        select(type0_node, 0);
        view->read_all_params();
        QTRY_VERIFY(view->read_btn->isEnabled());
        drain();
        view->param_panel->max_current->setText(QStringLiteral("2222"));
        app->bus.clear_frames();
        std::unique_ptr<ParamApplyDialog> dialog(new_apply_dialog({Station{2, QStringLiteral("XQT518NW-0")}}));
        dialog->check_nodes({type0_node});
        dialog->from_panel->setChecked(true);
        QVERIFY(run(dialog.get()));
        QVERIFY(dialog->results()[0].verified);
        QCOMPARE(app->bus.reg(type0_node, A::MAX_PHASE_CURRENT), std::optional<std::uint16_t>(2222));
    }

    void view_opens_apply_dialog()
    {
        view->file_actions->apply_action->trigger();
        ParamApplyDialog *dialog = view->file_actions->apply_dialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->stations->count(), int(app->window->station_entries().size()));
        dialog->close();
    }
};

QTEST_MAIN(TestParamApply)
#include "test_param_apply.moc"
