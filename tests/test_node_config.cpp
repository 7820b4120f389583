// The node configuration view: its layout, and the change of a controller's
// node id and baud rate as the frames reach the simulated bus.
#include "support/bus_window.h"
#include "views/node_config_window.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

namespace {
constexpr int slave_address = value(Xqt518Nw_Address::MODBUS_SLAVE_ADDRESS);
constexpr int baudrate_address = value(Xqt518Nw_Address::MODBUS_RTU_BAUDRATE);
constexpr int save_address = value(Xqt518Nw_Address::POWER_DOWN_AUTO_SAVE_ENABLE);

// A write as it reached the bus: "node:address=value,value".
QString write_text(const SimFrame &frame)
{
    QStringList values;
    for (const std::uint16_t v : frame.values)
        values << QString::number(v);
    return QStringLiteral("%1:%2=%3").arg(frame.node).arg(frame.address).arg(values.join(u','));
}

QStringList writes(const std::vector<SimFrame> &frames, std::size_t from)
{
    QStringList out;
    for (std::size_t i = from; i < frames.size(); ++i)
        if (frames[i].function == 6 || frames[i].function == 16)
            out << write_text(frames[i]);
    return out;
}

QString w(int node, int address, const QString &values)
{
    return QStringLiteral("%1:%2=%3").arg(node).arg(address).arg(values);
}
} // namespace

class TestNodeConfig : public QObject {
    Q_OBJECT
private slots:
    void layout();
    void edit_data();
    void edit();
    void remove_node_id_takes_every_entry();
};

void TestNodeConfig::layout()
{
    BusWindow app;
    NodeConfigWindow *view = app.window->node_config;
    QStringList titles, labels;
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
    QCOMPARE(view->id_spinbox->maximum(), 255);
    QCOMPARE(view->id_spinbox->minimumWidth(), 100);
    QCOMPARE(view->id_spinbox->maximumWidth(), 100);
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
    QTest::addColumn<int>("new_id");
    QTest::addColumn<int>("new_baudrate");
    QTest::addColumn<QStringList>("expected_writes");
    QTest::addColumn<QStringList>("stations_after");
    QTest::addColumn<bool>("connected_after");

    QTest::newRow("nothing changed") << 5 << 9600 << QStringList{} << QStringList{"N2#2", "N5#5"} << true;
    QTest::newRow("id 5 to 7") << 7 << 9600
                               << QStringList{w(5, slave_address, "7"), w(5, save_address, "2"),
                                              w(7, save_address, "2")}
                               << QStringList{"N2#2"} << true;
    QTest::newRow("baud rate") << 5 << 115200
                               << QStringList{w(5, baudrate_address, "1,49664"), w(5, save_address, "2")}
                               << QStringList{} << false;
    QTest::newRow("both") << 7 << 115200
                          << QStringList{w(5, slave_address, "7"), w(5, baudrate_address, "1,49664"),
                                         w(5, save_address, "2"), w(7, save_address, "2")}
                          << QStringList{} << false;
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
    QTRY_COMPARE(view->device_name->text(), QStringLiteral("N5"));

    app.clear_lines();
    const std::size_t mark = app.bus.frames().size();
    view->id_spinbox->setValue(new_id);
    view->baudrate_combo->setCurrentText(QString::number(new_baudrate));
    QTest::mouseClick(view->edit_config_btn, Qt::LeftButton);
    QVERIFY(app.run_on_worker([] {})); // the edit task has ended
    if (!connected_after)
        QVERIFY(app.wait_for_line(QStringLiteral("串口已断开")));
    QTRY_COMPARE(app.stations(), stations_after);

    QCOMPARE(writes(app.bus.frames(), mark), expected_writes);
    QCOMPARE(app.window->is_connected.load(), connected_after);
    QCOMPARE(app.window->request_service->serial_connect_service.ser->is_open(), connected_after);
    if (!connected_after)
        QVERIFY(!app.window->content_widget->isVisibleTo(app.window));
    if (new_id != 5)
        QVERIFY(app.bus.reg(new_id, Xqt518Nw_Address::MODBUS_SLAVE_ADDRESS).has_value());
}

void TestNodeConfig::remove_node_id_takes_every_entry()
{
    BusWindow app;
    for (const char *text : {"A#4", "B#14", "C#4", "D#44", "E#1#4"})
        app.window->station_list->addItem(QString::fromLatin1(text));
    app.window->node_config->remove_node_id(4);
    QCOMPARE(app.stations(), (QStringList{"B#14", "D#44"}));
}

QTEST_MAIN(TestNodeConfig)
#include "test_node_config.moc"
