// What the window tells the user: the connection's state in the status bar and
// how it follows a connect, a port that vanishes under a task and a reconnect;
// failures and quiet successes in the status bar and the recent failures;
// refused input recorded as such; the offline view's file name and its "清空".
#include "core/app_log.h"
#include "core/errors.h"
#include "device/xqt518nw_address.h"
#include "support/bus_window.h"
#include "views/main_window/connection_status.h"
#include "views/main_window/error_history.h"
#include "views/main_window/error_history_dialog.h"
#include "views/shared/file_dialog.h"
#include "views/shared/message_box.h"
#include "views/motor/motor_control_window.h"
#include "views/offline/offline_program_window.h"
#include "views/ports/port_config_window.h"
#include "views/main_window/station_item.h"
#include "views/main_window/status_notice.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

#include <memory>

using State = ConnectionStatus::State;

namespace {
const Nodes two_nodes{{.id = 1, .type = 1, .name = "AXIS"}, {.id = 3, .type = 0, .name = "BETA"}};

// Standard error of this process, caught into a file while it lives.
class StderrCapture {
public:
    explicit StderrCapture(const QString &path) : path_(path)
    {
        std::fflush(stderr);
        saved_ = ::dup(2);
        const int fd = ::open(path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~StderrCapture() { restore(); }
    QByteArray take()
    {
        restore();
        QFile file(path_);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    void restore()
    {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }
    QString path_;
    int saved_ = -1;
};
} // namespace

class TestConnectionState : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<BusWindow> app;
    MainWindowApp *w = nullptr;
    QString link;

    QString log_path() const { return dir.filePath(QStringLiteral("app.log")); }
    QStringList records() const
    {
        QFile file(log_path());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)
                                              : QStringList();
    }
    // The log lines without the frame trace.
    QStringList messages() const
    {
        static const QRegularExpression trace(QStringLiteral("^[0-9:.]+ (>>>|<<<) "));
        QStringList out;
        for (const QString &line : app->lines())
            if (!trace.match(line).hasMatch())
                out << line;
        return out;
    }
    QList<StationItem *> items() const
    {
        QList<StationItem *> out;
        for (int row = 0; row < w->station_list->count(); ++row)
            out << dynamic_cast<StationItem *>(w->station_list->item(row));
        return out;
    }
    // Connected and scanned: AXIS#1 and BETA#3 listed.
    bool connect_both()
    {
        app->choose_settings(9600, link);
        return app->connect_and_scan(3) && app->stations() == QStringList{"AXIS#1", "BETA#3"};
    }
    // Failures submitted as the views submit them, waited for.
    void fail_with(std::exception_ptr error)
    {
        w->submit_call([error] { std::rethrow_exception(error); });
        QVERIFY(app->drain());
    }

private slots:
    void init()
    {
        QVERIFY(AppLog::open(log_path()));
        app = std::make_unique<BusWindow>(two_nodes);
        w = app->window;
        link = dir.filePath(QStringLiteral("adapter"));
        app->bus.make_link(link);
    }

    void cleanup()
    {
        app.reset();
        QFile::remove(link);
    }

    // Connecting: the port, its baud rate, "connected" and the stations found.
    void connect_shows_port_baud_and_station_count()
    {
        QCOMPARE(w->connection_status->state(), State::Disconnected);
        QCOMPARE(w->connection_status->text(), QStringLiteral("未连接"));
        QVERIFY(connect_both());
        QCOMPARE(w->connection_status->state(), State::Connected);
        QCOMPARE(w->connection_status->text(), link + QStringLiteral(" · 9600 波特 · 已连接 · 2 个站点"));

        w->disconnect_serial();
        QTRY_COMPARE(w->connection_status->state(), State::Disconnected);
        QCOMPARE(w->connection_status->text(), link + QStringLiteral(" · 9600 波特 · 未连接"));
    }

    // The adapter disappears while a monitor polls it, or while only the
    // liveness check uses the port: the state turns lost once, the stations
    // stay listed but greyed, the monitors end, one plain line says what
    // happened and later actions add no line of their own.
    void vanished_port_is_lost_once_data()
    {
        QTest::addColumn<int>("page");
        QTest::newRow("motor monitor") << 1;
        QTest::newRow("port monitor") << 2;
        QTest::newRow("liveness check only") << 0;
    }
    void vanished_port_is_lost_once()
    {
        QFETCH(int, page);
        QVERIFY(connect_both());
        w->on_station_clicked(w->station_list->item(0));
        if (page == 1) {
            w->motor_control_btn->click();
            QTRY_VERIFY(w->motor_view()->status_monitor_running());
        } else if (page == 2) {
            w->port_test_btn->click();
            QTRY_VERIFY(w->port_view()->port_monitor_running());
        }
        QVERIFY(app->drain());
        app->clear_lines();

        app->bus.stop();
        QTRY_COMPARE_WITH_TIMEOUT(w->connection_status->state(), State::Lost, 15000);
        QVERIFY(!w->is_connected);
        QTRY_VERIFY(!w->motor_view()->status_monitor_running());
        QTRY_VERIFY(!w->port_view()->port_monitor_running());
        QVERIFY(!w->content_widget->isVisibleTo(w));
        QCOMPARE(app->stations(), (QStringList{"AXIS#1", "BETA#3"}));
        for (StationItem *item : items()) {
            QVERIFY(item->is_offline());
            QVERIFY(!(item->flags() & Qt::ItemIsEnabled));
        }
        QCOMPARE(w->connection_status->text(), link + QStringLiteral(" · 9600 波特 · 连接已丢失 · 2 个站点 (2 个离线)"));
        const QString plain = QStringLiteral("串口适配器 %1 已断开, 请检查连接后重新连接").arg(link);
        QVERIFY(app->drain());
        QCOMPARE(messages(), QStringList{plain});
        QCOMPARE(records().size(), 1);
        QVERIFY2(records().first().contains(QStringLiteral("Serial port lost: ") + link), qPrintable(records().first()));
        QVERIFY(w->status_notice->is_failure());
        QVERIFY(w->status_notice->message().startsWith(plain));

        // A later action on the dead port: told again in the status bar only.
        w->status_notice->show_success(QStringLiteral("-"));
        w->submit_call([rs = w->request_service] { rs->driver()->read_device_name(1); });
        QVERIFY(app->drain());
        QTRY_COMPARE(w->status_notice->message(), plain);
        QCOMPARE(messages(), QStringList{plain});
        QCOMPARE(records().size(), 1);
        QCOMPARE(w->error_history->entries().size(), 1);
    }

    // Connecting again with the same settings probes the known ids only, puts
    // the stations back and offers the full scan, which then runs on a click.
    void reconnect_restores_known_stations()
    {
        QVERIFY(connect_both());
        app->bus.stop();
        QTRY_COMPARE_WITH_TIMEOUT(w->connection_status->state(), State::Lost, 15000);
        app->bus.start();
        app->bus.make_link(link);
        QVERIFY(app->drain());
        app->clear_lines();
        app->bus.clear_frames();

        w->connect_serial();
        QVERIFY(app->wait_for_line(QStringLiteral("已恢复 2 个已知站点")));
        QCOMPARE(messages(), (QStringList{"串口已连接", "已恢复 2 个已知站点"}));
        QCOMPARE(w->connection_status->state(), State::Connected);
        QCOMPARE(w->connection_status->text(), link + QStringLiteral(" · 9600 波特 · 已连接 · 2 个站点"));
        for (StationItem *item : items()) {
            QVERIFY(!item->is_offline());
            QVERIFY(item->flags() & Qt::ItemIsEnabled);
        }
        QList<int> probed;
        for (const SimFrame &frame : app->bus.frames())
            probed << frame.node;
        QCOMPARE(probed, (QList<int>{1, 3}));
        QVERIFY(!w->full_scan_btn->isHidden());
        QVERIFY(!w->status_notice->is_failure());

        w->on_station_clicked(w->station_list->item(1));
        QVERIFY(w->content_widget->isVisibleTo(w));

        app->stop_scan_after = 3;
        w->full_scan_btn->click();
        QVERIFY(app->wait_for_line(QStringLiteral("发现 2 个站点.")));
        QVERIFY(w->full_scan_btn->isHidden());
        QCOMPARE(app->stations(), (QStringList{"AXIS#1", "BETA#3"}));
    }

    // A failure: red in the status bar with the whole message as tooltip, and
    // first in the recent failures, of which the last 50 are kept.
    void failure_shows_in_status_bar_and_last_errors()
    {
        // Shown, so that the status bar gives the notice its room.
        w->resize(1320, 700);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        const QString message = QStringLiteral("控制器无应答\n第二行");
        fail_with(std::make_exception_ptr(AppError(message.toStdString())));
        QTRY_COMPARE(w->status_notice->message(), message);
        QVERIFY(w->status_notice->is_failure());
        QCOMPARE(w->status_notice->toolTip(), message);
        QCOMPARE(w->status_notice->text(), QStringLiteral("控制器无应答"));

        w->last_errors_action->trigger();
        QVERIFY(w->error_history_dialog);
        QVERIFY(w->error_history_dialog->isVisible());
        QVERIFY(w->error_history_dialog->shown_text().contains(QStringLiteral("控制器无应答")));

        for (int i = 0; i < 55; ++i)
            w->show_failure(QStringLiteral("failure %1").arg(i));
        QCOMPARE(w->error_history->entries().size(), ErrorHistory::kept);
        QCOMPARE(w->error_history->entries().last().message, QStringLiteral("failure 54"));
        QCOMPARE(w->error_history->entries().first().message, QStringLiteral("failure 5"));
        QVERIFY(w->error_history_dialog->shown_text().startsWith(
            w->error_history->entries().last().when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
            + QStringLiteral("  failure 54")));
        w->error_history_dialog->close();
    }

    // Operations without a visible result say in the status bar that they
    // succeeded.
    // "连接" on a live connection records no error and keeps the connection.
    void connect_while_connected_is_harmless()
    {
        QVERIFY(connect_both());
        const int frames = app->bus.frame_count();
        w->connect_serial();
        QVERIFY(app->drain());
        QCOMPARE(w->status_notice->message(), QStringLiteral("总线已连接; 要换用其他设置, 请先断开"));
        QVERIFY(!w->status_notice->is_failure());
        QVERIFY(records().isEmpty());
        QVERIFY(messages().filter(QStringLiteral("错误")).isEmpty());
        QCOMPARE(w->connection_status->state(), ConnectionStatus::State::Connected);
        QVERIFY(w->is_connected);
        QVERIFY(app->bus.frame_count() >= frames); // the liveness check goes on
    }

    // A node that does not acknowledge gets no success: the failure names the
    // station and the register instead.
    void quiet_success_is_told_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("silent");
        QTest::newRow("write all") << "write all" << "站点 1 的全部参数已写入" << false;
        QTest::newRow("save at power-down") << "save" << "站点 1 控制器中的参数已掉电保存" << false;
        QTest::newRow("save port configuration") << "ports" << "站点 1 的端口配置已保存" << false;
        QTest::newRow("program to EEPROM") << "eeprom" << "离线程序已写入站点 1 的 EEPROM" << false;
        QTest::newRow("write all, silent node") << "write all" << "站点 1: " << true;
        QTest::newRow("save, silent node") << "save" << "站点 1: POWER_DOWN_AUTO_SAVE_ENABLE 无应答" << true;
        // The port save reads the configuration first, inside the operation:
        // that read fails, and the outcome names it.
        QTest::newRow("ports, silent node") << "ports" << "站点 1: GPIO_DIRECTION 无应答" << true;
        QTest::newRow("EEPROM, silent node") << "eeprom" << "站点 1: OFFLINE_CMD_SAVE 无应答" << true;
    }
    void quiet_success_is_told()
    {
        QFETCH(QString, operation);
        QFETCH(QString, notice);
        QFETCH(bool, silent);
        QVERIFY(connect_both());
        w->on_station_clicked(w->station_list->item(0));
        MotorControlWindow *motor = w->motor_view();
        if (operation == u"write all") {
            w->motor_control_btn->click();
            QTRY_VERIFY(motor->write_btn->isEnabled() && motor->read_btn->isEnabled());
            QVERIFY(app->drain());
            app->bus.set_silent(1, silent);
            motor->write_btn->click();
        } else if (operation == u"save") {
            w->motor_control_btn->click();
            QVERIFY(app->drain());
            app->bus.set_silent(1, silent);
            motor->save_btn->click();
        } else if (operation == u"ports") {
            w->port_test_btn->click();
            QVERIFY(app->drain());
            app->bus.set_silent(1, silent);
            w->port_view()->save_port_config();
        } else {
            app->bus.set_silent(1, silent);
            app->question_answer = QMessageBox::Yes;
            w->offline_view()->write_offline_cmd_to_flash();
            app->question_answer = QMessageBox::Ok;
        }
        if (silent) {
            QTRY_VERIFY_WITH_TIMEOUT(!messages().filter(QStringLiteral("错误: ") + notice).isEmpty(), 10000);
            // The log line and the status bar's notice are two events queued
            // by the worker one after the other: the notice may come a moment
            // after the line.
            QTRY_VERIFY(w->status_notice->is_failure());
            app->bus.set_silent(1, false);
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(w->status_notice->message(), notice, 10000);
        QVERIFY(!w->status_notice->is_failure());
        QVERIFY(messages().filter(QStringLiteral("错误")).isEmpty());
    }

    // Refused input is recorded as such and prints no stack trace; a fault
    // keeps both its record and its trace.
    void input_error_is_recorded_as_such_data()
    {
        QTest::addColumn<bool>("input");
        QTest::addColumn<QString>("record");
        QTest::newRow("value out of range") << true << "Input refused: 值 70000 超出范围";
        QTest::newRow("fault") << false << "An unexpected error occurred: 值 70000 超出范围";
    }
    void input_error_is_recorded_as_such()
    {
        QFETCH(bool, input);
        QFETCH(QString, record);
        const std::string message = "值 70000 超出范围";
        StderrCapture err(dir.filePath(QStringLiteral("stderr.txt")));
        fail_with(input ? std::make_exception_ptr(RangeError(message)) : std::make_exception_ptr(AppError(message)));
        const QByteArray printed = err.take();
        QCOMPARE(records().size(), 1);
        QVERIFY2(records().first().endsWith(QStringLiteral(" - ERROR - ") + record), qPrintable(records().first()));
        QCOMPARE(printed.contains("Traceback"), !input);
        QCOMPARE(messages(), QStringList{QStringLiteral("错误: 值 70000 超出范围")});
    }

    // Count messages follow the number in English.
    void plural_forms_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("english");
        QTest::newRow("one") << 1 << "Found 1 station.";
        QTest::newRow("several") << 3 << "Found 3 stations.";
        QTest::newRow("none") << 0 << "Found 0 stations.";
    }
    void plural_forms()
    {
        QFETCH(int, n);
        QFETCH(QString, english);
        QCOMPARE(MainWindowApp::tr("发现 %n 个站点.", nullptr, n), QStringLiteral("发现 %1 个站点.").arg(n));
        QTranslator translator;
        QVERIFY(translator.load(qEnvironmentVariable("ZORV_BIN_DIR", QStringLiteral(".")) + QStringLiteral("/resources/i18n/en_US.qm")));
        QCoreApplication::installTranslator(&translator);
        const QString translated = MainWindowApp::tr("发现 %n 个站点.", nullptr, n);
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(translated, english);
    }

    // The save dialog's name gets ".cmds" when it has no extension.
    void saved_program_gets_cmds_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("saved");
        QTest::newRow("bare name") << "prog" << "prog.cmds";
        QTest::newRow("with .cmds") << "prog.cmds" << "prog.cmds";
        QTest::newRow("other extension") << "prog.bak" << "prog.bak";
    }
    void saved_program_gets_cmds()
    {
        QFETCH(QString, typed);
        QFETCH(QString, saved);
        QTemporaryDir files;
        FileDialog::set_answerer([&](FileDialog::Kind, const QString &, const QString &) { return files.filePath(typed); });
        OfflineProgramWindow *prog = w->offline_view();
        prog->add_row();
        prog->save_to_file();
        QVERIFY(app->drain());
        FileDialog::set_answerer({});
        QCOMPARE(QDir(files.path()).entryList(QDir::Files), QStringList{saved});
    }

    // "清空" asks before it empties a table with rows; an empty table is
    // cleared without a question.
    void clear_asks_first_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("left");
        QTest::newRow("yes") << 2 << int(QMessageBox::Yes) << 0;
        QTest::newRow("no") << 2 << int(QMessageBox::No) << 2;
        QTest::newRow("empty table") << 0 << int(QMessageBox::No) << 0;
    }
    void clear_asks_first()
    {
        QFETCH(int, rows);
        QFETCH(int, answer);
        QFETCH(int, left);
        QStringList asked;
        MessageBox::set_answerer([&](QMessageBox::Icon, const QString &title, const QString &text) {
            asked << title + u'|' + text;
            return QMessageBox::StandardButton(answer);
        });
        OfflineProgramWindow *prog = w->offline_view();
        for (int r = 0; r < rows; ++r)
            prog->add_row();
        prog->clear_button->click();
        QCOMPARE(prog->table->rowCount(), left);
        QCOMPARE(asked, rows ? QStringList{QStringLiteral("提示|清空表格中的 %1 条命令吗?").arg(rows)} : QStringList());
    }
};

QTEST_MAIN(TestConnectionState)
#include "test_connection_state.moc"
