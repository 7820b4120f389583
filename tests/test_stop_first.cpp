// A stop gets through whatever else the program does. The window against the
// simulated bus: the user clicks "停止步进" while a program is written or the
// whole parameter set is read, and the bus's frame log shows the stop after
// at most the one exchange that was under way, sent to the station the list
// highlights; a start clicked before the stop never goes out after it; a
// file is read off the GUI thread, so the click goes through while it loads;
// a question about writing to a station closes, with nothing written, when
// the station leaves the list, and any other question stays answerable.
#include "support/bus_window.h"
#include "services/operations/param_operations.h"
#include "views/motor/motion_mode_section.h"
#include "views/motor/motion_param_panel.h"
#include "views/motor/motor_control_window.h"
#include "views/offline/offline_program_window.h"
#include "views/params/param_apply_dialog.h"
#include "views/params/param_file_actions.h"
#include "views/shared/file_dialog.h"
#include "views/shared/message_box.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QElapsedTimer>
#include <QTimer>
#include <QTableWidget>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

using A = Xqt518Nw_Address;

namespace {
bool is_write(const SimFrame &f) { return f.function == 6 || f.function == 16; }
bool is_stop(const SimFrame &f) { return f.function == 6 && f.address == value(A::TERMINATE_STEP); }

QString describe(const std::vector<SimFrame> &frames, std::size_t from)
{
    QStringList out;
    for (std::size_t i = from; i < frames.size(); ++i)
        out << QStringLiteral("node %1 fn %2 @%3").arg(frames[i].node).arg(frames[i].function).arg(frames[i].address);
    return out.join(QStringLiteral(", "));
}

// The index of the first stop frame at or after `from`, or -1.
int stop_index(const std::vector<SimFrame> &frames, std::size_t from)
{
    for (std::size_t i = from; i < frames.size(); ++i)
        if (is_stop(frames[i]))
            return int(i);
    return -1;
}

// Writes bytes into a named pipe whose reader is waiting (or about to).
bool feed_fifo(const QString &path, const QByteArray &bytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, bytes.constData(), std::size_t(bytes.size())) == bytes.size();
    ::close(fd);
    return written;
}
} // namespace

class TestStopFirst : public QObject {
    Q_OBJECT

    std::unique_ptr<BusWindow> app;
    MotorControlWindow *motor = nullptr;
    OfflineProgramWindow *offline = nullptr;
    QString pipe_; // a named pipe a load may wait on

    // The user clicks the station's entry in the list.
    void choose(int node)
    {
        QListWidget *list = app->window->station_list;
        for (int row = 0; row < list->count(); ++row) {
            if (!list->item(row)->text().endsWith(QStringLiteral("#%1").arg(node)))
                continue;
            const QRect rect = list->visualItemRect(list->item(row));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
            // The choice is made once the list has handled the release.
            QTRY_COMPARE(motor->node_id.load(), node);
            QCOMPARE(offline->node_id.load(), node);
            return;
        }
        QFAIL(qPrintable(QStringLiteral("no station %1 listed").arg(node)));
    }

    // The liveness check held between two passes: its probes stay off the bus.
    void hold_liveness()
    {
        app->window->is_scan_nodelist = true;
        QVERIFY(app->run_on_worker([] {}));
        QVERIFY(app->drain());
    }

    void fill_program(int rows)
    {
        while (offline->table->rowCount() < rows)
            offline->add_row();
    }

private slots:
    void init()
    {
        app = std::make_unique<BusWindow>(Nodes{{.id = 1, .name = "A"}, {.id = 2, .name = "B"}});
        app->choose_settings();
        QVERIFY(app->connect_and_scan(2));
        QCOMPARE(app->stations(), (QStringList{"A#1", "B#2"}));
        app->window->show();
        QVERIFY(QTest::qWaitForWindowExposed(app->window));
        motor = app->window->motor_view();
        offline = app->window->offline_view();
        motor->mode_section->velo_target_speed->setText(QStringLiteral("3000"));
    }

    void cleanup()
    {
        // A reader still waiting on the pipe (a failed check above) gets its end.
        if (!pipe_.isEmpty()) {
            const int fd = ::open(QFile::encodeName(pipe_).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
            pipe_.clear();
        }
        FileDialog::set_answerer({});
        app->window->is_scan_nodelist = false;
        QVERIFY(app->drain(30000));
        app.reset();
    }

    // The user starts a long task on station 1, highlights station 2 while
    // it runs and clicks stop: the stop reaches the bus after at most one
    // other request (the exchange under way at the click), and goes to
    // station 2. The task then goes on to its end.
    void stop_overtakes_a_long_task_data()
    {
        QTest::addColumn<bool>("transfer");
        QTest::newRow("program transfer of 60 rows") << true;
        QTest::newRow("read of all parameters") << false;
    }
    void stop_overtakes_a_long_task()
    {
        QFETCH(bool, transfer);
        choose(1);
        fill_program(60);
        hold_liveness();
        const std::size_t mark = app->bus.frames().size();
        if (transfer)
            offline->write_offline_cmd_to_buffer();
        else
            motor->read_btn->click(); // waits half a second, then reads
        QVERIFY(app->bus.wait_for_frames(int(mark) + 6, 10000));
        choose(2);
        motor->mode_section->velo_stop_btn->click();
        // Counted once the click is handled: whatever comes in from here on
        // is after the click.
        const std::size_t at_click = std::size_t(app->bus.frame_count());
        QTRY_VERIFY(stop_index(app->bus.frames(), mark) >= 0);
        const std::vector<SimFrame> frames = app->bus.frames();
        const int stop = stop_index(frames, mark);
        QVERIFY2(stop - int(at_click) <= 1, qPrintable(describe(frames, at_click)));
        QCOMPARE(frames[std::size_t(stop)].node, 2);
        // The task goes on to its end after the stop, on node 1.
        QVERIFY(app->drain(30000));
        if (!transfer)
            QTRY_VERIFY(motor->read_btn->isEnabled());
        const std::vector<SimFrame> after = app->bus.frames();
        int rows = 0;
        int reads_after_stop = 0;
        for (std::size_t i = mark; i < after.size(); ++i) {
            rows += after[i].node == 1 && is_write(after[i]) && after[i].address == value(A::OFFLINE_CMD);
            reads_after_stop += int(i) > stop && after[i].node == 1 && after[i].function == 3;
        }
        if (transfer)
            QCOMPARE(rows, 60);
        else
            QVERIFY2(reads_after_stop > 0, qPrintable(describe(after, mark)));
    }

    // A start clicked before a stop, still queued behind a long task when
    // the stop overtakes it, never goes out after the stop.
    void stop_fences_off_an_earlier_start()
    {
        choose(1);
        fill_program(60);
        hold_liveness();
        const std::size_t mark = app->bus.frames().size();
        offline->write_offline_cmd_to_buffer();
        QVERIFY(app->bus.wait_for_frames(int(mark) + 6, 10000));
        motor->mode_section->velo_start_btn->click();
        motor->mode_section->velo_stop_btn->click();
        QVERIFY(app->drain(30000));
        const std::vector<SimFrame> frames = app->bus.frames();
        const int stop = stop_index(frames, mark);
        QVERIFY(stop >= 0);
        for (std::size_t i = std::size_t(stop) + 1; i < frames.size(); ++i)
            QVERIFY2(!is_write(frames[i]) || (frames[i].address != value(A::WORK_MODE)
                                              && frames[i].address != value(A::MAX_SPEED)
                                              && frames[i].address != value(A::STEP_COMMAND)),
                     qPrintable(describe(frames, std::size_t(stop))));
        QVERIFY(!app->bus.busy(1));
        QVERIFY(app->wait_for_line(
            [](const QString &line) { return line.contains(QStringLiteral("启动之后点击了停止")); }));
    }

    // A file is read off the GUI thread: while it loads (here a named pipe
    // that sends its bytes only when told), a stop click goes through, the
    // load stays under way, and it ends once the bytes are in.
    void stop_goes_through_while_a_file_loads_data()
    {
        QTest::addColumn<bool>("parameter_file");
        QTest::newRow("parameter file") << true;
        QTest::newRow("command set file") << false;
    }
    void stop_goes_through_while_a_file_loads()
    {
        QFETCH(bool, parameter_file);
        choose(1);
        hold_liveness();
        const QString source = app->dir.filePath(QStringLiteral("source.xqtparams"));
        ParamFile file;
        file.motor.max_current = 1234;
        file.save(source);
        const QString pipe =
            app->dir.filePath(parameter_file ? QStringLiteral("pipe.xqtparams") : QStringLiteral("pipe.cmds"));
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        pipe_ = pipe;
        FileDialog::set_answerer([pipe](FileDialog::Kind, const QString &, const QString &) { return pipe; });
        const auto loading = [&] {
            return parameter_file ? motor->file_actions->loading() : offline->program_busy();
        };
        if (parameter_file)
            motor->file_actions->load_action->trigger();
        else
            offline->load_button->click();
        QVERIFY(loading());

        const std::size_t mark = app->bus.frames().size();
        motor->mode_section->velo_stop_btn->click();
        QTRY_VERIFY(stop_index(app->bus.frames(), mark) >= 0);
        QCOMPARE(app->bus.frames()[std::size_t(stop_index(app->bus.frames(), mark))].node, 1);
        QVERIFY(loading());

        QFile bytes(source);
        QVERIFY(bytes.open(QIODevice::ReadOnly));
        QVERIFY(feed_fifo(pipe, parameter_file ? bytes.readAll()
                                               : CommandSetFile::encode({{'R', 0, 10}, {'E', 0, 0}})));
        QTRY_VERIFY(!loading());
        if (parameter_file)
            QCOMPARE(motor->param_panel->max_current->text(), QStringLiteral("1234"));
        else
            QCOMPARE(offline->table->rowCount(), 2);
    }

    // A question about writing to station 2, left open while the station
    // falls silent and the liveness check takes it out of the list: it
    // closes by itself, a line says why, and nothing is written. A question
    // that is not about a station stays open and answerable meanwhile.
    void question_closes_when_its_station_leaves_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("title"); // empty: the question stays
        QTest::newRow("write to EEPROM") << "eeprom" << "写入EEPROM";
        QTest::newRow("apply to stations") << "apply" << "应用到站点";
        QTest::newRow("clear the table") << "clear" << "";
    }
    void question_closes_when_its_station_leaves()
    {
        QFETCH(QString, action);
        QFETCH(QString, title);
        choose(2);
        fill_program(3);
        const QString params = app->dir.filePath(QStringLiteral("node1.xqtparams"));
        QVERIFY(app->run_on_worker(
            [&] { ParamOperations(*app->window->request_service).read_node(1).save(params); }));
        QVERIFY(app->drain());
        const std::size_t mark = app->bus.frames().size();

        // Real message boxes: node 2 falls silent once the question is up.
        MessageBox::set_answerer({});
        bool asked = false;
        bool enabled_after_leaving = false;
        bool given_up = false;
        QTimer watch;
        QElapsedTimer clock;
        clock.start();
        connect(&watch, &QTimer::timeout, this, [&] {
            auto *shown = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (shown && !asked) {
                asked = true;
                app->bus.set_silent(2, true);
            }
            if (shown && app->stations() == QStringList{"A#1"}) {
                // Left while asked: what stays open must be answerable.
                enabled_after_leaving = shown->isEnabled() && shown->button(QMessageBox::No)->isEnabled();
                if (title.isEmpty())
                    shown->button(QMessageBox::No)->click();
            }
            if (shown && clock.elapsed() > 20000) {
                given_up = true; // never left open: the test fails below
                shown->reject();
            }
        });
        watch.start(20);

        std::unique_ptr<ParamApplyDialog> dialog;
        if (action == u"eeprom") {
            offline->eeprom_button->click();
        } else if (action == u"apply") {
            dialog.reset(new ParamApplyDialog(app->window->request_service, app->window, app->window->stations(),
                                              {}, motor));
            dialog->check_nodes({1, 2});
            dialog->file_path->setText(params);
            QSignalSpy refused(dialog.get(), &ParamApplyDialog::apply_refused);
            dialog->apply_btn->click();
            QVERIFY(refused.wait(25000));
            QVERIFY(!dialog->running());
        } else {
            offline->ask_and_clear_table();
        }
        watch.stop();
        MessageBox::set_answerer([](QMessageBox::Icon, const QString &, const QString &) { return QMessageBox::Ok; });

        QVERIFY(asked);
        QVERIFY(!given_up);
        QCOMPARE(app->stations(), QStringList{"A#1"});
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QVERIFY(app->drain());
        const std::vector<SimFrame> frames = app->bus.frames();
        for (std::size_t i = mark; i < frames.size(); ++i)
            QVERIFY2(!is_write(frames[i]), qPrintable(describe(frames, mark)));
        if (title.isEmpty()) {
            QVERIFY(enabled_after_leaving);
            QCOMPARE(offline->table->rowCount(), 3); // answered No
        } else {
            QVERIFY(app->wait_for_line(
                QStringLiteral("“%1”已关闭, 没有写入任何数据: 站点 B#2 已离开列表").arg(title)));
        }
    }
};

QTEST_MAIN(TestStopFirst)
#include "test_stop_first.moc"
