// The window as assistive tools and the keyboard reach it: names and roles of
// the controls, the view and mode buttons' actions, the status lights' states
// in words, the log view's lines and the offline table's cell widgets on the
// accessibility tree, and a keyboard-only walk from connecting to editing a
// program, against the simulated bus.
#include "support/bus_window.h"
#include "views/log/log_view.h"
#include "views/motor/motion_mode_section.h"
#include "views/motor/motor_control_window.h"
#include "views/motor/motor_status_section.h"
#include "views/offline/offline_program_window.h"
#include "views/shared/status_light.h"

#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {
// Qt keeps one interface per object and owns it, so callers must not delete the result, and two
// queries for the same widget can be compared by pointer. Null if the object is null or has no
// interface.
QAccessibleInterface *iface(QObject *object)
{
    return QAccessible::queryAccessibleInterface(object);
}

// Without an interface the name is empty, so a comparison with the expected name fails instead of
// crashing the test.
QString name_of(QObject *object)
{
    QAccessibleInterface *i = iface(object);
    return i ? i->text(QAccessible::Name) : QString();
}

// Sends every key to target, even if an earlier key moved the focus elsewhere. Where the focus
// itself is under test, send the key to focused() instead.
void press_keys(QWidget *target, std::initializer_list<Qt::Key> keys)
{
    for (const Qt::Key key : keys)
        QTest::keyClick(target, key);
}
} // namespace

// The slots share one window and one simulated bus, and Qt Test runs them in the order they are
// declared. State therefore carries over: the walk finds and selects the stations first, and the
// offline test expects a program without rows. A slot that changes a mode others depend on has to
// put it back.
class TestAccessibility : public QObject {
    Q_OBJECT
    std::unique_ptr<BusWindow> app;
    MainWindowApp *window = nullptr;

    QWidget *focused() const { return QApplication::focusWidget(); }
    // The scan's progress dialog took the activation; the offscreen platform
    // does not hand it back to the window as a window manager does.
    void activate()
    {
        QApplication::setActiveWindow(window);
        // A failed QVERIFY returns from this helper only; the calling slot is marked as failed but
        // runs on.
        QVERIFY(QTest::qWaitForWindowActive(window));
    }
    // Looks for a log line that starts with "发现 " ("found"). An earlier scan's line would match
    // too, so the log lines have to be cleared before another scan is awaited.
    bool scan_ended() const
    {
        const QStringList lines = app->lines();
        return std::any_of(lines.begin(), lines.end(), [](const QString &l) { return l.startsWith(u"发现 "); });
    }

private slots:
    void initTestCase()
    {
        // The highest id is 5, so a scan that stops after id 5 has passed all three nodes and the
        // list must hold three stations.
        app = std::make_unique<BusWindow>(Nodes{{.id = 1, .type = 1}, {.id = 2, .type = 0}, {.id = 5, .type = 3}});
        window = app->window;
        app->choose_settings();
        window->show();
        QApplication::setActiveWindow(window);
        QVERIFY(QTest::qWaitForWindowActive(window));
    }
    void cleanupTestCase() { app.reset(); }

    // Runs first: connect, scan, select a station and walk the views with
    // the keyboard alone.
    void keyboard_walk_connect_select_and_views()
    {
        // Alt+C is "连接"'s access key; the scan that follows stops after id 5.
        app->stop_scan_after = 5;
        QTest::keyClick(window, Qt::Key_C, Qt::AltModifier);
        // A scan waits on ids that do not answer, so it gets a minute instead of the default
        // time-out of the QTRY macros.
        QTRY_VERIFY_WITH_TIMEOUT(scan_ended(), 60000);
        QTRY_COMPARE(window->station_list->count(), 3);
        // F5 scans again.
        app->clear_lines();
        activate();
        QTest::keyClick(window, Qt::Key_F5);
        QTRY_VERIFY_WITH_TIMEOUT(scan_ended(), 60000);
        // Still three: the second scan must not list the stations twice.
        QTRY_COMPARE(window->station_list->count(), 3);
        app->stop_scan_after = 0;
        activate();

        // The arrow keys select a station as a click does, Enter too.
        window->station_list->setFocus();
        QTRY_VERIFY(window->station_list->hasFocus());
        // Home goes to the first row (id 1) and Down to the second, hence node 2. Up and Return
        // below lead back to id 1.
        press_keys(window->station_list, {Qt::Key_Home, Qt::Key_Down});
        QTRY_COMPARE(int(window->node_id), 2);
        QTRY_VERIFY(window->tab_buttons->isVisible());
        press_keys(window->station_list, {Qt::Key_Up, Qt::Key_Return});
        QTRY_COMPARE(int(window->node_id), 1);

        // Each view by its button and the space key.
        QPushButton *const buttons[] = {window->motor_control_btn, window->port_test_btn, window->offline_prog_btn,
                                        window->node_config_btn};
        // The page each button must show, in the order of buttons above. Neighbouring entries
        // differ, so from the second step on a key press that does nothing is noticed. The walk
        // ends on page 0.
        const int pages[] = {1, 2, 3, 0};
        for (int i = 0; i < 4; ++i) {
            buttons[i]->setFocus();
            QTest::keyClick(buttons[i], Qt::Key_Space);
            QTRY_COMPARE(window->stacked_widget->currentIndex(), pages[i]);
            // The window keeps its own record of the page besides the stack's index; both have to
            // agree.
            QCOMPARE(int(window->shown_page), pages[i]);
        }
    }

    // Adds one row and edits it with keys alone, checking after each edit that program() holds
    // what the widget shows. The second half reads the same row back through the accessibility
    // tree.
    void keyboard_edits_an_offline_program()
    {
        OfflineProgramWindow *offline = window->offline_view();
        window->offline_prog_btn->setFocus();
        QTest::keyClick(window->offline_prog_btn, Qt::Key_Space);
        QTRY_COMPARE(window->stacked_widget->currentIndex(), 3);
        offline->add_button->setFocus();
        QTest::keyClick(offline->add_button, Qt::Key_Space);
        // Exactly one row, which also shows that the program was empty before; the checks below
        // all use row 0.
        QTRY_COMPARE(offline->table->rowCount(), 1);
        // Tab from the table enters the row's command box, then its option
        // box and data field.
        offline->table->setFocus();
        QTRY_VERIFY(offline->table->hasFocus());
        QTest::keyClick(offline->table, Qt::Key_Tab);
        QTRY_COMPARE(focused(), static_cast<QWidget *>(offline->command_selector(0)));
        QComboBox *command = offline->command_selector(0);
        const QString first_command = command->currentText();
        QTest::keyClick(command, Qt::Key_Down);
        // Down must have moved to another entry. If the box ever starts on its last entry, this
        // fails although the key arrived.
        QVERIFY(command->currentText() != first_command);
        QCOMPARE(offline->program().row(0).command, command->currentText());
        // Sent to whatever has the focus, not to a fixed widget, so the tab order is followed as a
        // user would meet it.
        QTest::keyClick(focused(), Qt::Key_Tab);
        QTRY_COMPARE(focused(), static_cast<QWidget *>(offline->option_selector(0)));
        // data_field can return null for a row; the steps for the data field are then skipped, not
        // failed.
        if (QLineEdit *data = offline->data_field(0)) {
            QTest::keyClick(focused(), Qt::Key_Tab);
            QTRY_COMPARE(focused(), static_cast<QWidget *>(data));
            // Typing replaces the selected text. Without the selection the "1" would be added to
            // any text already there, and the comparison with "1" would fail.
            data->selectAll();
            QTest::keyClicks(data, QStringLiteral("1"));
            QCOMPARE(offline->program().row(0).data, QStringLiteral("1"));
            // Shift+Tab goes back to the option box.
            QTest::keyClick(data, Qt::Key_Backtab, Qt::ShiftModifier);
            QTRY_COMPARE(focused(), static_cast<QWidget *>(offline->option_selector(0)));
        }
        // The cells are on the accessibility tree, named after column and row.
        QAccessibleInterface *table = iface(offline->table);
        QVERIFY(table);
        QCOMPARE(table->childCount(), 1);
        QAccessibleInterface *row = table->child(0);
        QCOMPARE(row->role(), QAccessible::Row);
        // The child at a column is the cell widget's own interface, not a copy, so a plain pointer
        // comparison is enough.
        QCOMPARE(row->child(OfflineProgramWindow::CommandColumn), iface(offline->command_selector(0)));
        QCOMPARE(row->child(OfflineProgramWindow::CommandColumn)->role(), QAccessible::ComboBox);
        // The description says row 0, command: rows are counted from 0 here, as in the number
        // column checked below.
        QCOMPARE(row->child(OfflineProgramWindow::CommandColumn)->text(QAccessible::Description),
                 QStringLiteral("第 0 行 命令"));
        if (QLineEdit *data = offline->data_field(0))
            QCOMPARE(name_of(data), QStringLiteral("第 0 行 数据"));
        QCOMPARE(row->child(OfflineProgramWindow::OptionColumn), iface(offline->option_selector(0)));
        QCOMPARE(row->child(OfflineProgramWindow::NumberColumn)->text(QAccessible::Name), QStringLiteral("0"));
        // indexOfChild has to be the inverse of child(): row came from child(0), so its index is
        // 0.
        QCOMPARE(table->indexOfChild(row), 0);
    }

    // Each row asks for a page other than the one before it (2, 3, 0, 1), so a page left over from
    // the previous row cannot pass for a switch. Keep this when adding rows.
    void view_buttons_actions_switch_the_page_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("toggle");
        QTest::newRow("press port test") << 2 << false;
        QTest::newRow("toggle offline") << 3 << true;
        QTest::newRow("press node config") << 0 << false;
        QTest::newRow("toggle motor") << 1 << true;
    }
    void view_buttons_actions_switch_the_page()
    {
        QFETCH(int, page);
        QFETCH(bool, toggle);
        // In page order, unlike the array in the keyboard walk, so that page serves as the index
        // of both the button and the stack.
        QPushButton *const buttons[] = {window->node_config_btn, window->motor_control_btn, window->port_test_btn,
                                        window->offline_prog_btn};
        QAccessibleActionInterface *actions = iface(buttons[page])->actionInterface();
        QVERIFY(actions);
        const QString action = toggle ? QAccessibleActionInterface::toggleAction()
                                      : QAccessibleActionInterface::pressAction();
        // A checkable button lists its toggle action; the press action is
        // done all the same.
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        actions->doAction(action);
        // Qt animates the click for a press action, so the page may change only after doAction has
        // returned; the check has to wait.
        QTRY_COMPARE(window->stacked_widget->currentIndex(), page);
        QCOMPARE(int(window->shown_page), page);
        QVERIFY(buttons[page]->isChecked());
        // A toggle of the checked button leaves it checked and the page shown.
        iface(buttons[page])->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(buttons[page]->isChecked());
        QCOMPARE(window->stacked_widget->currentIndex(), page);
    }

    // Toggles each mode button through its accessible action. The button at an index must show the
    // page of the same index and be the only one checked.
    void mode_buttons_toggle_switches_the_page()
    {
        MotionModeSection *mode = window->motor_view()->mode_section;
        QPushButton *const buttons[] = {mode->position_mode_btn, mode->speed_mode_btn, mode->pp_mode_btn,
                                        mode->pv_mode_btn};
        // Each index differs from the one before, so every later toggle has to change the page;
        // the last leaves the first mode (0) shown.
        for (const int index : {2, 3, 1, 0}) {
            iface(buttons[index])->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
            QCOMPARE(mode->stacked_widget->currentIndex(), index);
            for (int other = 0; other < 4; ++other)
                QCOMPARE(buttons[other]->isChecked(), other == index);
        }
    }

    // Presses Escape while a spin box has the focus, the case where the field could keep the key
    // for itself, and expects it to arrive as a click on the speed page's stop button.
    void escape_in_the_motor_view_stops_the_motion()
    {
        window->motor_control_btn->click();
        QTRY_COMPARE(window->stacked_widget->currentIndex(), 1);
        MotionModeSection *mode = window->motor_view()->mode_section;
        mode->switch_window(1);
        // Created after the switch to page 1, so it counts only clicks that follow; the Escape
        // must give exactly one.
        QSignalSpy stopped(mode->velo_stop_btn, &QPushButton::clicked);
        mode->velo_accel_coef->setFocus();
        QTest::keyClick(mode->velo_accel_coef, Qt::Key_Escape);
        QTRY_COMPARE(stopped.count(), 1);
    }

    void controls_are_named_after_their_labels_data()
    {
        QTest::addColumn<QString>("path"); // which control, see below
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("role");
        // The first column is a key into the table of widgets in the test below; a new row needs
        // an entry there as well.
        QTest::newRow("station list") << "stations" << "站点" << int(QAccessible::List);
        QTest::newRow("max speed") << "posi_max_speed" << "最大速度" << int(QAccessible::EditableText);
        QTest::newRow("accel coefficient") << "velo_accel_coef" << "加速度系数" << int(QAccessible::SpinBox);
        QTest::newRow("speed check button") << "velo_set_target_speed" << "设定运行速度" << int(QAccessible::Button);
        QTest::newRow("clear motor status") << "clear_motor" << "清除电机状态" << int(QAccessible::Button);
        QTest::newRow("clear control status") << "clear_control" << "清除控制状态" << int(QAccessible::Button);
        QTest::newRow("offline table") << "offline_table" << "离线程序" << int(QAccessible::Table);
        QTest::newRow("log view") << "log" << "日志" << int(QAccessible::List);
    }
    void controls_are_named_after_their_labels()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(int, role);
        MotionModeSection *mode = window->motor_view()->mode_section;
        MotorStatusSection *status = window->motor_view()->status_section;
        const QHash<QString, QWidget *> controls{
            {QStringLiteral("stations"), window->station_list},
            {QStringLiteral("posi_max_speed"), mode->posi_max_speed},
            {QStringLiteral("velo_accel_coef"), mode->velo_accel_coef},
            {QStringLiteral("velo_set_target_speed"), mode->velo_set_target_speed},
            {QStringLiteral("clear_motor"), status->clear_motor_btn},
            {QStringLiteral("clear_control"), status->clear_control_btn},
            {QStringLiteral("offline_table"), window->offline_view()->table},
            {QStringLiteral("log"), window->log_viewer},
        };
        // An unknown key gives null, so a mistyped row stops at the next check instead of being
        // dereferenced.
        QWidget *control = controls.value(path);
        QVERIFY(control);
        QCOMPARE(name_of(control), name);
        QCOMPARE(int(iface(control)->role()), role);
        // A button that shows only "√" tells a sighted user nothing about its purpose, so its tool
        // tip must carry the same text as its accessible name.
        if (qobject_cast<QPushButton *>(control) && static_cast<QPushButton *>(control)->text() == u"√")
            QCOMPARE(control->toolTip(), name);
    }

    // Drives one light through off, on and unknown. The name stays "堵转" while the description and
    // the tool tip follow the state.
    void lights_say_their_state()
    {
        MotorStatusSection *status = window->motor_view()->status_section;
        status->show_status(true, 0, 0);
        QAccessibleInterface *stall = iface(status->blockage);
        QCOMPARE(stall->text(QAccessible::Name), QStringLiteral("堵转"));
        QCOMPARE(stall->text(QAccessible::Description), QStringLiteral("堵转: 关"));
        // 0xffff sets all sixteen low bits, so the light must go on whichever of them it watches.
        status->show_status(true, 0, 0xffff);
        QCOMPARE(stall->text(QAccessible::Description), QStringLiteral("堵转: 开"));
        QCOMPARE(status->blockage->toolTip(), QStringLiteral("堵转: 开"));
        status->show_unknown();
        QCOMPARE(stall->text(QAccessible::Description), QStringLiteral("堵转: 未知"));
        // Every light has a name of its own.
        QSet<QString> names;
        for (StatusLight *light : status->findChildren<StatusLight *>())
            names << name_of(light);
        // The set drops duplicates: two lights sharing a name would leave 10. A single unnamed
        // light would still count as one entry, which is why the empty name is ruled out
        // separately.
        QCOMPARE(names.size(), 11);
        QVERIFY(!names.contains(QString()));
    }

    // Appends far more lines than are on screen at once, then checks which of them appear as
    // children at the newest line and again at the top.
    void log_view_exposes_its_lines()
    {
        LogView *log = window->log_viewer;
        log->clear();
        for (int i = 0; i < 500; ++i)
            log->append_message(QStringLiteral("line %1").arg(i));
        log->flush();
        QAccessibleInterface *view = iface(log);
        QCOMPARE(view->role(), QAccessible::List);
        // Not compared with 500: the children depend on the scroll position, so their number is
        // not the number of lines.
        QTRY_VERIFY(view->childCount() > 1);
        // Kept at the newest line: the last child is the newest line.
        QAccessibleInterface *last = view->child(view->childCount() - 1);
        QCOMPARE(last->role(), QAccessible::ListItem);
        QCOMPARE(last->text(QAccessible::Name), QStringLiteral("line 499"));
        QCOMPARE(view->indexOfChild(last), view->childCount() - 1);
        QVERIFY(!last->state().offscreen);
        // Scrolled to the top, the first lines are the children, and the
        // newest one stays last.
        log->set_paused(true);
        log->verticalScrollBar()->setValue(0);
        QCOMPARE(view->child(0)->text(QAccessible::Name), QStringLiteral("line 0"));
        // childCount is asked again after scrolling, since an index from the earlier position may
        // no longer be the last.
        QCOMPARE(view->child(view->childCount() - 1)->text(QAccessible::Name), QStringLiteral("line 499"));
        // The newest line was on screen before the scroll; now it is still a child but must report
        // itself as out of view.
        QVERIFY(view->child(view->childCount() - 1)->state().offscreen);
        // The window is shared by all slots, so the log view is not left paused.
        log->set_paused(false);
    }
};

// Creates the QApplication the widgets need before the test object and runs its slots.
QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
