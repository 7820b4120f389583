// The main window frame and its log view, and the application's guard against
// failing handlers.
#include "core/app_log.h"
#include "core/errors.h"
#include "support/app_fixture.h"
#include "views/shared/guarded_application.h"
#include "views/log/log_model.h"
#include "views/log/log_view.h"
#include "views/motor/motor_control_window.h"
#include "views/node/node_config_window.h"
#include "views/offline/offline_program_window.h"
#include "views/ports/port_config_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSemaphore>
#include <QStackedWidget>
#include <QtTest>

#include <atomic>
#include <memory>

class TestMainWindow : public QObject {
    Q_OBJECT
    std::unique_ptr<AppFixture> app;
    MainWindowApp *window = nullptr;
    QStringList lines() const { return window->log_viewer->lines(); }

private slots:
    void initTestCase()
    {
        app = std::make_unique<AppFixture>();
        QCOMPARE(AppLog::path(), QFileInfo(app->app_log_path()).absoluteFilePath());
        window = app->window;
        center_window(window);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    void cleanupTestCase() { app.reset(); }

    // Runs first: the window as it opens.
    void opens_with_empty_list_hidden_centre_and_placeholder()
    {
        QCOMPARE(window->windowTitle(), QStringLiteral("ZORVmodbus"));
        QCOMPARE(window->station_list->count(), 0);
        QCOMPARE(window->station_list->width(), 150);
        QVERIFY(!window->tab_buttons->isVisible());
        QVERIFY(!window->content_widget->isVisible());
        QVERIFY(window->node_config_btn->isChecked());
        QVERIFY(!window->motor_control_btn->isChecked());
        QCOMPARE(window->stacked_widget->count(), 4);
        QCOMPARE(window->stacked_widget->currentIndex(), 0);
        // The views hidden at start are made on first entry.
        QVERIFY(!window->motor_control && !window->port_test && !window->offline_prog);
        QCOMPARE(window->log_viewer->line_count(), 0);
        QCOMPARE(window->log_viewer->placeholderText(), QStringLiteral("Logs will be displayed here..."));
        QCOMPARE(window->log_viewer->minimumWidth(), 200);
        QStringList menu;
        for (QAction *action : window->menuBar()->actions()) {
            // The connection's actions sit on the bar itself; the bus's
            // tools, the log's and the About box are in drop-downs.
            QCOMPARE(bool(action->menu()), menu.size() >= 7 || menu.size() == 5);
            menu << action->text();
        }
        QCOMPARE(menu, (QStringList{"串口设置(&S)", "连接(&C)", "断开(&D)", "扫描(&N)", "扫描选项…(&O)", "总线(&B)", "总线监听(&M)", "文件(&F)", "帮助(&H)"}));
        QStringList bus;
        for (QAction *action : window->menuBar()->actions()[5]->menu()->actions())
            if (!action->isSeparator())
                bus << action->text();
        QCOMPARE(bus, (QStringList{"链路统计", "查找控制器…", "分配地址…"}));
    }

    // 1320 x 700 at least, or the whole screen where it is smaller (a window
    // larger than its screen is fitted to it).
    void cannot_be_made_smaller_than_1320_by_700()
    {
        const QSize least = QSize(1320, 700).boundedTo(window->screen()->availableGeometry().size());
        QCOMPARE(window->minimumSize(), least);
        window->resize(400, 300);
        QVERIFY(window->width() >= least.width());
        QVERIFY(window->height() >= least.height());
    }

    void pages_are_the_four_views_in_order_inside_the_window()
    {
        QWidget *const pages[] = {window->node_config, window->motor_view(), window->port_view(), window->offline_view()};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(window->stacked_widget->widget(i), pages[i]);
            QVERIFY(!pages[i]->isWindow());
            QCOMPARE(pages[i]->window(), window);
        }
    }

    void view_buttons_switch_pages()
    {
        window->show_main_window();
        QVERIFY(window->content_widget->isVisible());
        window->port_test_btn->click();
        QCOMPARE(window->stacked_widget->currentIndex(), 2);
        QCOMPARE(window->stacked_widget->currentWidget(), window->port_test);
        QVERIFY(window->port_test_btn->isChecked());
        QVERIFY(!window->node_config_btn->isChecked());
        window->hide_main_window();
        QVERIFY(!window->tab_buttons->isVisible());
        QVERIFY(!window->content_widget->isVisible());
        QCOMPARE(window->stacked_widget->currentIndex(), 0);
        QVERIFY(window->node_config_btn->isChecked());
        QVERIFY(!window->port_test_btn->isChecked());
    }

    void placeholder_painted_only_while_empty()
    {
        LogView *view = window->log_viewer;
        view->clear();
        const QImage with_placeholder = view->viewport()->grab().toImage();
        view->setPlaceholderText(QString());
        const QImage blank = view->viewport()->grab().toImage();
        view->setPlaceholderText(QStringLiteral("Logs will be displayed here..."));
        QVERIFY(with_placeholder != blank);
        // One empty line: nothing to see, and no placeholder either.
        window->log_message(QString());
        QTRY_COMPARE(view->log_model()->rowCount(), 1);
        QCOMPARE(view->viewport()->grab().toImage(), blank);
        view->clear();
        QCOMPARE(view->viewport()->grab().toImage(), with_placeholder);
    }

    void message_trimmed_inner_breaks_kept_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("spaces and tabs") << " \t12:00:00.000 >>> 01 03  \t" << QStringList{"12:00:00.000 >>> 01 03"};
        QTest::newRow("line breaks at the ends") << "\r\n\n扫描完成\n\r\n" << QStringList{"扫描完成"};
        QTest::newRow("inner break") << "first\nsecond" << QStringList{"first", "second"};
        QTest::newRow("inner CRLF and blank line") << "a\r\n\r\nb" << QStringList{"a", "", "b"};
        QTest::newRow("inner white space kept") << "  a  \n  b  " << QStringList{"a  ", "  b"};
        QTest::newRow("only white space") << " \n\t " << QStringList{""};
    }
    void message_trimmed_inner_breaks_kept()
    {
        QFETCH(QString, message);
        QFETCH(QStringList, rows);
        window->clear_log_viewer();
        window->log_message(message);
        QTRY_COMPARE(window->log_viewer->log_model()->rowCount(), rows.size());
        QCOMPARE(lines(), rows);
    }

    void context_menu_clear_empties_the_log()
    {
        window->clear_log_viewer();
        for (const char *text : {"one", "two", "three"})
            window->log_message(QString::fromLatin1(text));
        QTRY_COMPARE(window->log_viewer->log_model()->rowCount(), 3);

        QStringList menu_texts;
        QTimer::singleShot(0, this, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction *action : menu->actions())
                if (!action->isSeparator())
                    menu_texts << action->text();
            menu->actions().constLast()->trigger();
            menu->close();
        });
        window->show_log_viewer_context_menu(QPoint(20, 20)); // returns when the menu closes
        QCOMPARE(menu_texts, (QStringList{"保存日志…", "全部复制", "暂停", "解码", "隐藏轮询帧", "记录到文件…", "清除"}));
        QCOMPARE(window->log_viewer->line_count(), 0);

        window->log_message(QStringLiteral("fresh"));
        QTRY_COMPARE(lines(), QStringList{"fresh"});
    }

    void newest_line_kept_in_sight()
    {
        window->clear_log_viewer();
        for (int i = 0; i < 500; ++i)
            window->log_message(QStringLiteral("line %1").arg(i));
        LogView *view = window->log_viewer;
        QTRY_COMPARE(view->log_model()->rowCount(), 500);
        QVERIFY(view->verticalScrollBar()->maximum() > 0);
        const QRect last = view->visualRect(view->log_model()->index(499));
        QVERIFY(view->viewport()->rect().contains(last));
        QCOMPARE(view->indexAt(last.center()).row(), 499);
    }

    void copy_puts_selected_lines_on_the_clipboard()
    {
        window->clear_log_viewer();
        for (const char *text : {"a", "b", "c", "d"})
            window->log_message(QString::fromLatin1(text));
        LogView *view = window->log_viewer;
        QTRY_COMPARE(view->log_model()->rowCount(), 4);
        view->selectionModel()->select(view->log_model()->index(3), QItemSelectionModel::Select);
        view->selectionModel()->select(view->log_model()->index(0), QItemSelectionModel::Select);
        view->selectionModel()->select(view->log_model()->index(2), QItemSelectionModel::Select);
        QApplication::clipboard()->clear();
        QTest::keySequence(view, QKeySequence::Copy);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("a\nc\nd"));
    }

    // A task's lines are shown while it runs, and lines from the GUI thread and
    // from a task keep the order of the calls.
    void lines_keep_the_order_of_the_calls()
    {
        window->clear_log_viewer();
        auto release = std::make_shared<QSemaphore>();
        auto task_saw_release = std::make_shared<std::atomic<bool>>(false);
        MainWindowApp *w = window;
        window->log_message(QStringLiteral("gui 1"));
        app->loop->submit([w, release, task_saw_release]() -> QCoro::Task<> {
            w->log_message(QStringLiteral("task 1"));
            *task_saw_release = release->tryAcquire(1, 30000);
            w->log_message(QStringLiteral("task 2"));
            co_return;
        });
        // The task is still running (it waits for the release).
        QTRY_COMPARE(lines(), (QStringList{"gui 1", "task 1"}));
        window->log_message(QStringLiteral("gui 2"));
        release->release();
        QTRY_COMPARE(lines(), (QStringList{"gui 1", "task 1", "gui 2", "task 2"}));
        QVERIFY(*task_saw_release);
    }

    void failed_task_shows_one_error_line()
    {
        window->clear_log_viewer();
        app->loop->submit([]() -> QCoro::Task<> {
            throw RangeError("value 70000 out of range");
            co_return;
        },
                     window->on_failure());
        app->loop->submit([w = window]() -> QCoro::Task<> {
            w->log_message(QStringLiteral("after"));
            co_return;
        });
        QTRY_COMPARE(lines(), (QStringList{"错误: value 70000 out of range", "after"}));
    }

    // A failure escaping a slot or an event handler ends that handler only: it
    // is recorded in app.log and shown as an error line, and the next event is
    // handled as usual. A queued slot's failure is stopped by the application's
    // notify(); a button's slot stops its own (guarded_slot), so the button's
    // handling of the mouse release still ends as usual, with the release
    // accepted (a failure unwinding through Qt's code would leave it not
    // accepted, and Qt's copy of the event never freed).
    void failing_handler_is_recorded_and_the_program_goes_on_data()
    {
        QTest::addColumn<bool>("from_a_click");
        QTest::newRow("queued slot") << false;
        QTest::newRow("button click") << true;
    }

    void failing_handler_is_recorded_and_the_program_goes_on()
    {
        QFETCH(bool, from_a_click);
        auto *guarded = qobject_cast<GuardedApplication *>(qApp);
        QVERIFY(guarded);
        guarded->set_failure_handler(window->on_failure());
        window->clear_log_viewer();
        const qsizetype records = app->app_log().size();
        const QString message = QStringLiteral("handler failed: %1").arg(QTest::currentDataTag());
        auto fail = [message]() { throw AppError(message.toStdString()); };

        QPushButton button(QStringLiteral("fail"));
        if (from_a_click) {
            connect(&button, &QPushButton::clicked, window, guarded_slot(fail));
            button.show();
            QVERIFY(QTest::qWaitForWindowExposed(&button));
            QTest::failOnWarning(QRegularExpression(QStringLiteral("not accepted by receiving widget")));
            QTest::mouseClick(&button, Qt::LeftButton);
        } else {
            QMetaObject::invokeMethod(window, fail, Qt::QueuedConnection);
        }
        // Still running: a later queued call is handled.
        bool went_on = false;
        QMetaObject::invokeMethod(window, [&went_on]() { went_on = true; }, Qt::QueuedConnection);
        QTRY_VERIFY(went_on);

        QTRY_COMPARE(lines(), QStringList{QStringLiteral("错误: ") + message});
        const QStringList log = app->app_log();
        QCOMPARE(log.size(), records + 1);
        QVERIFY2(log.last().endsWith(QStringLiteral(" - ERROR - An unexpected error occurred: ") + message),
                 qPrintable(log.last()));
        guarded->set_failure_handler({});
    }

    // Without a failure handler (during start-up) a failure goes on to the
    // sender of the event, so the start-up guard sees it and ends the program.
    void failure_passes_on_without_a_handler()
    {
        struct Failing : QObject {
            bool event(QEvent *) override { throw AppError("start-up event failed"); }
        } failing;
        QEvent event(QEvent::User);
        bool passed_on = false;
        try {
            QCoreApplication::sendEvent(&failing, &event);
        } catch (const AppError &) {
            passed_on = true;
        }
        QVERIFY(passed_on);
    }

    // So does the failure of a guarded slot.
    void guarded_slot_passes_failure_on_without_a_handler()
    {
        auto slot = guarded_slot([] { throw AppError("start-up slot failed"); });
        QVERIFY_THROWS_EXCEPTION(AppError, slot());
    }
};

// As QTEST_MAIN, with the program's own application object.
int main(int argc, char **argv)
{
    GuardedApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestMainWindow test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_main_window.moc"
