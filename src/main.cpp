// Start-up: standard streams, app.log, the fatal-fault stack dump, the task
// loop and its worker, the Qt application with its translation, the main
// window; then Qt's event loop until the window is closed. From then on a
// failing handler ends only itself: it is recorded and shown in the log view.
#include "core/app_log.h"
#include "core/fault_handler.h"
#include "core/startup.h"
#include "core/task_loop.h"
#include "model/version.h"
#include "views/guarded_application.h"
#include "views/main_window.h"
#include "views/message_box.h"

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
            auto *app = new GuardedApplication(argc, argv);
            install_translation(app, QStringLiteral("./resources/i18n/") + QLatin1String(Version::lang_code)
                                         + QStringLiteral(".qm"));
            auto *window = new MainWindowApp(app, loop);
            center_window(window);
            window->show();
            // A failure before this point ends the start-up (exit code 1); one
            // in a slot or event handler of the running program is written to
            // app.log and shown as an error line, and the program goes on.
            app->set_failure_handler(window->on_failure());
            return app->exec();
        },
        show_start_up_failure);
}
