// Start-up to the main window shown, offscreen, against an empty QApplication
// with one QMainWindow (bench_startup_empty): each started as a process, many
// times in turn, the time from starting the process to the first paint of its
// window; the median of each. Also the resident memory at that moment.
//
// Usage: bench_startup [runs]   (default 21)
// With --child it is the program itself: the start-up steps of the program
// in their order (as src/main.cpp takes them), then "shown <resident bytes>"
// once the main window has been painted. Run from the build folder.
#include "bench_support.h"

#include "core/app_log.h"
#include "core/fault_handler.h"
#include "core/startup.h"
#include "core/task_loop.h"
#include "model/version.h"
#include "views/main_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QProcess>
#include <QTimer>

using namespace bench;

namespace {

class FirstPaint : public QObject {
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            // After the whole window has been painted in this pass.
            QTimer::singleShot(0, [] {
                std::printf("shown %.0f\n", rss_bytes());
                std::fflush(stdout);
                std::_Exit(0);
            });
        }
        return false;
    }

private:
    bool seen_ = false;
};

bool loop_running = true;

int child(int argc, char **argv)
{
    open_missing_standard_streams();
    AppLog::open();
    return run_guarded([&]() -> int {
        install_fault_handler();
        auto *loop = new TaskLoop();
        start_event_loop(loop, loop_running);
        auto *app = new QApplication(argc, argv);
        install_translation(app, QStringLiteral("./resources/i18n/") + QLatin1String(Version::lang_code)
                                     + QStringLiteral(".qm"));
        auto *window = new MainWindowApp(app, loop);
        auto *first_paint = new FirstPaint;
        window->installEventFilter(first_paint);
        center_window(window);
        window->show();
        return app->exec();
    });
}

// Starts the program and waits for its "shown" line: milliseconds and resident bytes.
std::pair<double, double> start_once(const QString &program, const QStringList &args)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    process.start(program, args);
    while (!process.canReadLine())
        if (!process.waitForReadyRead(30000))
            throw std::runtime_error(("no window shown by " + program).toStdString());
    const double elapsed = timer.nsecsElapsed() / 1e6;
    const QByteArray line = process.readLine().trimmed();
    process.waitForFinished(10000);
    if (!line.startsWith("shown "))
        throw std::runtime_error(("unexpected output of " + program).toStdString());
    return {elapsed, line.mid(6).toDouble()};
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--child") == 0)
        return child(argc, argv);

    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(3, atoi(argv[1])) : 21;
    const QString dir = QCoreApplication::applicationDirPath();
    if (!QDir(QStringLiteral("resources")).exists())
        QDir::setCurrent(dir + QStringLiteral("/.."));
    std::vector<double> program_ms, empty_ms, program_rss, empty_rss;
    try {
        // A first start of each fills the system's file cache.
        start_once(dir + QStringLiteral("/bench_startup"), {QStringLiteral("--child")});
        start_once(dir + QStringLiteral("/bench_startup_empty"), {});
        for (int i = 0; i < runs; ++i) {
            const auto [p, prss] = start_once(dir + QStringLiteral("/bench_startup"), {QStringLiteral("--child")});
            const auto [e, erss] = start_once(dir + QStringLiteral("/bench_startup_empty"), {});
            program_ms.push_back(p);
            program_rss.push_back(prss);
            empty_ms.push_back(e);
            empty_rss.push_back(erss);
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_startup: %s\n", e.what());
        return 1;
    }
    const double p = median(program_ms), e = median(empty_ms);
    detail("start-up: program median %.1f ms (fastest %.1f, slowest %.1f); empty application median %.1f ms "
           "(fastest %.1f, slowest %.1f); %d runs each",
           p, percentile(program_ms, 0), percentile(program_ms, 1), e, percentile(empty_ms, 0),
           percentile(empty_ms, 1), runs);
    print_row({QStringLiteral("start-up to the main window shown"), ms(p, 1), ms(e, 1) + QStringLiteral(" (empty app)"),
               ratio(p, e), QStringLiteral("<= 1.5"), QString(), QString()});
    const double pr = median(program_rss), er = median(empty_rss);
    print_row({QStringLiteral("resident memory after start-up"), mib(pr), mib(er) + QStringLiteral(" (empty app)"),
               ratio(pr, er), QString(), QString(), QString()});
    return 0;
}
