// Appends 1,000,000 frame trace lines to the main window's log view (shown, on
// the offscreen platform) through log_message, the way the driver does, and
// prints the time per line for the first and the last 10,000 lines and the
// memory added per 10,000 lines. Run from the build folder (the main window
// reads ./resources): cd build && ./bench/bench_log_view
//
// Targets: the last 10,000 lines cost at most twice the first 10,000; at most
// 2 MB of memory per 10,000 lines.
#include "core/task_loop.h"
#include "views/log_model.h"
#include "views/log_view.h"
#include "views/main_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {
constexpr int total_lines = 1'000'000;
constexpr int window_lines = 10'000;
constexpr int burst = 100; // lines logged between two turns of the GUI event loop

// CPU time of the whole process: steadier than wall time on a busy machine.
double cpu_seconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double rss_mb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0)
                             : 0;
}

// A request and its reply, as the driver traces them.
QString trace_line(int i)
{
    const int ms = i % 86'400'000;
    const QString time = QStringLiteral("%1:%2:%3.%4")
                             .arg(ms / 3'600'000 % 24, 2, 10, QLatin1Char('0'))
                             .arg(ms / 60'000 % 60, 2, 10, QLatin1Char('0'))
                             .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
                             .arg(ms % 1000, 3, 10, QLatin1Char('0'));
    return i % 2 == 0 ? time + QStringLiteral(" >>> 01 03 20 28 00 01 0F C2")
                      : time + QStringLiteral(" <<< 01 03 02 00 01 79 84");
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    auto *loop = new TaskLoop();
    start_event_loop(loop);
    QApplication app(argc, argv);
    MainWindowApp window(&app, loop);
    window.show();
    QApplication::processEvents();
    LogView *view = window.log_viewer;

    const double rss_start = rss_mb();
    double first_us = 0, last_us = 0, first_cpu = 0, last_cpu = 0, first_rss = 0, last_rss = 0;
    for (int start = 0; start < total_lines; start += window_lines) {
        const double rss_before = rss_mb();
        const double cpu_before = cpu_seconds();
        QElapsedTimer timer;
        timer.start();
        for (int i = start; i < start + window_lines; i += burst) {
            for (int k = i; k < i + burst; ++k)
                window.log_message(trace_line(k));
            QApplication::processEvents();
        }
        view->flush(); // the window's last lines are in the view before the clock stops
        QApplication::processEvents();
        const double us = static_cast<double>(timer.nsecsElapsed()) / 1000.0 / window_lines;
        const double cpu_us = (cpu_seconds() - cpu_before) * 1e6 / window_lines;
        const double added = rss_mb() - rss_before;
        if (start == 0) {
            first_us = us;
            first_cpu = cpu_us;
            first_rss = added;
        }
        if (start + window_lines >= total_lines) {
            last_us = us;
            last_cpu = cpu_us;
            last_rss = added;
        }
    }
    const int rows = view->log_model()->rowCount();
    const double per_10k = (rss_mb() - rss_start) / (static_cast<double>(total_lines) / window_lines);
    std::printf("lines in the view:            %d\n", rows);
    std::printf("first 10,000 lines:           %.2f us per line (CPU %.2f us), %.2f MB added\n", first_us, first_cpu,
                first_rss);
    std::printf("last 10,000 lines:            %.2f us per line (CPU %.2f us), %.2f MB added\n", last_us, last_cpu,
                last_rss);
    std::printf("last / first time per line:   %.2f, CPU %.2f (target <= 2)  %s\n", last_us / first_us,
                last_cpu / first_cpu, last_us <= 2 * first_us ? "ok" : "MISSED");
    std::printf("memory per 10,000 lines:      %.3f MB over the run (target <= 2 MB)  %s\n", per_10k,
                per_10k <= 2.0 ? "ok" : "MISSED");
    std::printf("resident memory: %.1f MB before, %.1f MB after\n", rss_start, rss_mb());
    std::fflush(stdout);
    std::_Exit(rows == total_lines ? 0 : 1);
}
