// Start-up to the main window shown, offscreen, against an empty QApplication
// with one QMainWindow (bench_startup_empty): each started as a process, many
// times in turn, the time from starting the process to the first paint of its
// window; the median of each. Also the resident memory at that moment.
//
// Usage: bench_startup [runs]   (default 21)
// With --child it is the program itself: the start-up steps of the program
// in their order (as src/main.cpp takes them), then "shown <resident bytes>"
// once the main window has been painted, with the monotonic clock's time at
// each step, so that the parent tells where the time went. Run from the build
// folder.
#include "bench_support.h"

#include "core/app_log.h"
#include "core/fault_handler.h"
#include "core/startup.h"
#include "core/task_loop.h"
#include "core/version.h"
#include "views/main_window/main_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QProcess>
#include <QTimer>

#include <time.h>

using namespace bench;

namespace {

// The monotonic clock in nanoseconds, the one QElapsedTimer reads.
qint64 now_ns()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// When main() began, the application stood, the window was built and shown.
qint64 steps[4]{};

class FirstPaint : public QObject {
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            // After the whole window has been painted in this pass.
            QTimer::singleShot(0, [] {
                std::printf("shown %.0f %lld %lld %lld %lld %lld\n", rss_bytes(), steps[0], steps[1], steps[2],
                            steps[3], now_ns());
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
    steps[0] = now_ns();
    open_missing_standard_streams();
    AppLog::open();
    return run_guarded([&]() -> int {
        install_fault_handler();
        auto *loop = new TaskLoop();
        start_event_loop(loop, loop_running);
        auto *app = new QApplication(argc, argv);
        install_translation(app, QStringLiteral("./resources/i18n/") + QLatin1String(Version::lang_code)
                                     + QStringLiteral(".qm"));
        steps[1] = now_ns();
        auto *window = new MainWindowApp(app, loop);
        steps[2] = now_ns();
        auto *first_paint = new FirstPaint;
        window->installEventFilter(first_paint);
        center_window(window);
        window->show();
        steps[3] = now_ns();
        return app->exec();
    });
}

struct Start {
    double ms = 0, rss = 0;
    // Milliseconds from starting the process to main(), main() to the
    // application, to the window built, to show(), to the first paint done;
    // empty for the empty application, which does not tell them.
    std::vector<double> steps;
};

// Starts the program and waits for its "shown" line.
Start start_once(const QString &program, const QStringList &args)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    const qint64 started = now_ns();
    process.start(program, args);
    while (!process.canReadLine())
        if (!process.waitForReadyRead(30000))
            throw std::runtime_error(("no window shown by " + program).toStdString());
    const double elapsed = timer.nsecsElapsed() / 1e6;
    const QByteArray line = process.readLine().trimmed();
    process.waitForFinished(10000);
    if (!line.startsWith("shown "))
        throw std::runtime_error(("unexpected output of " + program).toStdString());
    const QList<QByteArray> fields = line.split(' ');
    Start start{elapsed, fields.value(1).toDouble(), {}};
    qint64 before = started;
    for (int i = 2; i < fields.size(); ++i) {
        const qint64 at = fields[i].toLongLong();
        start.steps.push_back((at - before) / 1e6);
        before = at;
    }
    return start;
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
    std::vector<double> step_ms[5];
    std::vector<double> text_ms; // the empty window with one line of text
    try {
        // A first start of each fills the system's file cache.
        start_once(dir + QStringLiteral("/bench_startup"), {QStringLiteral("--child")});
        start_once(dir + QStringLiteral("/bench_startup_empty"), {});
        for (int i = 0; i < runs; ++i) {
            const Start program = start_once(dir + QStringLiteral("/bench_startup"), {QStringLiteral("--child")});
            const auto [e, erss, unused] = start_once(dir + QStringLiteral("/bench_startup_empty"), {});
            text_ms.push_back(start_once(dir + QStringLiteral("/bench_startup_empty"), {QStringLiteral("--text")}).ms);
            const double p = program.ms, prss = program.rss;
            for (std::size_t s = 0; s < program.steps.size() && s < std::size(step_ms); ++s)
                step_ms[s].push_back(program.steps[s]);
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
    if (!step_ms[4].empty())
        detail("start-up steps, medians: to main() %.1f ms (loading and linking the libraries), to the application "
               "%.1f ms, building the window %.1f ms, show() %.1f ms, to the first paint done %.1f ms",
               median(step_ms[0]), median(step_ms[1]), median(step_ms[2]), median(step_ms[3]), median(step_ms[4]));
    print_row({QStringLiteral("start-up to the main window shown"), ms(p, 1), ms(e, 1) + QStringLiteral(" (empty app)"),
               ratio(p, e), QStringLiteral("<= 1.5"), QString(), QString()});
    const double t = median(text_ms);
    detail("start-up: the empty window with one line of text median %.1f ms; the program is %.2f times that", t,
           p / t);
    print_row({QStringLiteral("reference: the empty window with one line of text"), ms(t, 1),
               ms(e, 1) + QStringLiteral(" (empty app)"), ratio(t, e), QString(), QString(), QString()});
    const double pr = median(program_rss), er = median(empty_rss);
    print_row({QStringLiteral("resident memory after start-up"), mib(pr), mib(er) + QStringLiteral(" (empty app)"),
               ratio(pr, er), QString(), QString(), QString()});
    return 0;
}
