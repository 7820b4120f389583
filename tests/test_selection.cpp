// The selected station changes only by the user: a station that leaves the
// list (silent, or its id changed) leaves nothing selected and the views
// closed, and nothing the user set up for it reaches another node. What the
// user did, then which node got which frame, against the simulated bus.
#include "support/bus_window.h"
#include "views/main_window/status_notice.h"
#include "views/motor/motion_mode_section.h"
#include "views/motor/motion_param_panel.h"
#include "views/motor/motor_control_window.h"
#include "views/node/node_config_window.h"
#include "views/offline/offline_program_window.h"
#include "views/ports/port_config_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

#include <algorithm>

using A = Xqt518Nw_Address;

namespace {
bool is_write(const SimFrame &f) { return f.function == 6 || f.function == 16; }

// Whether a write frame covers this register.
bool writes_register(const SimFrame &f, A address)
{
    const int a = value(address);
    return is_write(f) && f.address <= a && a < f.address + std::max(f.count, 1);
}

std::vector<SimFrame> frames_since(const SimBus &bus, std::size_t mark)
{
    const std::vector<SimFrame> all = bus.frames();
    return {all.begin() + std::min(mark, all.size()), all.end()};
}

// Every frame's node, function and register, for a failure message.
QString describe(const std::vector<SimFrame> &frames)
{
    QStringList out;
    for (const SimFrame &f : frames)
        out << QStringLiteral("node %1 fn %2 @%3").arg(f.node).arg(f.function).arg(f.address);
    return out.join(QStringLiteral(", "));
}

QListWidgetItem *entry(MainWindowApp *w, const QString &text)
{
    const QList<QListWidgetItem *> found = w->station_list->findItems(text, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
}
} // namespace

class TestSelection : public QObject {
    Q_OBJECT
private slots:
    void silent_selected_station_sends_nothing_to_a_neighbour();
    void id_change_of_selected_station_sends_nothing_to_a_neighbour();
    void fast_station_switches_never_write_motor_enable();
    void enter_on_a_station_reads_its_identity_once();
    void gesture_acts_on_the_station_it_ends_on_data();
    void gesture_acts_on_the_station_it_ends_on();
    void gesture_without_a_choice_shows_the_previous_station();
    void port_save_after_a_switch_carries_the_nodes_own_config();
    void auto_run_box_shows_the_chosen_nodes_state();

private:
    // The user selects the station with this text, enters the motor view and
    // types a position target; returns the motor view once its first read is in.
    static MotorControlWindow *prepare_a_start(BusWindow &app, const QString &text);
    // The state after the selected station left: nothing selected, the views
    // closed and disabled, the views still on the node that left, said once.
    static void check_left(BusWindow &app, const QString &text, int node);
    // Holds the liveness check between two passes, so that its probes do not
    // mix with the frames the test looks at.
    static bool hold_liveness(BusWindow &app);
};

MotorControlWindow *TestSelection::prepare_a_start(BusWindow &app, const QString &text)
{
    MainWindowApp *w = app.window;
    QListWidgetItem *item = entry(w, text);
    if (!item)
        return nullptr;
    w->on_station_clicked(item);
    w->motor_control_btn->click();
    MotorControlWindow *motor = w->motor_control;
    if (!motor || !QTest::qWaitFor([&] { return motor->param_panel->filled_from().has_value(); }, 10000))
        return nullptr;
    motor->mode_section->posi_max_speed->setText(QStringLiteral("1000"));
    motor->mode_section->posi_target_position->setText(QStringLiteral("3200"));
    return motor;
}

void TestSelection::check_left(BusWindow &app, const QString &text, int node)
{
    MainWindowApp *w = app.window;
    QVERIFY(w->station_list->selectedItems().isEmpty());
    QCOMPARE(w->station_list->currentItem(), nullptr);
    QVERIFY(w->selected_station_gone());
    QVERIFY(!w->content_widget->isVisibleTo(w));
    QVERIFY(!w->content_widget->isEnabled());
    QVERIFY(!w->tab_buttons->isVisibleTo(w));
    QVERIFY(!w->into_motor_control);
    QVERIFY(!w->node_config->edit_config_btn->isEnabled());
    // The views keep the node that left; none took a neighbour's.
    QCOMPARE(w->node_id.load(), node);
    QCOMPARE(w->node_config->node_id.load(), node);
    QCOMPARE(w->motor_control->node_id.load(), node);
    const QString said = QStringLiteral("站点 %1 已离开列表 (不再应答或已改ID); 请选择一个站点").arg(text);
    QVERIFY(app.wait_for_line(said));
    QCOMPARE(app.lines().count(said), 1);
    QCOMPARE(w->status_notice->message(), said);
}

bool TestSelection::hold_liveness(BusWindow &app)
{
    app.window->is_scan_nodelist = true;
    return app.run_on_worker([] {}) && app.drain();
}

void TestSelection::silent_selected_station_sends_nothing_to_a_neighbour()
{
    BusWindow app(Nodes{{.id = 1, .name = "A"}, {.id = 2, .name = "B"}, {.id = 5, .name = "E"}});
    app.choose_settings();
    QVERIFY(app.connect_and_scan(5));
    QCOMPARE(app.stations(), (QStringList{"A#1", "B#2", "E#5"}));
    MainWindowApp *w = app.window;
    MotorControlWindow *motor = prepare_a_start(app, QStringLiteral("B#2"));
    QVERIFY(motor);
    QCOMPARE(motor->node_id.load(), 2);

    // Node 2 falls silent: the liveness check takes it out.
    app.bus.set_silent(2, true);
    QTRY_COMPARE_WITH_TIMEOUT(app.stations(), (QStringList{"A#1", "E#5"}), 10000);
    check_left(app, QStringLiteral("B#2"), 2);

    // The start the user had set up goes nowhere: not to node 2, not to 1 or 5.
    QVERIFY(hold_liveness(app));
    const std::size_t mark = app.bus.frames().size();
    motor->start_stepping_position();
    motor->mode_section->posi_start_btn->click();
    motor->param_panel->motor_enable->click();
    motor->write_all_params();
    motor->read_all_params();
    QVERIFY(app.drain());
    const std::vector<SimFrame> after = frames_since(app.bus, mark);
    QVERIFY2(after.empty(), qPrintable(describe(after)));
    // Refused, the buttons are left as they were for the next station (they
    // are greyed only with the views' content).
    QVERIFY(motor->read_btn->isEnabledTo(w->content_widget));
    QVERIFY(motor->write_btn->isEnabledTo(w->content_widget));

    // The user's next choice, by the keyboard (through the selection), works
    // as before: the views show node 5 and the start goes to node 5 alone.
    w->station_list->setCurrentItem(entry(w, QStringLiteral("E#5")));
    QCOMPARE(w->node_id.load(), 5);
    QVERIFY(!w->selected_station_gone());
    QVERIFY(w->content_widget->isVisibleTo(w));
    QVERIFY(w->content_widget->isEnabled());
    QCOMPARE(motor->node_id.load(), 5);
    w->motor_control_btn->click();
    QTRY_COMPARE(motor->param_panel->filled_from(), std::optional<PanelSource>(PanelSource{5, DeviceType(1)}));
    QVERIFY(app.drain());
    const std::size_t start_mark = app.bus.frames().size();
    motor->mode_section->posi_start_btn->click();
    QVERIFY(app.drain());
    const std::vector<SimFrame> start = frames_since(app.bus, start_mark);
    QVERIFY(std::any_of(start.begin(), start.end(), is_write));
    for (const SimFrame &f : start)
        QCOMPARE(f.node, 5);
    w->into_motor_control = false;
}

void TestSelection::id_change_of_selected_station_sends_nothing_to_a_neighbour()
{
    BusWindow app(Nodes{{.id = 1, .name = "A"}, {.id = 2, .name = "B"}, {.id = 5, .name = "E"}});
    app.choose_settings();
    QVERIFY(app.connect_and_scan(5));
    MainWindowApp *w = app.window;
    MotorControlWindow *motor = prepare_a_start(app, QStringLiteral("B#2"));
    QVERIFY(motor);

    // Back in the node view, the user gives node 2 the id 7.
    w->node_config_btn->click();
    NodeConfigWindow *node = w->node_config;
    QTRY_VERIFY(node->edit_config_btn->isEnabled());
    node->id_spinbox->setValue(7);
    // Asked first, naming both ids; declined, nothing is sent.
    const std::size_t before_question = app.bus.frames().size();
    node->edit_config_btn->click();
    QVERIFY(app.boxes.last().contains(QStringLiteral("把站点 2 的节点ID改为 7 并掉电保存?")));
    QVERIFY(app.drain());
    QCOMPARE(app.bus.frames().size(), before_question);
    app.question_answer = QMessageBox::Yes;
    node->edit_config_btn->click();
    // The controller is listed at its new id, in order and unselected; the
    // success stays readable.
    QTRY_COMPARE(app.stations(), (QStringList{"A#1", "E#5", "B#7"}));
    QCOMPARE(app.bus.reg(7, A::MODBUS_SLAVE_ADDRESS), std::optional<std::uint16_t>(7));
    QVERIFY(w->station_list->selectedItems().isEmpty());
    QVERIFY(w->selected_station_gone());
    QVERIFY(!w->content_widget->isVisibleTo(w));
    QVERIFY(app.wait_for_line(QStringLiteral("站点 B#2 现在应答于节点ID 7; 在列表中选择它以继续")));
    QCOMPARE(w->status_notice->message(), QStringLiteral("站点 2 的节点ID已改为 7 并保存"));
    app.question_answer = QMessageBox::Ok;

    QVERIFY(hold_liveness(app));
    const std::size_t mark = app.bus.frames().size();
    motor->start_stepping_position();
    motor->param_panel->motor_enable->click();
    node->id_spinbox->setValue(9);
    node->edit_config_btn->click();
    QVERIFY(app.drain());
    const std::vector<SimFrame> after = frames_since(app.bus, mark);
    QVERIFY2(after.empty(), qPrintable(describe(after)));
}

void TestSelection::fast_station_switches_never_write_motor_enable()
{
    BusWindow app(Nodes{{.id = 1, .name = "A"}, {.id = 3, .type = 3, .name = "C"}});
    app.bus.set_reg(1, A::MOTOR_ENABLE, 1);
    app.bus.set_reg(3, A::MOTOR_ENABLE, 0);
    app.choose_settings();
    QVERIFY(app.connect_and_scan(3));
    MainWindowApp *w = app.window;
    QListWidgetItem *one = entry(w, QStringLiteral("A#1"));
    QListWidgetItem *three = entry(w, QStringLiteral("C#3"));
    QVERIFY(one && three);
    w->on_station_clicked(one);
    w->motor_control_btn->click();
    MotorControlWindow *motor = w->motor_control;
    QVERIFY(motor);
    QTRY_COMPARE(motor->param_panel->filled_from(), std::optional<PanelSource>(PanelSource{1, DeviceType(1)}));
    QVERIFY(motor->param_panel->motor_enable->isChecked());

    // Quick switches while the view is shown: each station's read fills the
    // box with its own state, and none of those fills writes.
    const std::size_t mark = app.bus.frames().size();
    for (int i = 0; i < 3; ++i) {
        w->on_station_clicked(three);
        QCoreApplication::processEvents();
        w->on_station_clicked(one);
        QCoreApplication::processEvents();
    }
    w->on_station_clicked(three);
    QTRY_COMPARE(motor->param_panel->filled_from(), std::optional<PanelSource>(PanelSource{3, DeviceType(3)}));
    QVERIFY(app.drain());
    QVERIFY(!motor->param_panel->motor_enable->isChecked());
    w->into_motor_control = false;
    QVERIFY(app.drain());

    const std::vector<SimFrame> after = frames_since(app.bus, mark);
    for (const SimFrame &f : after)
        QVERIFY2(!writes_register(f, A::MOTOR_ENABLE), qPrintable(describe({f})));
    QVERIFY(std::none_of(after.begin(), after.end(), is_write));
    QCOMPARE(app.bus.reg(1, A::MOTOR_ENABLE), std::optional<std::uint16_t>(1));
    QCOMPARE(app.bus.reg(3, A::MOTOR_ENABLE), std::optional<std::uint16_t>(0));
}


// Enter on the current entry, not yet selected (as the keyboard leaves the
// list after a scan), chooses the station once: one read of its name.
void TestSelection::enter_on_a_station_reads_its_identity_once()
{
    BusWindow app(Nodes{{.id = 1, .name = "A"}, {.id = 2, .name = "B"}});
    app.choose_settings();
    QVERIFY(app.connect_and_scan(2));
    MainWindowApp *w = app.window;
    QVERIFY(hold_liveness(app));
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->station_list->clearSelection();
    w->station_list->setCurrentItem(entry(w, QStringLiteral("B#2")), QItemSelectionModel::NoUpdate);
    QVERIFY(w->station_list->selectedItems().isEmpty());
    const std::size_t mark = app.bus.frames().size();
    w->station_list->setFocus();
    QTest::keyClick(w->station_list, Qt::Key_Return);
    QTRY_COMPARE(w->node_config->device_name->text(), QStringLiteral("B"));
    QVERIFY(app.drain());
    int name_reads = 0;
    for (const SimFrame &f : frames_since(app.bus, mark))
        if (f.node == 2 && f.function == 3 && f.address == value(A::DEVICE_NAME))
            ++name_reads;
    QCOMPARE(name_reads, 1);
    QCOMPARE(w->station_list->selectedItems().size(), 1);
}

namespace {
// The middle of a station's entry, in the list's viewport.
QPoint middle_of(MainWindowApp *w, const QString &text)
{
    return w->station_list->visualItemRect(entry(w, text)).center();
}
} // namespace

// However the mouse gesture ends, the station acted on is the one the list
// highlights at its end: a press on A dragged to B (Qt highlights B as the
// pointer goes), released on B or outside the list.
void TestSelection::gesture_acts_on_the_station_it_ends_on_data()
{
    QTest::addColumn<bool>("release_outside");
    QTest::addColumn<int>("acted_on");
    QTest::newRow("released on another station") << false << 2;
    // A press on the station already chosen, released outside: Qt leaves
    // nothing highlighted, and the list shows the previous choice again.
    QTest::newRow("released outside the list") << true << 1;
}

void TestSelection::gesture_acts_on_the_station_it_ends_on()
{
    QFETCH(bool, release_outside);
    QFETCH(int, acted_on);
    BusWindow app(Nodes{{.id = 1, .name = "A"}, {.id = 2, .name = "B"}});
    app.choose_settings();
    QVERIFY(app.connect_and_scan(2));
    MainWindowApp *w = app.window;
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QWidget *viewport = w->station_list->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, middle_of(w, QStringLiteral("A#1")));
    QTRY_COMPARE(w->node_id.load(), 1);
    w->motor_control_btn->click();
    MotorControlWindow *motor = w->motor_control;
    QTRY_COMPARE(motor->param_panel->filled_from(), std::optional<PanelSource>(PanelSource{1, DeviceType(1)}));

    QTest::mousePress(viewport, Qt::LeftButton, {}, middle_of(w, QStringLiteral("A#1")));
    // The pointer dragged over B: Qt's drag selection moves the highlight
    // there while the button is held (done here as Qt does it: a synthetic
    // move without the held button would end the press's mouse grab).
    w->station_list->setCurrentItem(entry(w, QStringLiteral("B#2")));
    if (release_outside) {
        // The press's mouse grab brings the release to the list wherever the
        // pointer is: delivered there as the grab does.
        const QPoint end(viewport->width() + 40, viewport->height() + 40);
        QMouseEvent release(QEvent::MouseButtonRelease, end, viewport->mapToGlobal(end), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &release);
    } else {
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, middle_of(w, QStringLiteral("B#2")));
    }

    // Every view and task acts on the station highlighted at the end.
    const QString highlighted = acted_on == 2 ? QStringLiteral("B#2") : QStringLiteral("A#1");
    QTRY_COMPARE(w->station_list->selectedItems(), QList<QListWidgetItem *>{entry(w, highlighted)});
    QTRY_COMPARE(w->node_id.load(), acted_on);
    QCOMPARE(motor->node_id.load(), acted_on);
    QTRY_COMPARE(motor->param_panel->filled_from(), std::optional<PanelSource>(PanelSource{acted_on, DeviceType(1)}));
    QVERIFY(hold_liveness(app));
    const std::size_t mark = app.bus.frames().size();
    motor->mode_section->velo_stop_btn->click();
    QVERIFY(app.drain());
    const std::vector<SimFrame> after = frames_since(app.bus, mark);
    QVERIFY(!after.empty());
    for (const SimFrame &f : after)
        QVERIFY2(f.node == acted_on, qPrintable(describe(after)));
    w->into_motor_control = false;
}

void TestSelection::gesture_without_a_choice_shows_the_previous_station()
{
    BusWindow app(Nodes{{.id = 1, .name = "A"}, {.id = 2, .name = "B"}});
    app.choose_settings();
    QVERIFY(app.connect_and_scan(2));
    MainWindowApp *w = app.window;
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QWidget *viewport = w->station_list->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, middle_of(w, QStringLiteral("B#2")));
    QTRY_COMPARE(w->node_id.load(), 2);
    // A press that leaves nothing highlighted (below the last entry).
    const QPoint empty(viewport->width() / 2, viewport->height() - 2);
    QTest::mousePress(viewport, Qt::LeftButton, {}, empty);
    w->station_list->clearSelection();
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, empty);
    QTRY_COMPARE(w->station_list->selectedItems(), QList<QListWidgetItem *>{entry(w, QStringLiteral("B#2"))});
    QCOMPARE(w->node_id.load(), 2);
    QVERIFY(!w->selected_station_gone());
}

// Station 1 drives P1 as an output, station 3 reads it as an input: after
// the switch the page shows station 3's own configuration, a save before it
// arrived is refused, and the save afterwards keeps P1 an input on station 3.
void TestSelection::port_save_after_a_switch_carries_the_nodes_own_config()
{
    BusWindow app(Nodes{{.id = 1, .name = "A"}, {.id = 3, .name = "C"}});
    app.bus.set_reg(1, A::GPIO_DIRECTION, 0x0001);
    app.bus.set_reg(3, A::GPIO_DIRECTION, 0x0000);
    app.choose_settings();
    QVERIFY(app.connect_and_scan(3));
    MainWindowApp *w = app.window;
    w->on_station_clicked(entry(w, QStringLiteral("A#1")));
    w->port_test_btn->click();
    PortConfigWindow *ports = w->port_test;
    QVERIFY(ports);
    QTRY_VERIFY(ports->config_is_current());
    QCOMPARE(ports->port_direction_combo1->currentText(), QStringLiteral("OUTPUT"));

    w->on_station_clicked(entry(w, QStringLiteral("C#3")));
    // Not read yet: the selectors are station 1's, and nothing is saved.
    QVERIFY(!ports->config_is_current());
    QVERIFY(!ports->save_config_btn->isEnabled());
    const std::size_t mark = app.bus.frames().size();
    ports->save_port_config();
    QTRY_VERIFY(ports->config_is_current());
    QCOMPARE(ports->port_direction_combo1->currentText(), QStringLiteral("INPUT"));
    for (const SimFrame &f : frames_since(app.bus, mark))
        QVERIFY2(!is_write(f), qPrintable(describe({f})));

    ports->save_config_btn->click();
    QTRY_VERIFY([&] {
        const std::vector<SimFrame> since = frames_since(app.bus, mark);
        return std::any_of(since.begin(), since.end(),
                           [](const SimFrame &f) { return writes_register(f, A::GPIO_DIRECTION); });
    }());
    QVERIFY(app.drain());
    for (const SimFrame &f : frames_since(app.bus, mark))
        if (is_write(f))
            QCOMPARE(f.node, 3);
    QCOMPARE(app.bus.reg(3, A::GPIO_DIRECTION).value_or(0xFFFF) & 1, 0);
    QCOMPARE(app.bus.reg(1, A::GPIO_DIRECTION), std::optional<std::uint16_t>(1));
    w->into_port_test = false;
}

// The automatic-run box shows the chosen controller's own state, asks
// before it writes and saves, and shows the controller's state again when
// a write goes unanswered.
void TestSelection::auto_run_box_shows_the_chosen_nodes_state()
{
    BusWindow app(Nodes{{.id = 1, .name = "A"}, {.id = 5, .name = "E"}});
    app.bus.set_reg(1, A::OFFLINE_AUTO_RUN, 1);
    app.bus.set_reg(5, A::OFFLINE_AUTO_RUN, 0);
    app.choose_settings();
    QVERIFY(app.connect_and_scan(5));
    MainWindowApp *w = app.window;
    w->on_station_clicked(entry(w, QStringLiteral("A#1")));
    w->offline_prog_btn->click();
    OfflineProgramWindow *offline = w->offline_prog;
    QVERIFY(offline);
    QTRY_COMPARE(offline->auto_run_shown(), std::optional<bool>(true));
    QVERIFY(offline->execute_checkbox->isChecked());

    w->on_station_clicked(entry(w, QStringLiteral("E#5")));
    QCOMPARE(offline->auto_run_shown(), std::nullopt);
    QVERIFY(!offline->execute_checkbox->isEnabled());
    QTRY_COMPARE(offline->auto_run_shown(), std::optional<bool>(false));
    QVERIFY(!offline->execute_checkbox->isChecked());

    // Declined: nothing sent, the box as before.
    QVERIFY(hold_liveness(app));
    std::size_t mark = app.bus.frames().size();
    offline->execute_checkbox->click();
    QVERIFY(app.drain());
    QVERIFY(!offline->execute_checkbox->isChecked());
    QCOMPARE(frames_since(app.bus, mark).size(), std::size_t(0));

    // Accepted but refused: back to the controller's state.
    app.question_answer = QMessageBox::Yes;
    app.bus.set_exception(value(A::OFFLINE_AUTO_RUN), 4);
    offline->execute_checkbox->click();
    QVERIFY(app.drain());
    QTRY_COMPARE(offline->auto_run_shown(), std::optional<bool>(false));
    QVERIFY(!offline->execute_checkbox->isChecked());
    app.bus.set_exception(value(A::OFFLINE_AUTO_RUN), 0);

    // Answered: on, and only node 5 was written.
    mark = app.bus.frames().size();
    offline->execute_checkbox->click();
    QTRY_COMPARE(offline->auto_run_shown(), std::optional<bool>(true));
    QVERIFY(offline->execute_checkbox->isChecked());
    for (const SimFrame &f : frames_since(app.bus, mark))
        QCOMPARE(f.node, 5);
    QCOMPARE(app.bus.reg(5, A::OFFLINE_AUTO_RUN), std::optional<std::uint16_t>(1));
    QCOMPARE(app.bus.reg(1, A::OFFLINE_AUTO_RUN), std::optional<std::uint16_t>(1));
}

QTEST_MAIN(TestSelection)
#include "test_selection.moc"
