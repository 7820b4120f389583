// The serial connection: the request service's connect, disconnect and
// reconnect on a real port, and the main window's settings dialog, connect and
// disconnect with their log lines and flags.
#include "core/app_log.h"
#include "core/errors.h"
#include "device/serial_param.h"
#include "modbus/line_speed.h"
#include "services/request_service.h"
#include "modbus/serial_port.h"
#include "support/bus_window.h"
#include "views/log/log_view.h"
#include "views/shared/message_box.h"

#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {
// Discards each trace message, so the service tests can build a RequestService without a window.
// The tests declare the sink before the service, so it is destroyed after the service that holds
// its pointer.
struct NullSink : TraceSink {
    void log_message(const QString &) override {}
};

using DriverCall = std::function<void(RequestService &, int)>;

// One set of arguments serves both the position start and the velocity start in operations(). The
// move is relative (isabsolute is false), with a target of 200.
NormalModeParam normal_mode()
{
    NormalModeParam p;
    p.isabsolute = false;
    p.direction = 1;
    p.accel_coef = 10;
    p.decel_coef = 10;
    p.max_speed = 1000;
    p.target_position = 200;
    return p;
}

MotorParam open_loop_params()
{
    MotorParam p;
    // The loop goes over pointers, so each assignment reaches the field in p and not a copy. Every
    // field listed here gets an explicit 0; a field that is not in the list keeps what the
    // MotorParam constructor gave it.
    for (ParamInt *field : {&p.group_id, &p.motor_enable, &p.motor_position, &p.solenoid_valve, &p.subdivision,
                            &p.max_current, &p.start_speed, &p.end_speed, &p.current_decay, &p.shake_delay,
                            &p.ext_stop, &p.ext_mode, &p.blockage_threshold, &p.blockage_threshold_mode})
        *field = 0;
    return p;
}

// Shared by the PP start and the PV start in operations(), so a change made here for one of them
// also changes what the other sends.
PP_PVModeParam pp_pv_mode()
{
    PP_PVModeParam p;
    p.start_speed = 0;
    p.stop_speed = 0;
    p.accel = 1000;
    p.decel = 1000;
    p.run_speed = 1000;
    p.target_position = 200;
    // The two values have no bit in common, so the word is their sum, 48.
    p.control_word = 16 | 32;
    return p;
}

// Every controller operation, called with arguments the controller accepts.
const std::vector<std::pair<const char *, DriverCall>> &operations()
{
    // Built on the first call and kept for the life of the process, so the reference returned and
    // the indexes used by the test rows stay valid. Each entry asks the service for its driver at
    // the moment it runs and stores none, which lets the same entry be tried before a connection,
    // after a disconnect and on a new connection.
    static const std::vector<std::pair<const char *, DriverCall>> all = {
        {"device_usable", [](RequestService &s, int id) { s.driver()->device_usable(id); }},
        {"edit_device_id", [](RequestService &s, int id) { s.driver()->edit_device_id(id, id); }},
        {"edit_baudrate", [](RequestService &s, int id) { s.driver()->edit_baudrate(id, 9600); }},
        {"read_device_info", [](RequestService &s, int id) { s.driver()->read_device_info(id); }},
        {"read_device_name", [](RequestService &s, int id) { s.driver()->read_device_name(id); }},
        {"read_device_status", [](RequestService &s, int id) { s.driver()->read_device_status(id); }},
        {"read_device_type", [](RequestService &s, int id) { s.driver()->read_device_type(id); }},
        {"read_all_param", [](RequestService &s, int id) { s.driver()->read_all_param(id, 1); }},
        {"clear_motor_status", [](RequestService &s, int id) { s.driver()->clear_motor_status(id); }},
        {"clear_control_status", [](RequestService &s, int id) { s.driver()->clear_control_status(id); }},
        {"write_all_param", [](RequestService &s, int id) { s.driver()->write_all_param(id, 0, open_loop_params()); }},
        {"read_motor_position", [](RequestService &s, int id) { s.driver()->read_motor_position(id); }},
        {"set_motor_enable", [](RequestService &s, int id) { s.driver()->set_motor_enable(id, true); }},
        {"set_solenoid_value", [](RequestService &s, int id) { s.driver()->set_solenoid_value(id, 1); }},
        {"save_param_power_down", [](RequestService &s, int id) { s.driver()->save_param_power_down(id); }},
        {"stop_stepping", [](RequestService &s, int id) { s.driver()->stop_stepping(id); }},
        {"save_position_param_and_start_stepping",
         [](RequestService &s, int id) {
             s.driver()->save_position_param_and_start_stepping(id, normal_mode());
         }},
        {"save_velocity_param_and_start_stepping",
         [](RequestService &s, int id) {
             s.driver()->save_velocity_param_and_start_stepping(id, normal_mode());
         }},
        {"update_velo_target_speed", [](RequestService &s, int id) { s.driver()->update_velo_target_speed(id, 50); }},
        {"save_pp_param_and_start_stepping",
         [](RequestService &s, int id) {
             s.driver()->save_pp_param_and_start_stepping(id, pp_pv_mode());
         }},
        {"save_pv_param_and_start_stepping",
         [](RequestService &s, int id) {
             s.driver()->save_pv_param_and_start_stepping(id, pp_pv_mode());
         }},
        {"update_pv_target_speed", [](RequestService &s, int id) { s.driver()->update_pv_target_speed(id, 50); }},
        {"read_port_status", [](RequestService &s, int id) { s.driver()->read_port_status(id); }},
        {"update_port_status", [](RequestService &s, int id) { s.driver()->update_port_status(id, 0); }},
        {"read_port_config", [](RequestService &s, int id) { s.driver()->read_port_config(id); }},
        {"save_port_config", [](RequestService &s, int id) { s.driver()->save_port_config(id, 0, 0); }},
        {"get_offline_cmd_num", [](RequestService &s, int id) { s.driver()->get_offline_cmd_num(id); }},
        {"get_offline_cmd", [](RequestService &s, int id) { s.driver()->get_offline_cmd(id, 0); }},
        {"run_current_command", [](RequestService &s, int id) { s.driver()->run_current_command(id, 0); }},
        {"write_offline_cmd_num", [](RequestService &s, int id) { s.driver()->write_offline_cmd_num(id, 1); }},
        {"write_offline_cmd_to_buffer",
         [](RequestService &s, int id) {
             OfflineCmd cmd;
             cmd.number = 0;
             cmd.cmd = QStringLiteral("A");
             s.driver()->write_offline_cmd_to_buffer(id, cmd);
         }},
        {"write_offline_cmd_to_flash", [](RequestService &s, int id) { s.driver()->write_offline_cmd_to_flash(id); }},
        {"offline_auto_run", [](RequestService &s, int id) { s.driver()->offline_auto_run(id, 0); }},
        {"offline_auto_run_and_save", [](RequestService &s, int id) { s.driver()->offline_auto_run_and_save(id, 0); }},
    };
    return all;
}

// Gives the rate held by the Qt port object, not the one the device keeps; line_speed() is used
// for that. The cast is unchecked and the link is dereferenced, so call it only after
// connect_serial() has put a SerialPort there.
int port_baudrate(RequestService &service)
{
    return static_cast<SerialPort *>(service.serial_connect_service.ser.get())->port()->baudRate();
}

// Answers the settings dialog once it is open: picks the items, types the
// port, presses the named button.
void answer_settings_dialog(const std::function<void(QDialog *)> &inspect, const QString &button)
{
    // Must be called before select_serial_port(), which does not return until the dialog is
    // closed: the zero timer fires inside the dialog's own event loop. The callback and the button
    // text are captured by value because this function has returned by then.
    QTimer::singleShot(0, [inspect, button]() {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        // Without an open dialog nothing is inspected or clicked. The caller's variables then keep
        // their initial values, and its comparisons show the failure.
        if (!dialog)
            return;
        // Runs before the click, since the click may close the dialog. It may itself wait and
        // process events, as the port list tests do.
        inspect(dialog);
        // The button is matched by its exact visible text. A text that fits no button leaves the
        // dialog open and the test blocked in select_serial_port(), so a changed label has to be
        // changed in the tests too.
        for (QPushButton *b : dialog->findChildren<QPushButton *>())
            if (b->text() == button)
                b->click();
    });
}

QList<QComboBox *> dialog_boxes(QDialog *dialog)
{
    // In row order: port, baud rate, parity, data bits, stop bits.
    QList<QComboBox *> boxes;
    // A layout of another kind gives null here and the loop does not run, so the caller gets an
    // empty list. Fields that are not combo boxes are skipped, so a position in the list equals
    // the row number only while every row holds a combo box.
    auto *form = qobject_cast<QFormLayout *>(dialog->layout());
    for (int row = 0; form && row < form->rowCount(); ++row)
        if (auto *item = form->itemAt(row, QFormLayout::FieldRole))
            if (auto *box = qobject_cast<QComboBox *>(item->widget()))
                boxes << box;
    return boxes;
}

// An unreadable file and an empty one both give an empty string, so a caller can poll this until
// the text it waits for turns up.
QString read_app_log(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}
} // namespace

// QtTest runs the private slots in the order declared, and each slot with a _data partner once per
// row. The first group drives a RequestService directly on a simulated bus, except for the GUI
// thread test; the dialog and connection groups go through the main window. Each test builds its
// own bus and service or window. What they share is the application log, which a test has to empty
// before it counts records.
class TestConnection : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void operations_need_an_open_port_data();
    void operations_need_an_open_port();
    void reconnect_at_another_baud_rate();
    void reconnect_while_the_gui_thread_exchanges();
    void every_listed_baud_rate_opens_data();
    void every_listed_baud_rate_opens();
    void speed_read_back_data();
    void speed_read_back();

    void settings_dialog_rows();
    void settings_dialog_stores_and_logs_data();
    void settings_dialog_stores_and_logs();
    void settings_dialog_cancel_keeps_settings();
    void settings_dialog_while_connected_shows_notice();
    void late_port_list_is_dropped();
    void port_list_fills_the_box();

    void connect_disconnect_reconnect();
    void failed_connect_is_recorded_data();
    void failed_connect_is_recorded();
    void disconnect_before_connect_changes_nothing();

private:
    // Holds the log file and is deleted with the test object.
    QTemporaryDir dir_;
    // Path of the log, set once in initTestCase(); failed_connect_is_recorded() and
    // disconnect_before_connect_changes_nothing() truncate the file and read it back through this
    // path.
    QString app_log_;
};

void TestConnection::initTestCase()
{
    QVERIFY(dir_.isValid());
    app_log_ = dir_.filePath(QStringLiteral("app.log"));
    // The log has to be open before any test runs, because later tests take an empty file as proof
    // that no error was recorded.
    QVERIFY(AppLog::open(app_log_));
}


void TestConnection::operations_need_an_open_port_data()
{
    // The row carries only the index, and the callable stays in operations(). The row is named
    // after the operation, so a failure says which one broke.
    QTest::addColumn<int>("index");
    for (int i = 0; i < int(operations().size()); ++i)
        QTest::newRow(operations()[i].first) << i;
}

void TestConnection::operations_need_an_open_port()
{
    QFETCH(int, index);
    const DriverCall &operation = operations()[index].second;
    SimBus bus;
    bus.add_node({.id = 3});
    bus.start();
    NullSink sink;
    RequestService service(&sink);

    // Before the first connection there is no driver to use, which has its own error type. After a
    // disconnect, below, the same call is expected to fail with PortError instead.
    QVERIFY_THROWS_EXCEPTION(NotConnectedError, operation(service, 3));
    QCOMPARE(bus.frame_count(), 0);

    service.connect_serial(bus.port_name(), 9600, QStringLiteral("N"), 8, 1);
    service.disconnect_serial();
    QVERIFY_THROWS_EXCEPTION(PortError, operation(service, 3));
    // The count runs from the start of the bus, so this also shows that connecting and
    // disconnecting send no frame of their own.
    QCOMPARE(bus.frame_count(), 0);

    // Speed and stop bits differ from the first connection, so the operation has to work on the
    // newly opened port with its new settings.
    service.connect_serial(bus.port_name(), 19200, QStringLiteral("N"), 8, 2);
    operation(service, 3);
    // Needed for the loop below to mean anything: with no frames it would pass without checking
    // one.
    QVERIFY(bus.frame_count() > 0);
    // An operation may send several frames. Each must go to the node asked for, carry a valid
    // checksum and get a reply, so an argument that the simulated controller leaves unanswered
    // fails here.
    for (const SimFrame &frame : bus.frames()) {
        QCOMPARE(frame.node, 3);
        QVERIFY(frame.crc_ok);
        QVERIFY(!frame.reply.isEmpty());
    }
}

void TestConnection::reconnect_at_another_baud_rate()
{
    SimBus bus;
    bus.add_node({.id = 1});
    bus.start();
    NullSink sink;
    RequestService service(&sink);

    service.connect_serial(bus.port_name(), 9600, QStringLiteral("N"), 8, 1);
    // A weak pointer watches the first link without keeping it alive; a shared one would make the
    // expired() check below fail.
    std::weak_ptr<SerialLink> first = service.serial_connect_service.ser;
    QCOMPARE(port_baudrate(service), 9600);
    QVERIFY(service.driver()->device_usable(1));

    service.disconnect_serial();
    // Disconnecting closes the port but leaves the link object in the service, so lock() still
    // gives a pointer here. The object goes only when the next connect replaces it.
    QVERIFY(!first.lock()->is_open());
    service.disconnect_serial(); // closing a closed port does nothing

    service.connect_serial(bus.port_name(), 115200, QStringLiteral("N"), 8, 1);
    QVERIFY(first.expired()); // the old driver and its port are gone
    QCOMPARE(port_baudrate(service), 115200);
    QVERIFY(service.driver()->device_usable(1));
    // No node has id 2. The missing reply must come back as false, not as an exception, and the
    // port stays usable.
    QVERIFY(!service.driver()->device_usable(2));
}

void TestConnection::reconnect_while_the_gui_thread_exchanges()
{
    // The scan's way of talking: exchanges asked for on the GUI thread while
    // connect tasks on the worker replace the port and its driver. Each
    // exchange takes one connection's port and driver together and keeps them
    // for its length: it is answered, or fails because that port was closed.
    BusWindow app(Nodes{{.id = 1}});
    RequestService *service = app.window->request_service;
    const QString port = app.bus.port_name();
    // The first connection is finished before the reconnect task is submitted, so the loop below
    // finds a driver and a link from its first pass.
    QVERIFY(app.run_on_worker([=] { service->connect_serial(port, 9600, QStringLiteral("N"), 8, 1.0); }));
    constexpr int rounds = 20;
    // Written on the worker and read on the GUI thread, hence atomic. The task's lambda holds its
    // own copy of the shared pointer, so the counter survives if a failed check leaves this
    // function early.
    auto reconnects = std::make_shared<std::atomic<int>>(0);
    app.loop->submit([=]() -> QCoro::Task<> {
        for (int i = 0; i < rounds; ++i) {
            service->disconnect_serial();
            service->connect_serial(port, 9600, QStringLiteral("N"), 8, 1.0);
            // Counted after the connect, so when the count reaches 20 the last connection is
            // already in place and the checks after the loop can use it.
            ++*reconnects;
            co_await QCoro::sleepFor(std::chrono::milliseconds(1)); // lets the GUI thread's exchanges in
        }
    });

    // Whether one of them got through between two reconnects is the
    // scheduler's choice; that each is answered or fails with the port's
    // error (anything else fails the test), is not.
    QDeadlineTimer deadline(30000);
    // The deadline keeps a stuck worker from hanging the test for good; the comparison of the
    // count after the loop then reports it.
    while (*reconnects < rounds && !deadline.hasExpired()) {
        try {
            service->driver()->device_usable(1);
        } catch (const PortError &) {
            // the pair taken was closed by the disconnect that followed
        }
        // The link must be there at any moment of a reconnect, even between the disconnect and the
        // next connect, because a disconnect closes the old link without removing it.
        QVERIFY(service->serial_link());
    }
    QCOMPARE(reconnects->load(), rounds);
    // With no more reconnects under way, the accessor and the member must name the same link. The
    // comparison would mean little earlier, while the worker could replace the link between the
    // two reads.
    QCOMPARE(service->serial_link(), service->serial_connect_service.ser);
    QVERIFY(service->driver()->device_usable(1));
}

void TestConnection::every_listed_baud_rate_opens_data()
{
    QTest::addColumn<int>("baudrate");
    // Rows come from the program's own list, so a rate added there is tested without a change
    // here.
    for (const Baudrate b : all_baudrates)
        QTest::newRow(QByteArray::number(static_cast<int>(b)).constData()) << static_cast<int>(b);
}

void TestConnection::every_listed_baud_rate_opens()
{
    QFETCH(int, baudrate);
    SimBus bus;
    bus.add_node({.id = 1});
    bus.start();
    NullSink sink;
    RequestService service(&sink);
    service.connect_serial(bus.port_name(), baudrate, QStringLiteral("N"), 8, 1);
    QCOMPARE(port_baudrate(service), baudrate);
    // The rate the device itself keeps, read back from its driver.
    auto *port = static_cast<SerialPort *>(service.serial_connect_service.ser.get())->port();
    // The descriptor is asked directly, because the Qt object could report the requested rate even
    // if the device kept another. The result is optional, so a rate that cannot be read fails the
    // comparison too.
    QCOMPARE(line_speed(int(port->handle())), std::optional<long>(baudrate));
    QVERIFY(service.driver()->device_usable(1));
}

void TestConnection::speed_read_back_data()
{
    QTest::addColumn<long>("actual");
    QTest::addColumn<long>("wanted");
    QTest::addColumn<bool>("matches");
    QTest::newRow("exact") << 9600L << 9600L << true;
    // 115384 is 184 above 115200, about 0.16 %, the kind of small error a clock divisor leaves.
    QTest::newRow("divisor within 2 %") << 115384L << 115200L << true;
    // 250880 is 5120 below 256000, exactly 2 % of the wanted rate, so the limit itself still
    // counts as a match.
    QTest::newRow("2 % below") << 250880L << 256000L << true;
    QTest::newRow("clamped to the range") << 115200L << 256000L << false;
    // 57600 is 1600 above 56000, about 2.9 %. The two are close enough to be mistaken for each
    // other, and this row keeps the tolerance from being widened past that gap.
    QTest::newRow("nearest standard rate") << 57600L << 56000L << false;
    QTest::newRow("fallback rate") << 9600L << 14400L << false;
}

void TestConnection::speed_read_back()
{
    QFETCH(long, actual);
    QFETCH(long, wanted);
    // QTEST compares the result with the row's "matches" column.
    QTEST(speed_matches(actual, wanted), "matches");
}

void TestConnection::settings_dialog_rows()
{
    BusWindow app;
    QStringList labels;
    QList<QStringList> items;
    QStringList current;
    bool editable = false;
    QString title;
    // The lambda fills these locals by reference. They are still alive when it runs, because
    // select_serial_port() below blocks until the dialog is closed.
    answer_settings_dialog(
        [&](QDialog *dialog) {
            title = dialog->windowTitle();
            auto *form = qobject_cast<QFormLayout *>(dialog->layout());
            for (int row = 0; form && row < form->rowCount(); ++row)
                if (auto *item = form->itemAt(row, QFormLayout::LabelRole))
                    labels << qobject_cast<QLabel *>(item->widget())->text();
            const auto boxes = dialog_boxes(dialog);
            for (QComboBox *box : boxes) {
                QStringList texts;
                for (int i = 0; i < box->count(); ++i)
                    texts << box->itemText(i);
                items << texts;
                current << box->currentText();
            }
            editable = !boxes.isEmpty() && boxes.first()->isEditable();
        },
        QStringLiteral("取消"));
    app.window->select_serial_port();

    QCOMPARE(title, QStringLiteral("串口设置"));
    QCOMPARE(labels, (QStringList{"串口:", "波特率:", "校验:", "数据位:", "停止位:"}));
    // Checked before the lists are indexed, since items[1] to items[4] do not exist if the dialog
    // was not read.
    QCOMPARE(items.size(), 5);
    // Typing a name has to be possible: the other tests use a pseudo-terminal, which is never in
    // the list.
    QVERIFY(editable);
    // The order matters as well as the contents, because settings_dialog_stores_and_logs() picks
    // rates by row: row 0 is 110, row 11 is 115200 and row 13 is 256000.
    QCOMPARE(items[1], (QStringList{"110", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200", "38400",
                                    "56000", "115200", "128000", "256000"}));
    QCOMPARE(items[2], (QStringList{"None", "Even", "Odd", "Mark", "Space"}));
    // 8 comes first as the default, so the row is not the value minus five: row 1 is 5 bits and
    // row 3 is 7 bits.
    QCOMPARE(items[3], (QStringList{"8", "5", "6", "7"}));
    QCOMPARE(items[4], (QStringList{"1", "1.5", "2"}));
    // mid(1) leaves out the port box, whose text depends on the machine running the test.
    QCOMPARE(current.mid(1), (QStringList{"9600", "None", "8", "1"}));
}

void TestConnection::settings_dialog_stores_and_logs_data()
{
    // The four _row columns are positions in the combo boxes, with -1 for a box left as it opened.
    // The other columns hold what the window must store and the end of the line it must log.
    QTest::addColumn<int>("baudrate_row");
    QTest::addColumn<int>("parity_row");
    QTest::addColumn<int>("databits_row");
    QTest::addColumn<int>("stopbits_row");
    QTest::addColumn<int>("baudrate");
    QTest::addColumn<QString>("parity");
    QTest::addColumn<QString>("letter");
    QTest::addColumn<int>("databits");
    QTest::addColumn<double>("stopbits");
    QTest::addColumn<QString>("line_end");
    QTest::newRow("defaults") << -1 << -1 << -1 << -1 << 9600 << "None" << "N" << 8 << 1.0
                              << ", Baudrate: 9600, Parity: N, Data Bits: 8, Stop Bits: 1";
    // Row 13 is 256000, parity row 3 is Mark, data bits row 3 is 7 and stop bits row 1 is 1.5. The
    // log shows the parity by its letter, M, and whole stop bits without a decimal: 1.5 here, but
    // 1 in the first row.
    QTest::newRow("1.5 stop bits, mark") << 13 << 3 << 3 << 1 << 256000 << "Mark" << "M" << 7 << 1.5
                                         << ", Baudrate: 256000, Parity: M, Data Bits: 7, Stop Bits: 1.5";
    QTest::newRow("space, 5 bits, 2 stop") << 0 << 4 << 1 << 2 << 110 << "Space" << "S" << 5 << 2.0
                                           << ", Baudrate: 110, Parity: S, Data Bits: 5, Stop Bits: 2";
    QTest::newRow("even") << 11 << 1 << 0 << 0 << 115200 << "Even" << "E" << 8 << 1.0
                          << ", Baudrate: 115200, Parity: E, Data Bits: 8, Stop Bits: 1";
    QTest::newRow("odd") << 10 << 2 << 2 << 0 << 56000 << "Odd" << "O" << 6 << 1.0
                         << ", Baudrate: 56000, Parity: O, Data Bits: 6, Stop Bits: 1";
}

void TestConnection::settings_dialog_stores_and_logs()
{
    QFETCH(int, baudrate_row);
    QFETCH(int, parity_row);
    QFETCH(int, databits_row);
    QFETCH(int, stopbits_row);
    BusWindow app;
    const QString port = app.bus.port_name(); // a pseudo-terminal: typed, never listed
    answer_settings_dialog(
        [&](QDialog *dialog) {
            const auto boxes = dialog_boxes(dialog);
            // Returning early avoids indexing boxes that are not there. The button is still
            // clicked afterwards, so the dialog closes and the comparisons below report the
            // problem.
            if (boxes.size() != 5)
                return;
            boxes[0]->setEditText(port);
            // Box 0 is the port, so the setting at position i belongs to box i + 1.
            const int rows[] = {baudrate_row, parity_row, databits_row, stopbits_row};
            for (int i = 0; i < 4; ++i)
                if (rows[i] >= 0)
                    boxes[i + 1]->setCurrentIndex(rows[i]);
        },
        QStringLiteral("确定"));
    app.window->select_serial_port();

    // Compared as an optional, so a port that was never stored fails cleanly. It comes before the
    // lines below, which dereference the other settings and need them to be set.
    QCOMPARE(app.window->selected_port, std::optional<QString>(port));
    QTEST(*app.window->selected_baudrate, "baudrate");
    QTEST(*app.window->selected_parity, "parity");
    QTEST(*app.window->selected_parity_short, "letter");
    QTEST(*app.window->selected_databits, "databits");
    QTEST(*app.window->selected_stopbits, "stopbits");
    QFETCH(QString, line_end);
    // The port name is different on each run, so only the part after it is in the data rows.
    QVERIFY(app.wait_for_line(QStringLiteral("Selected port: ") + port + line_end));
}

void TestConnection::settings_dialog_cancel_keeps_settings()
{
    BusWindow app;
    // Neither path is opened in this test; they are only names to tell the kept setting from the
    // edited one.
    app.choose_settings(19200, QStringLiteral("/dev/kept"));
    answer_settings_dialog([](QDialog *dialog) { dialog_boxes(dialog).value(0)->setEditText("/dev/other"); },
                           QStringLiteral("取消"));
    app.window->select_serial_port();
    QCOMPARE(app.window->selected_port, std::optional<QString>("/dev/kept"));
    QCOMPARE(app.window->selected_baudrate, std::optional<int>(19200));
    // Success is the wait running out: no such line may appear within 100 ms.
    QVERIFY(!app.wait_for_line([](const QString &l) { return l.startsWith("Selected port: "); }, 100));
}

void TestConnection::settings_dialog_while_connected_shows_notice()
{
    BusWindow app(Nodes{{.id = 1}});
    app.choose_settings();
    QVERIFY(app.connect_and_scan(1));
    app.window->select_serial_port();
    // Message boxes are recorded as "title|text", and the whole list is compared, so a second box
    // would fail the test too.
    QCOMPARE(app.boxes, QStringList{"提示|串口已连接。"});
    QVERIFY(app.window->port_combo.isNull()); // no dialog was built
}

void TestConnection::late_port_list_is_dropped()
{
    BusWindow app;
    QStringList filled;
    answer_settings_dialog(
        [&](QDialog *dialog) {
            // A list that arrives while the dialog is open fills its box, after
            // a name the user typed, which stays.
            QComboBox *box = dialog_boxes(dialog).value(0);
            // Opening the dialog starts a port listing of its own. Waiting for its result, either
            // items or the warning box, keeps it from arriving after the clear below and mixing
            // with the names sent by hand.
            QTest::qWaitFor([&]() { return box->count() > 0 || !app.boxes.isEmpty(); }, 5000);
            box->clear();
            box->setEditText(QStringLiteral("/tmp/typed"));
            emit app.window->fill_serial_port_signal({"/dev/ttyA", "/dev/ttyB"});
            // The list may be delivered through the event loop, so the wait lets events run until
            // both names are in.
            QTest::qWaitFor([&]() { return box->count() == 2; }, 5000);
            for (int i = 0; i < box->count(); ++i)
                filled << box->itemText(i);
            // The current text goes last, after the items: the typed name must survive the filling
            // without becoming an item or being replaced by the first port.
            filled << box->currentText();
        },
        QStringLiteral("取消"));
    app.window->select_serial_port();
    QCOMPARE(filled, (QStringList{"/dev/ttyA", "/dev/ttyB", "/tmp/typed"}));
    // The dialog is gone: a list that comes now has nowhere to go.
    QVERIFY(app.window->port_combo.isNull());
    // Sent with no dialog open; the events are then processed so that a queued delivery happens
    // inside this test. The handler must cope with the null box.
    emit app.window->fill_serial_port_signal({"/dev/ttyC"});
    QCoreApplication::processEvents();
    QVERIFY(app.window->port_combo.isNull());
}

void TestConnection::port_list_fills_the_box()
{
    // The system's own ports, in the order listed; none gives the warning.
    BusWindow app;
    // Asked for before the dialog opens, to have something to compare with. The test therefore
    // depends on the machine's ports staying the same while it runs.
    const QStringList system_ports = app.window->request_service->list_serial_ports();
    QStringList items;
    answer_settings_dialog(
        [&](QDialog *dialog) {
            QComboBox *box = dialog_boxes(dialog).value(0);
            QTest::qWaitFor([&]() { return box->count() > 0 || !app.boxes.isEmpty(); }, 5000);
            for (int i = 0; i < box->count(); ++i)
                items << box->itemText(i);
            // Added only when there are items, so a machine without ports gives an empty list and
            // not a list with one empty string.
            if (!items.isEmpty())
                items << box->currentText();
        },
        QStringLiteral("取消"));
    app.window->select_serial_port();
    if (system_ports.isEmpty()) {
        QCOMPARE(items, QStringList{});
        QCOMPARE(app.boxes, QStringList{"No Ports Found|No serial ports detected!"});
    } else {
        // The first port must be preselected: with ports a and b the recorded list is a, b, a.
        QCOMPARE(items, system_ports + QStringList{system_ports.first()});
        QCOMPARE(app.boxes, QStringList{});
    }
}

void TestConnection::connect_disconnect_reconnect()
{
    BusWindow app(Nodes{{.id = 1, .name = "AXIS"}});
    app.choose_settings(9600);
    QVERIFY(app.connect_and_scan(1));
    QVERIFY(app.window->is_connected);
    QCOMPARE(app.lines().first(), QStringLiteral("串口已连接"));
    QCOMPARE(app.lines().at(1), QStringLiteral("正在扫描站点 1..."));
    QCOMPARE(app.stations(), QStringList{"AXIS#1"});

    app.window->station_list->item(0)->setSelected(true);
    // Opens the station's page, so that the checks after the disconnect show it being hidden again
    // and not merely never shown.
    app.window->on_station_clicked(app.window->station_list->item(0));
    QVERIFY(app.window->content_widget->isVisibleTo(app.window));

    // Cleared so that the waits and the first() check below can match only lines written from here
    // on.
    app.clear_lines();
    app.window->disconnect_serial();
    QVERIFY(app.wait_for_line(QStringLiteral("串口已断开")));
    // The flag and the station list may change after the log line appears, so both are polled
    // instead of read once.
    QTRY_VERIFY(!app.window->is_connected);
    QTRY_COMPARE(app.window->station_list->count(), 0);
    QVERIFY(!app.window->content_widget->isVisibleTo(app.window));
    QVERIFY(!app.window->tab_buttons->isVisibleTo(app.window));
    // The service keeps the closed link after a disconnect, which is why it can still be asked
    // here.
    QVERIFY(!app.window->request_service->serial_connect_service.ser->is_open());

    app.clear_lines();
    app.choose_settings(115200);
    // A second connection in the same window, at another speed, must list the station once, with
    // nothing left over from the first scan.
    QVERIFY(app.connect_and_scan(1));
    QCOMPARE(app.lines().first(), QStringLiteral("串口已连接"));
    QCOMPARE(app.stations(), QStringList{"AXIS#1"});
    QCOMPARE(port_baudrate(*app.window->request_service), 115200);
}

void TestConnection::failed_connect_is_recorded_data()
{
    QTest::addColumn<QString>("port"); // "-": no settings chosen; "bus": the simulated bus
    QTest::addColumn<double>("stopbits");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing port") << "/dev/no-such-port" << 1.0 << "/dev/no-such-port";
    QTest::newRow("empty port name") << "" << 1.0 << "未选择串口";
    QTest::newRow("no settings") << "-" << 1.0 << "请先在串口设置中选择串口";
    // This port exists and opens in other tests, so the stop bits alone make this row fail; the
    // message has to name the value.
    QTest::newRow("1.5 stop bits") << "bus" << 1.5 << "1.5";
}

void TestConnection::failed_connect_is_recorded()
{
    QFETCH(QString, port);
    QFETCH(double, stopbits);
    QFETCH(QString, message);
    BusWindow app(Nodes{{.id = 1}});
    // The "-" row skips the whole block, leaving the window as it was built, with no setting
    // chosen.
    if (port != u"-") {
        app.choose_settings(9600, port == u"bus" ? app.bus.port_name() : port);
        // The empty name is stored directly, so the window has a port setting that is present but
        // empty. That is a different case from no setting at all, and it has its own message.
        if (port.isEmpty())
            app.window->selected_port = QString();
        app.window->selected_stopbits = stopbits;
    }
    // Emptied just before the attempt, so the single record counted below can come only from this
    // connect.
    QFile::resize(app_log_, 0);
    app.window->connect_serial();
    QTRY_VERIFY(read_app_log(app_log_).contains(message));
    const QStringList records = read_app_log(app_log_).split(u'\n', Qt::SkipEmptyParts);
    // One failure gives one record on one line; a second report of the same error, or a message
    // spread over lines, would raise the count.
    QCOMPARE(records.size(), 1);
    QVERIFY(records.first().contains(QStringLiteral(" - ERROR - ")));
    // The same failure in the log view, and nothing else happens.
    QTRY_VERIFY(app.window->log_viewer->lines().size() == 1);
    QVERIFY(app.window->log_viewer->lines().first().startsWith(QStringLiteral("错误: ")));
    QVERIFY(app.window->log_viewer->lines().first().contains(message));
    QVERIFY(!app.window->is_connected);
    // Matters most for the "bus" row, where a node is there to answer: the refusal must come
    // before anything is sent.
    QCOMPARE(app.bus.frame_count(), 0);
    QCOMPARE(app.lines().size(), 1);
}

void TestConnection::disconnect_before_connect_changes_nothing()
{
    BusWindow app(Nodes{{.id = 1}});
    QFile::resize(app_log_, 0);
    app.window->disconnect_serial();
    QVERIFY(app.run_on_worker([] {})); // the disconnect task has run by now
    // Delivers whatever the disconnect task posted to the GUI thread. Without it the checks below
    // could pass simply because a line had not arrived yet.
    QCoreApplication::processEvents();
    QVERIFY(app.lines().isEmpty());
    QVERIFY(read_app_log(app_log_).isEmpty());
    QVERIFY(!app.window->is_connected);
}

QTEST_MAIN(TestConnection)
#include "test_connection.moc"
