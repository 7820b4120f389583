// The node configuration view: its layout, and the change of a controller's
// node id and baud rate as the frames reach the simulated bus.
#include "support/bus_window.h"
#include "views/shared/message_box.h"
#include "views/main_window/station_item.h"
#include "views/main_window/status_notice.h"
#include "views/node/node_config_window.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

namespace {
// The enum addresses are turned into plain ints so that w() can put them into the expected text
// and QString::arg prints them as numbers, as write_text does with the address of a real frame.
constexpr int slave_address = value(Xqt518Nw_Address::MODBUS_SLAVE_ADDRESS);
constexpr int baudrate_address = value(Xqt518Nw_Address::MODBUS_RTU_BAUDRATE);
constexpr int save_address = value(Xqt518Nw_Address::POWER_DOWN_AUTO_SAVE_ENABLE);

// A write as it reached the bus: "node:address=value,value".
QString write_text(const SimFrame &frame)
{
    // A frame may carry several registers. They are joined in frame order, so the high and low
    // word of a 32-bit value stay distinguishable, as in "1,49664".
    QStringList values;
    for (const std::uint16_t v : frame.values)
        values << QString::number(v);
    return QStringLiteral("%1:%2=%3").arg(frame.node).arg(frame.address).arg(values.join(u','));
}

// Keeps only Modbus functions 6 (write single register) and 16 (write multiple registers). Reads
// from the scan, the identity or a liveness check can fall between the writes at unpredictable
// moments and would make an exact comparison fail. Frames before index from are skipped, so a
// caller takes frames().size() as a mark just before the action and passes it here.
QStringList writes(const std::vector<SimFrame> &frames, std::size_t from)
{
    QStringList out;
    for (std::size_t i = from; i < frames.size(); ++i)
        if (frames[i].function == 6 || frames[i].function == 16)
            out << write_text(frames[i]);
    return out;
}

// Builds the expected text in the same format as write_text. The two must change together, because
// the tests compare the strings as a whole.
QString w(int node, int address, const QString &values)
{
    return QStringLiteral("%1:%2=%3").arg(node).arg(address).arg(values);
}
} // namespace

// Qt Test runs the private slots as test functions, and a slot ending in _data supplies the rows
// for its namesake. Each test builds its own BusWindow, so no station list, connection or recorded
// frame is carried from one test or row to the next.
class TestNodeConfig : public QObject {
    Q_OBJECT
private slots:
    void layout();
    void edit_data();
    void edit();
    void remove_node_id_takes_every_entry();
    void refused_id_sends_nothing_data();
    void refused_id_sends_nothing();
    void id_beyond_scan_asks_data();
    void id_beyond_scan_asks();
    void inert_until_identity_arrives();
    void save_at_old_id_expects_no_answer();
    void declined_baud_change_sends_nothing();
    void id_above_247_is_refused_whole();
};

namespace {
// Nodes 2 and 5 listed, node 5 selected and its identity shown.
bool select_node_5(BusWindow &app)
{
    // The caller must have put nodes 2 and 5 on the bus, since item(1) is taken to be node 5. The
    // result is a bool because QVERIFY can only leave a function that returns void; callers wrap
    // the call in QVERIFY themselves.
    app.choose_settings(9600);
    if (!app.connect_and_scan(5))
        return false;
    app.window->on_station_clicked(app.window->station_list->item(1));
    // The edit button becomes enabled once the identity has arrived, so it is the signal to wait
    // for, for up to ten seconds. The name is then compared to make sure that the identity is that
    // of node 5.
    return QTest::qWaitFor([&] { return app.window->node_config->edit_config_btn->isEnabled(); }, 10000) &&
           app.window->node_config->device_name->text() == u"N5";
}
} // namespace

void TestNodeConfig::layout()
{
    BusWindow app;
    NodeConfigWindow *view = app.window->node_config;
    QStringList titles, labels;
    // The labels are sorted by their "class" property, and those of other classes are passed over.
    // "设备ID:" is expected twice among the labels, once for the information part and once for the
    // configuration part.
    for (QLabel *label : view->findChildren<QLabel *>()) {
        const QString cls = label->property("class").toString();
        if (cls == u"title")
            titles << label->text();
        else if (cls == u"label")
            labels << label->text();
    }
    QCOMPARE(titles, (QStringList{"设备信息", "设备配置"}));
    QCOMPARE(labels, (QStringList{"设备ID:", "设备名称:", "硬件版本:", "软件版本:", "设备ID:", "波特率:"}));
    for (QLabel *value : {view->device_id, view->device_name, view->hw_version, view->sw_version})
        QCOMPARE(value->property("class").toString(), QStringLiteral("value"));
    QCOMPARE(view->id_spinbox->minimum(), 1);
    // Three digits reach the box; above 247 (248..255 are reserved on the bus)
    // the id is refused with a line, never cut to two digits.
    QCOMPARE(view->id_spinbox->maximum(), 999);
    // Equal minimum and maximum widths give the box a fixed width.
    QCOMPARE(view->id_spinbox->minimumWidth(), 100);
    QCOMPARE(view->id_spinbox->maximumWidth(), 100);
    // The other tests pick a rate with setCurrentText, which selects an entry by its exact text.
    // An entry renamed or dropped here would therefore also affect the tests that use 19200 and
    // 115200.
    QStringList rates;
    for (int i = 0; i < view->baudrate_combo->count(); ++i)
        rates << view->baudrate_combo->itemText(i);
    QCOMPARE(rates, (QStringList{"110", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200", "38400",
                                 "56000", "115200", "128000", "256000"}));
    QCOMPARE(view->edit_config_btn->text(), QStringLiteral("修改配置"));
    // The button spans both columns of the grid, under the two rows.
    auto *grid = view->edit_config_btn->parentWidget()->findChild<QGridLayout *>();
    QVERIFY(grid);
    int row, column, row_span, column_span;
    grid->getItemPosition(grid->indexOf(view->edit_config_btn), &row, &column, &row_span, &column_span);
    QCOMPARE(QList<int>({row, column, row_span, column_span}), (QList<int>{2, 0, 1, 2}));
}

void TestNodeConfig::edit_data()
{
    // expected_writes holds the frames in the order they reach the bus, and stations_after the
    // list entries as "name#id".
    QTest::addColumn<int>("new_id");
    QTest::addColumn<int>("new_baudrate");
    QTest::addColumn<QStringList>("expected_writes");
    QTest::addColumn<QStringList>("stations_after");
    QTest::addColumn<bool>("connected_after");

    QTest::newRow("nothing changed") << 5 << 9600 << QStringList{} << QStringList{"N2#2", "N5#5"} << true;
    // The new id is written to node 5, then the save goes to both ids: first to 5, then to 7,
    // where the controller answers after the change. The list entry keeps its name and only its id
    // changes.
    QTest::newRow("id 5 to 7") << 7 << 9600
                               << QStringList{w(5, slave_address, "7"), w(5, save_address, "2"),
                                              w(7, save_address, "2")}
                               << QStringList{"N2#2", "N5#7"} << true;
    // A rate above 65535 does not fit into one 16-bit register, so it is sent as two, high word
    // first: 1 * 65536 + 49664 = 115200. Changing the rate ends the connection, hence the empty
    // station list.
    QTest::newRow("baud rate") << 5 << 115200
                               << QStringList{w(5, baudrate_address, "1,49664"), w(5, save_address, "2")}
                               << QStringList{} << false;
    // The rate written after the id would go to the id the controller has
    // left: the pair is refused, one change at a time.
    QTest::newRow("both") << 7 << 115200 << QStringList{} << QStringList{"N2#2", "N5#5"} << true;
}

void TestNodeConfig::edit()
{
    QFETCH(int, new_id);
    QFETCH(int, new_baudrate);
    QFETCH(QStringList, expected_writes);
    QFETCH(QStringList, stations_after);
    QFETCH(bool, connected_after);

    BusWindow app(Nodes{{.id = 2, .name = "N2"}, {.id = 5, .name = "N5"}});
    app.choose_settings(9600);
    QVERIFY(app.connect_and_scan(5));
    app.window->on_station_clicked(app.window->station_list->item(1));
    NodeConfigWindow *view = app.window->node_config;
    // The edit does nothing until the identity is shown, so the click further down must wait for
    // it.
    QTRY_COMPARE(view->device_name->text(), QStringLiteral("N5"));

    app.clear_lines();
    app.question_answer = QMessageBox::Yes;
    // Scan and identity frames lie before this mark and are left out of the comparison.
    const std::size_t mark = app.bus.frames().size();
    view->id_spinbox->setValue(new_id);
    view->baudrate_combo->setCurrentText(QString::number(new_baudrate));
    QTest::mouseClick(view->edit_config_btn, Qt::LeftButton);
    QVERIFY(app.run_on_worker([] {})); // the edit task has ended
    if (!connected_after)
        QVERIFY(app.wait_for_line(QStringLiteral("串口已断开")));
    // The list is updated in the GUI thread after the worker is done, so the comparison has to be
    // retried while events are processed.
    QTRY_COMPARE(app.stations(), stations_after);

    QCOMPARE(writes(app.bus.frames(), mark), expected_writes);
    QCOMPARE(app.window->is_connected.load(), connected_after);
    QCOMPARE(app.window->request_service->serial_connect_service.ser->is_open(), connected_after);
    // isVisibleTo asks whether the widget would show if the window were shown, so the check does
    // not depend on the window being on screen.
    if (!connected_after)
        QVERIFY(!app.window->content_widget->isVisibleTo(app.window));
    // A register found under the new id shows that the simulated controller itself has moved, not
    // just the entry in the list.
    if (new_id != 5 && !expected_writes.isEmpty())
        QVERIFY(app.bus.reg(new_id, Xqt518Nw_Address::MODBUS_SLAVE_ADDRESS).has_value());
    if (expected_writes.isEmpty() && new_id != 5) // refused: told, nothing sent
        QCOMPARE(app.boxes.size(), 1);
    // A new rate is confirmed first, and its success says how to reconnect.
    if (new_baudrate != 9600 && new_id == 5) {
        // Boxes are recorded as "title|text". Comparing the whole list also proves that exactly
        // one box was raised.
        QCOMPARE(app.boxes, QStringList{QStringLiteral("修改波特率|把站点 5 的波特率从 9600 改为 115200 并掉电保存?\n"
                                                       "完成后连接将断开, 需以 115200 波特重新连接。")});
        QTRY_COMPARE(app.window->status_notice->message(),
                     QStringLiteral("站点 5 的波特率已改为 115200 并保存; 连接已断开, 请以 115200 波特重新连接"));
    }
}

// Declining the confirmation of a new rate sends nothing.
void TestNodeConfig::declined_baud_change_sends_nothing()
{
    // With a single station on the bus, node 5 is item(0) here. question_answer is not set to Yes,
    // so the test relies on the default answer declining.
    BusWindow app(Nodes{{.id = 5, .name = "N5"}});
    app.choose_settings(9600);
    QVERIFY(app.connect_and_scan(5));
    app.window->on_station_clicked(app.window->station_list->item(0));
    NodeConfigWindow *view = app.window->node_config;
    QTRY_COMPARE(view->device_name->text(), QStringLiteral("N5"));
    const std::size_t mark = app.bus.frames().size();
    view->baudrate_combo->setCurrentText(QStringLiteral("19200"));
    QVERIFY(!view->edit_config(5, 19200));
    // The empty job runs after whatever was queued before it. A write submitted by mistake would
    // have reached the bus by now and would show up in the next comparison.
    QVERIFY(app.run_on_worker([] {}));
    QCOMPARE(writes(app.bus.frames(), mark), QStringList{});
    QCOMPARE(app.boxes.size(), 1);
    QVERIFY(app.window->is_connected.load());
}

void TestNodeConfig::remove_node_id_takes_every_entry()
{
    BusWindow app;
    // Ids 14 and 44 contain the digit 4, so matching on part of the text would remove too much.
    // The name "E#1" contains the separator of the displayed text, so its id must not be read from
    // behind the first '#'.
    for (const Station &station : {Station{4, "A"}, Station{14, "B"}, Station{4, "C"}, Station{44, "D"}, Station{4, "E#1"}})
        app.window->station_list->addItem(new StationItem(station, nullptr));
    app.window->node_config->remove_node_id(4);
    QCOMPARE(app.stations(), (QStringList{"B#14", "D#44"}));
}

void TestNodeConfig::refused_id_sends_nothing_data()
{
    QTest::addColumn<int>("new_id");
    QTest::addColumn<QString>("notice");
    const QString invalid = QStringLiteral("提示|节点ID %1 无效: 总线只能寻址 1 到 247 (0 是广播地址, 248 到 255 保留)。");
    // The spin box starts at 1 and cannot deliver 0, which is why the test using these rows calls
    // edit_config directly. 248 and 255 are the two ends of the reserved range.
    QTest::newRow("broadcast 0") << 0 << invalid.arg(0);
    QTest::newRow("reserved 248") << 248 << invalid.arg(248);
    QTest::newRow("reserved 255") << 255 << invalid.arg(255);
    QTest::newRow("held by another station") << 2 << QStringLiteral("提示|节点ID 2 已被站点 N2#2 使用。");
}

void TestNodeConfig::refused_id_sends_nothing()
{
    QFETCH(int, new_id);
    QFETCH(QString, notice);
    BusWindow app(Nodes{{.id = 2, .name = "N2"}, {.id = 5, .name = "N5"}});
    QVERIFY(select_node_5(app));
    // Clearing the recorded frames replaces the mark used elsewhere, so writes() can start at 0.
    app.bus.clear_frames();
    QVERIFY(!app.window->node_config->edit_config(new_id, 9600));
    QVERIFY(app.run_on_worker([] {}));
    QCOMPARE(app.boxes, QStringList{notice});
    QCOMPARE(writes(app.bus.frames(), 0), QStringList{}); // reads of the liveness check may come
    QCOMPARE(app.stations(), (QStringList{"N2#2", "N5#5"}));
}

void TestNodeConfig::id_beyond_scan_asks_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("expected_writes");
    // 127 is the first id beyond the scan range of 1 to 126 but still a valid address up to 247,
    // so it is asked about rather than refused. Yes leads to the same three writes as any other id
    // change.
    QTest::newRow("no") << int(QMessageBox::No) << QStringList{};
    QTest::newRow("yes") << int(QMessageBox::Yes)
                         << QStringList{w(5, slave_address, "127"), w(5, save_address, "2"), w(127, save_address, "2")};
}

void TestNodeConfig::id_beyond_scan_asks()
{
    QFETCH(int, answer);
    QFETCH(QStringList, expected_writes);
    BusWindow app(Nodes{{.id = 2, .name = "N2"}, {.id = 5, .name = "N5"}});
    QVERIFY(select_node_5(app));
    QStringList questions;
    // Only question boxes are collected, and each box is answered with the button of the current
    // row. The single expected entry shows that the confirmation and the scan warning come in one
    // question, not two.
    MessageBox::set_answerer([&](QMessageBox::Icon icon, const QString &, const QString &text) {
        if (icon == QMessageBox::Question)
            questions << text;
        return QMessageBox::StandardButton(answer);
    });
    const std::size_t mark = app.bus.frames().size();
    NodeConfigWindow *view = app.window->node_config;
    view->id_spinbox->setValue(127);
    QTest::mouseClick(view->edit_config_btn, Qt::LeftButton);
    QVERIFY(app.run_on_worker([] {}));
    QCOMPARE(questions, QStringList{QStringLiteral("把站点 5 的节点ID改为 127 并掉电保存?\n"
                                                   "注意: 节点ID 127 超出扫描范围 (1 到 126), 以后的普通扫描将找不到这个控制器。")});
    QCOMPARE(writes(app.bus.frames(), mark), expected_writes);
}

// Between the click on another station and that station's identity, the spin
// box still holds what belonged to the station before: the edit must not act.
void TestNodeConfig::inert_until_identity_arrives()
{
    BusWindow app(Nodes{{.id = 2, .name = "N2"}, {.id = 5, .name = "N5"}});
    QVERIFY(select_node_5(app));
    NodeConfigWindow *view = app.window->node_config;
    view->id_spinbox->setValue(7); // meant for node 5
    const std::size_t mark = app.bus.frames().size();
    app.window->on_station_clicked(app.window->station_list->item(0));
    // The identity task has been submitted; its result cannot have been
    // delivered yet, as this thread has not returned to its event loop.
    QCOMPARE(view->node_id.load(), 2);
    // The click moves node_id at once, while identity_id stays at -1 until an identity is shown.
    // The difference between the two is what marks the fields as stale.
    QCOMPARE(view->identity_id(), -1);
    QVERIFY(!view->edit_config_btn->isEnabled());
    // The edit is tried by a direct call, through sync_edit_config and by a click on the disabled
    // button. None of them may write the 7 meant for node 5 to node 2.
    QVERIFY(!view->edit_config(7, 9600));
    view->sync_edit_config();
    QTest::mouseClick(view->edit_config_btn, Qt::LeftButton);
    QTRY_COMPARE(view->device_name->text(), QStringLiteral("N2"));
    QVERIFY(app.run_on_worker([] {}));
    QCOMPARE(writes(app.bus.frames(), mark), QStringList{});
    QVERIFY(view->edit_config_btn->isEnabled());
    // The arriving identity overwrites the 7 left in the box with the id of the new station.
    QCOMPARE(view->id_spinbox->value(), 2);
    QCOMPARE(view->identity_id(), 2);
    QVERIFY(app.boxes.isEmpty());
}

// The controller answers at its new id at once, so the save that still goes
// to the old id is met by silence: a neutral line, not the warning.
void TestNodeConfig::save_at_old_id_expects_no_answer()
{
    BusWindow app(Nodes{{.id = 2, .name = "N2"}, {.id = 5, .name = "N5"}});
    QVERIFY(select_node_5(app));
    app.clear_lines();
    app.question_answer = QMessageBox::Yes;
    QVERIFY(app.window->node_config->edit_config(7, 9600));
    QVERIFY(app.run_on_worker([] {}));
    QTRY_COMPARE(app.stations(), (QStringList{"N2#2", "N5#7"}));
    const QStringList lines = app.lines();
    // The two checks belong together: no line may start with the general warning, and one line
    // must name node 5 as not answering. On failure the collected lines are printed.
    QVERIFY2(std::none_of(lines.begin(), lines.end(), [](const QString &l) { return l.startsWith(u"写入无应答"); }),
             qPrintable(lines.join(u'\n')));
    QVERIFY2(std::any_of(lines.begin(), lines.end(),
                         [](const QString &l) { return l.startsWith(u"节点 5") && l.contains(u"未应答"); }),
             qPrintable(lines.join(u'\n')));
}

// "250" typed into the id box stays 250 (no digit dropped) and is refused
// with a line under the box; nothing can be sent.
void TestNodeConfig::id_above_247_is_refused_whole()
{
    BusWindow app(Nodes{{.id = 2, .name = "N2"}, {.id = 5, .name = "N5"}});
    QVERIFY(select_node_5(app));
    NodeConfigWindow *view = app.window->node_config;
    // Selecting the text first makes the typed digits replace the 5. Keys are used instead of
    // setValue because typing passes through the validation of the box, where a maximum of 247
    // would reject the last digit and leave 25.
    view->id_spinbox->selectAll();
    QTest::keyClicks(view->id_spinbox, QStringLiteral("250"));
    QCOMPARE(view->id_spinbox->value(), 250);
    QVERIFY(view->id_problem->isVisibleTo(view));
    QCOMPARE(view->id_problem->text(), QStringLiteral("节点ID 250 超出范围: 只能是 1 到 247"));
    QVERIFY(!view->edit_config_btn->isEnabled());
    const std::size_t mark = app.bus.frames().size();
    // The button is disabled, so the slot is called directly to show that it refuses the id as
    // well.
    view->sync_edit_config();
    QVERIFY(app.run_on_worker([] {}));
    QCOMPARE(writes(app.bus.frames(), mark), QStringList{});
    // A valid id must clear the line and enable the button again without the station being
    // selected anew.
    view->id_spinbox->setValue(7);
    QVERIFY(!view->id_problem->isVisibleTo(view));
    QVERIFY(view->edit_config_btn->isEnabled());
}

// Supplies main() with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestNodeConfig)
#include "test_node_config.moc"
