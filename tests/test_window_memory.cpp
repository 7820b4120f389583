// What the window keeps from one run to the next, for the views made on
// first entry as for those made at start.
#include "support/app_fixture.h"
#include "views/shared/app_settings.h"
#include "views/motor/motor_control_window.h"
#include "views/main_window/window_memory.h"

#include <QSplitter>
#include <QtTest>

class TestWindowMemory : public QObject {
    Q_OBJECT

private slots:
    // The motor view is made on first entry, after the memory was attached:
    // moving its splitter still keeps the sizes, under the name its place
    // among the window's splitters gives it (the log's comes first).
    void splitter_of_a_view_made_on_entry_is_kept()
    {
        QTemporaryDir dir;
        AppSettings::open_file(dir.filePath(QStringLiteral("zorvmodbus.conf")));
        {
            AppFixture app;
            WindowMemory::attach(app.window);
            app.window->show();
            QVERIFY(QTest::qWaitForWindowExposed(app.window));
            QVERIFY(!app.window->motor_control);
            QSplitter *splitter = app.window->motor_view()->control_splitter;
            splitter->setSizes({300, 200});
            const QList<int> sizes = splitter->sizes();
            emit splitter->splitterMoved(sizes.value(0), 1);
            QCOMPARE(AppSettings::splitter_sizes(QStringLiteral("splitter1")), sizes);
        }
        AppSettings::close();
    }
};

QTEST_MAIN(TestWindowMemory)
#include "test_window_memory.moc"
