// The port test view against a simulated controller through the real stack:
// task loop, request service, driver, QSerialPort on the bus's pseudo-terminal.
#include "support/app_fixture.h"
#include "views/ports/port_config_window.h"
#include "views/shared/status_light.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSemaphore>
#include <QStackedWidget>
#include <QtTest>

#include <atomic>
#include <memory>

using A = Xqt518Nw_Address;

namespace {

constexpr int node = 3;
const QStringList line_names{"P1", "P2", "P3", "P4", "P5", "P6", "P7", "EXT1", "EXT2", "ENC1", "ENC2", "P8"};

bool is(const SimFrame &f, int function, A address) { return f.function == function && f.address == value(address); }

} // namespace

class TestPortTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> app;
    PortConfigWindow *view = nullptr;

    // Names of the lit lights, in bit order.
    QStringList lit() const
    {
        QStringList out;
        const auto lights = view->lights();
        for (int bit = 0; bit < 12; ++bit)
            if (lights[bit]->is_on())
                out << line_names[bit];
        return out;
    }

    int count(int function, A address, int from = 0) const
    {
        const auto frames = app->bus.frames();
        int n = 0;
        for (int i = from; i < int(frames.size()); ++i)
            n += is(frames[i], function, address);
        return n;
    }

    QList<std::vector<std::uint16_t>> writes(A address) const
    {
        QList<std::vector<std::uint16_t>> out;
        for (const SimFrame &f : app->bus.frames())
            if ((f.function == 6 || f.function == 16) && f.address == value(address))
                out << f.values;
        return out;
    }

    void set_config(std::uint16_t direction, std::uint32_t config)
    {
        app->bus.set_reg(node, A::GPIO_DIRECTION, direction);
        const auto address = std::uint16_t(value(A::GPIO_CONFIGURATION));
        app->bus.set_reg(node, address, std::uint16_t(config >> 16));
        app->bus.set_reg(node, std::uint16_t(address + 1), std::uint16_t(config));
    }

    void enter_view()
    {
        app->window->into_port_test = true;
        view->update_port_status();
    }

    // The count of status reads that a task submitted now sees: every task
    // submitted before it has run up to its first sleep by then.
    int status_reads_seen_by_next_task()
    {
        std::atomic<int> seen{-1};
        app->loop->submit_call([&] { seen = count(3, A::GPIO_VALUE); });
        [&] { QTRY_VERIFY(seen >= 0); }();
        return seen;
    }

private slots:
    void initTestCase()
    {
        app = std::make_unique<AppFixture>(Nodes{{.id = node, .name = {}}});
        QCOMPARE(app->connect_port(), QString());
        // The main window's own view, on its page, as a station click and the
        // view button leave it.
        view = app->window->port_view();
        app->window->show_main_window();
        app->window->stacked_widget->setCurrentWidget(view);
        app->window->show();
    }

    void init()
    {
        // No monitor from an earlier case, a controller with every line an
        // input and low, and an empty frame log.
        app->window->into_port_test = false;
        QTRY_VERIFY(!view->port_monitor_running());
        view->port_monitor->setChecked(true);
        QTRY_VERIFY(!view->port_monitor_running());
        view->node_id = node;
        set_config(0, 0);
        app->bus.set_inputs(node, 0);
        app->bus.set_reg(node, A::GPIO_VALUE, 0);
        app->bus.clear_frames();
    }

    void cleanupTestCase()
    {
        app->window->into_port_test = false;
        QTRY_VERIFY(!view->port_monitor_running());
        app.reset();
    }

    void paints_status_bits_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("0x0805") << 0x0805 << QStringList{"P1", "P3", "P8"};
        QTest::newRow("ext and enc lines") << 0xF780 << QStringList{"EXT1", "EXT2", "ENC1", "ENC2"};
    }
    void paints_status_bits()
    {
        QFETCH(int, status);
        QFETCH(QStringList, expected);
        app->bus.set_inputs(node, std::uint16_t(status));
        enter_view();
        QTRY_COMPARE(lit(), expected);
    }

    // A click on an output port's light: read the configuration, read the
    // status, change the port's bit, write.
    void click_drives_output_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("inputs");
        QTest::addColumn<int>("outputs");
        QTest::addColumn<int>("written");
        QTest::newRow("P2 on") << 2 << 0x0002 << 0x0005 << 0x0000 << 0x0007;
        QTest::newRow("P8 on, bit 11") << 8 << 0x0800 << 0x0001 << 0x0000 << 0x0801;
        QTest::newRow("P1 off") << 1 << 0x0801 << 0x0000 << 0x0801 << 0x0800;
    }
    void click_drives_output()
    {
        QFETCH(int, port);
        QFETCH(int, direction);
        QFETCH(int, inputs);
        QFETCH(int, outputs);
        QFETCH(int, written);
        set_config(std::uint16_t(direction), 0);
        app->bus.set_inputs(node, std::uint16_t(inputs));
        app->bus.set_reg(node, A::GPIO_VALUE, std::uint16_t(outputs));
        StatusLight *light = view->lights()[PortConfigWindow::port_bit(port)];
        const bool was_on = (outputs >> PortConfigWindow::port_bit(port)) & 1;
        enter_view();
        QTRY_COMPARE(light->is_on(), was_on);
        app->bus.clear_frames();

        QTest::mouseClick(light, Qt::LeftButton);
        QCOMPARE(light->is_on(), !was_on);
        QTRY_COMPARE(writes(A::GPIO_VALUE).size(), 1);
        QCOMPARE(writes(A::GPIO_VALUE).first(), std::vector<std::uint16_t>{std::uint16_t(written)});
        QCOMPARE(*app->bus.reg(node, A::GPIO_VALUE), std::uint16_t(written | (inputs & ~direction)));
        QCOMPARE(writes(A::GPIO_DIRECTION).size(), 0);
    }

    // A click on an input port or on a line without a handler toggles the look
    // only; the next monitor cycle paints the controller's state again.
    void click_sends_nothing_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("direction");
        QTest::addColumn<bool>("handled"); // the click reads the configuration
        QTest::newRow("P2 input") << "P2" << 0x0000 << true;
        QTest::newRow("P8 input, bit 7 set") << "P8" << 0x0080 << true;
        QTest::newRow("EXT1") << "EXT1" << 0xFFFF << false;
        QTest::newRow("EXT2") << "EXT2" << 0xFFFF << false;
        QTest::newRow("ENC1") << "ENC1" << 0xFFFF << false;
        QTest::newRow("ENC2") << "ENC2" << 0xFFFF << false;
    }
    void click_sends_nothing()
    {
        QFETCH(QString, line);
        QFETCH(int, direction);
        QFETCH(bool, handled);
        set_config(std::uint16_t(direction), 0);
        app->bus.set_inputs(node, 0x0005);
        app->bus.set_reg(node, A::GPIO_VALUE, 0x0005); // outputs too, for the rows with every port an output
        StatusLight *light = view->lights()[line_names.indexOf(line)];
        enter_view();
        QTRY_COMPARE(lit(), (QStringList{"P1", "P3"}));
        const int from = app->bus.frame_count();

        QTest::mouseClick(light, Qt::LeftButton);
        QVERIFY(light->is_on());
        if (handled)
            QTRY_COMPARE(count(3, A::GPIO_DIRECTION, from), 1);
        // A status read after the click's own reads: its paint greys the light.
        const int after = app->bus.frame_count();
        QTRY_VERIFY(count(3, A::GPIO_VALUE, after) >= 1);
        QTRY_COMPARE(lit(), (QStringList{"P1", "P3"}));
        QCOMPARE(count(3, A::GPIO_DIRECTION, from), handled ? 1 : 0);
        QCOMPARE(writes(A::GPIO_VALUE).size(), 0);
    }

    void read_config_fills_selectors_data()
    {
        QTest::addColumn<int>("direction");
        QTest::addColumn<qint64>("config");
        QTest::addColumn<QStringList>("shown"); // direction/function of P1 to P8, then the switch
        const QString in = QStringLiteral("INPUT/FLOATING");
        QTest::newRow("P1 and P8 outputs, AIN")
            << 0x0801 << qint64(0x00430000)
            << QStringList{"OUTPUT/OD", in, in, in, in, in, in, "OUTPUT/PP", "AIN"};
        QTest::newRow("switch 2 is EXT2") << 0x0000 << qint64(0x00020000)
                                          << QStringList{in, in, in, in, in, in, in, in, "EXT2"};
        QTest::newRow("input functions, unnamed bits set")
            << 0xF780 << qint64(0xFF3DC0E4)
            << QStringList{in, "INPUT/IPU", "INPUT/IPD", "INPUT/AIN", in, in, in, in, "EXT2"};
        QTest::newRow("output function without a name")
            << 0x0001 << qint64(0x00000003) << QStringList{"OUTPUT/PP", in, in, in, in, in, in, in, "EXT2"};
    }
    void read_config_fills_selectors()
    {
        QFETCH(int, direction);
        QFETCH(qint64, config);
        QFETCH(QStringList, shown);
        // Start from the opposite of what the read must show.
        for (QComboBox *combo : view->direction_combos())
            combo->setCurrentIndex(1);
        for (QComboBox *combo : view->config_combos())
            combo->setCurrentIndex(1);
        (shown.last() == "AIN" ? view->ext2_radio : view->ain_radio)->setChecked(true);
        set_config(std::uint16_t(direction), std::uint32_t(config));

        QTest::mouseClick(view->read_config_btn, Qt::LeftButton);
        auto current = [&] {
            QStringList out;
            for (int k = 0; k < 8; ++k)
                out << view->direction_combos()[k]->currentText() + "/" + view->config_combos()[k]->currentText();
            out << (view->ain_radio->isChecked() ? "AIN" : "EXT2");
            return out;
        };
        QTRY_COMPARE(current(), shown);
        for (int k = 0; k < 8; ++k) {
            QComboBox *combo = view->config_combos()[k];
            QStringList entries;
            for (int i = 0; i < combo->count(); ++i)
                entries << combo->itemText(i);
            const QStringList expected = shown[k].startsWith("OUTPUT") ? QStringList{"OD", "PP"}
                                                                       : QStringList{"FLOATING", "IPU", "IPD", "AIN"};
            QCOMPARE(entries, expected);
        }
        QCOMPARE(writes(A::GPIO_DIRECTION).size() + writes(A::GPIO_CONFIGURATION).size(), qsizetype(0));
    }

    void direction_change_refills_functions()
    {
        view->port_direction_combo3->setCurrentIndex(0);
        view->port_config_combo3->setCurrentIndex(2);
        view->port_direction_combo3->setCurrentText("OUTPUT");
        QCOMPARE(view->port_config_combo3->count(), 2);
        QCOMPARE(view->port_config_combo3->currentText(), QStringLiteral("OD"));
        QCOMPARE(view->port_config_combo3->itemText(1), QStringLiteral("PP"));
        view->port_direction_combo3->setCurrentText("INPUT");
        QCOMPARE(view->port_config_combo3->count(), 4);
        QCOMPARE(view->port_config_combo3->currentText(), QStringLiteral("FLOATING"));
        QCOMPARE(app->bus.frame_count(), 0);
    }

    // Saving reads the present values and changes only the bits that the
    // selectors and the switch stand for.
    void save_merges_selections_data()
    {
        QTest::addColumn<int>("choice"); // index of every selector
        QTest::addColumn<bool>("ain");
        QTest::addColumn<int>("direction_before");
        QTest::addColumn<qint64>("config_before");
        QTest::addColumn<int>("direction_after");
        QTest::addColumn<qint64>("config_after");
        QTest::newRow("all INPUT/FLOATING, EXT2")
            << 0 << false << 0xFFFF << qint64(0xFFFFFFFF) << 0xF780 << qint64(0xFF3DC000);
        QTest::newRow("all OUTPUT/PP, AIN") << 1 << true << 0x0000 << qint64(0) << 0x087F << qint64(0x00431555);
    }
    void save_merges_selections()
    {
        QFETCH(int, choice);
        QFETCH(bool, ain);
        QFETCH(int, direction_before);
        QFETCH(qint64, config_before);
        QFETCH(int, direction_after);
        QFETCH(qint64, config_after);
        for (QComboBox *combo : view->direction_combos())
            combo->setCurrentIndex(choice);
        for (QComboBox *combo : view->config_combos())
            combo->setCurrentIndex(choice);
        (ain ? view->ain_radio : view->ext2_radio)->setChecked(true);
        set_config(std::uint16_t(direction_before), std::uint32_t(config_before));

        QTest::mouseClick(view->save_config_btn, Qt::LeftButton);
        QTRY_COMPARE(writes(A::GPIO_CONFIGURATION).size(), 1);
        const std::vector<std::uint16_t> direction_words{std::uint16_t(direction_after)};
        const std::vector<std::uint16_t> config_words{std::uint16_t(config_after >> 16), std::uint16_t(config_after)};
        QCOMPARE(writes(A::GPIO_DIRECTION).size(), 1);
        QCOMPARE(writes(A::GPIO_DIRECTION).first(), direction_words);
        QCOMPARE(writes(A::GPIO_CONFIGURATION).first(), config_words);
    }

    // The monitor ends when the box is unticked or the view is left: all
    // twelve lights grey, and no more status reads.
    void monitor_ends_data()
    {
        QTest::addColumn<bool>("leave_view");
        QTest::newRow("box unticked") << false;
        QTest::newRow("view left") << true;
    }
    void monitor_ends()
    {
        QFETCH(bool, leave_view);
        app->bus.set_inputs(node, 0x0FFF);
        enter_view();
        QTRY_COMPARE(lit(), line_names);

        if (leave_view)
            app->window->into_port_test = false;
        else
            view->port_monitor->setChecked(false);
        QTRY_COMPARE(lit(), QStringList());
        QTRY_VERIFY(!view->port_monitor_running());
        const int reads = count(3, A::GPIO_VALUE);
        QTest::qWait(700); // longer than one poll: a loop still running would read again
        QCOMPARE(count(3, A::GPIO_VALUE), reads);
    }

    // One monitor loop at a time: entering the view again or ticking the box
    // again while a loop runs keeps that loop.
    void one_monitor_loop()
    {
        enter_view();
        view->update_port_status();
        view->update_port_status();
        QCOMPARE(status_reads_seen_by_next_task(), 1);

        // Hold the worker while the box goes off and on, so that both of its
        // tasks see it ticked: two loops more would read twice at once.
        QSemaphore gate;
        app->loop->submit_call([&] { gate.acquire(); });
        const int before = count(3, A::GPIO_VALUE);
        view->port_monitor->setChecked(false);
        view->port_monitor->setChecked(true);
        gate.release();
        QVERIFY(status_reads_seen_by_next_task() - before <= 1); // the running loop may wake once meanwhile
        QVERIFY(view->port_monitor_running());

        app->bus.set_inputs(node, 0x0002); // the running loop still paints
        QTRY_COMPARE(lit(), QStringList{"P2"});
    }

    // A status read without an answer ends the loop with the lights as they
    // were; entering the view again starts polling again.
    void failed_read_ends_monitor()
    {
        app->bus.set_inputs(node, 0x0001);
        enter_view();
        QTRY_COMPARE(lit(), QStringList{"P1"});
        app->bus.set_noreply(std::uint16_t(value(A::GPIO_VALUE)), true);
        QTRY_VERIFY(!view->port_monitor_running());
        QCOMPARE(lit(), QStringList{"P1"});

        app->bus.clear_faults();
        app->bus.set_inputs(node, 0x0002);
        view->update_port_status();
        QTRY_COMPARE(lit(), QStringList{"P2"});
    }

    // Without a selected station the buttons and the lights send nothing.
    void no_node_sends_nothing()
    {
        view->node_id = -1;
        set_config(0x087F, 0);
        QSignalSpy log_lines(app->window, &MainWindowApp::log_signal);
        QTest::mouseClick(view->p1_led, Qt::LeftButton);
        QTest::mouseClick(view->read_config_btn, Qt::LeftButton);
        QTest::mouseClick(view->save_config_btn, Qt::LeftButton);
        QCOMPARE(status_reads_seen_by_next_task(), 0); // every task submitted before it has run
        QCOMPARE(app->bus.frame_count(), 0);
        QCOMPARE(log_lines.count(), 0); // not even a failed task
    }
};

QTEST_MAIN(TestPortTest)
#include "test_port_test.moc"
