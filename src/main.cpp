// Start-up: the command line (--help and --version end here, before any
// display is needed), standard streams, app.log, the fatal-fault stack dump,
// the task loop and its worker, the Qt application with its translation and
// settings, the main window; then Qt's event loop until the window is closed.
// From then on a failing handler ends only itself: it is recorded and shown
// in the log view.
#include "core/app_log.h"
#include "core/fault_handler.h"
#include "core/resource_path.h"
#include "core/start_options.h"
#include "core/startup.h"
#include "core/task_loop.h"
#include "core/ui_language.h"
#include "core/version.h"
#include "views/shared/app_settings.h"
#include "views/shared/guarded_application.h"
#include "views/main_window/main_window.h"
#include "views/shared/message_box.h"
#include "views/main_window/window_memory.h"

#include <QGuiApplication>

#include <cstdio>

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

// The translation file of a language, or an empty text for the Chinese
// source texts (and for a language whose file is found nowhere).
QString translation_for(const QString &language)
{
    if (language == QLatin1String(UiLanguage::chinese))
        return {};
    return ResourcePath::find(QStringLiteral("i18n/") + language + QStringLiteral(".qm"));
}
} // namespace

int main(int argc, char **argv)
{
    ignore_file_size_signal();
    open_missing_standard_streams();
    const StartOptions options = read_start_options(argc, argv, QString::fromLatin1(Version::number),
                                                    translation_for);
    UiLanguage::set_code(options.language);
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (const std::optional<QString> problem = missing_display(arguments)) {
        std::fprintf(stderr, "%s\n", qPrintable(*problem));
        return 1;
    }
    AppLog::open_where_writable();
    return run_guarded(
        [&]() -> int {
            install_fault_handler();
            auto *loop = new TaskLoop();
            start_event_loop(loop, loop_running);
            // Never destroyed: nothing is torn down at exit, the worker ends with the process.
            auto *app = new GuardedApplication(argc, argv);
            ResourcePath::install_search_path();
            const QString qm = translation_for(options.language);
            if (!qm.isEmpty())
                install_translation(app, qm);
            AppSettings::open_user_settings();
            auto *window = new MainWindowApp(app, loop);
            // The window as it was left last time, else centred.
            if (!WindowMemory::attach(window)->geometry_restored())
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
