// Start-up: standard streams, app.log, the fatal-fault stack dump, the task
// loop and its worker, the Qt application with its translation, the main
// window; then Qt's event loop until the window is closed.
#include "core/app_log.h"
#include "core/fault_handler.h"
#include "core/startup.h"
#include "core/task_loop.h"
#include "model/version.h"
#include "views/main_window.h"
#include "views/message_box.h"

#include <QApplication>
#include <QGuiApplication>

namespace {
// Process-wide and never cleared: the worker serves tasks until the process ends.
bool loop_running = true;

// A start-up failure is also told to the person who started the program, when
// someone can see the screen.
void show_start_up_failure(const QString &reason)
{
    if (!qApp)
        return;
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return;
    MessageBox::critical(nullptr, QStringLiteral("ZORVmodbus"), reason);
}
} // namespace

int main(int argc, char **argv)
{
    open_missing_standard_streams();
    AppLog::open();
    return run_guarded(
        [&]() -> int {
            install_fault_handler();
            auto *loop = new TaskLoop();
            start_event_loop(loop, loop_running);
            // Never destroyed: nothing is torn down at exit, the worker ends with the process.
            auto *app = new QApplication(argc, argv);
            install_translation(app, QStringLiteral("./resources/i18n/") + QLatin1String(Version::lang_code)
                                         + QStringLiteral(".qm"));
            auto *window = new MainWindowApp(app, loop);
            center_window(window);
            window->show();
            return app->exec();
        },
        show_start_up_failure);
}
