// Appending a trace line to the log view: the first line on an empty view
// against a line appended when the view already holds 1,000,000 lines. Each
// line takes the program's road: log_message of the main window, the queued
// hand-off to the GUI thread, the view's batch, and the repaint. Also prints
// what the view keeps per line.
//
// Usage: bench_log_view [samples]   (default 200)
// Run from the build folder (the main window reads ./resources).
#include "bench_support.h"

#include "core/task_loop.h"
#include "views/log_model.h"
#include "views/log_view.h"
#include "views/main_window.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

using namespace bench;

namespace {

const QString trace = QStringLiteral("12:00:00.123 <<< 01 03 02 00 01 79 84");

// One line through log_message until the view has inserted and painted it, in
// microseconds. The view inserts at most one batch every 20 ms; the samples
// are spaced further apart, so that what is timed is the work, not that wait.
double append_one(MainWindowApp *window)
{
    LogView *view = window->log_viewer;
    QThread::msleep(25);
    const int rows = view->log_model()->rowCount();
    QElapsedTimer timer;
    timer.start();
    window->log_message(trace);
    while (view->log_model()->rowCount() == rows)
        QCoreApplication::processEvents();
    QCoreApplication::processEvents(); // the repaint that the insertion asked for
    return timer.nsecsElapsed() / 1e3;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    auto *loop = new TaskLoop();
    start_event_loop(loop);
    QApplication app(argc, argv);
    const int samples = argc > 1 ? std::max(5, atoi(argv[1])) : 200;
    if (!QDir(QStringLiteral("resources")).exists())
        QDir::setCurrent(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
    auto *window = new MainWindowApp(&app, loop);
    window->show();
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents();
    LogView *view = window->log_viewer;

    // The first line on an empty view: the view is emptied ("清除") before each sample.
    for (int i = 0; i < 20; ++i) // warm-up: fonts, glyph caches
        append_one(window);
    std::vector<double> first;
    for (int i = 0; i < samples; ++i) {
        window->clear_log_viewer();
        QCoreApplication::processEvents();
        first.push_back(append_one(window));
    }

    // Fill to 1,000 lines (a view that scrolls), then to 1,000,000 lines, in
    // batches as a long session would.
    window->clear_log_viewer();
    QStringList batch;
    const double rss_empty = rss_bytes();
    constexpr int filled = 1000000;
    std::vector<double> scrolling;
    for (int n = 0; n < filled;) {
        batch.clear();
        const int size = n == 0 ? 1000 : 10000;
        for (int k = 0; k < size && n < filled; ++k, ++n)
            batch.append(QStringLiteral("12:%1:%2.%3 >>> 01 03 20 28 00 01 0F C2")
                             .arg(n / 60000 % 60, 2, 10, QChar(u'0'))
                             .arg(n / 1000 % 60, 2, 10, QChar(u'0'))
                             .arg(n % 1000, 3, 10, QChar(u'0')));
        view->log_model()->append_lines(batch);
        if (n == 1000) {
            QCoreApplication::processEvents();
            for (int i = 0; i < samples; ++i)
                scrolling.push_back(append_one(window));
        }
    }
    QCoreApplication::processEvents();
    const double rss_full = rss_bytes();
    for (int i = 0; i < 20; ++i)
        append_one(window);
    std::vector<double> last;
    for (int i = 0; i < samples; ++i)
        last.push_back(append_one(window));

    const double f = median(first);
    const double l = median(last);
    detail("log view: first line on an empty view: median %.1f us, 90th percentile %.1f us (%d samples)", f,
           percentile(first, 0.9), samples);
    detail("log view: a line at 1,000 lines (scrolling): median %.1f us, 90th percentile %.1f us", median(scrolling),
           percentile(scrolling, 0.9));
    detail("log view: a line at %d lines: median %.1f us, 90th percentile %.1f us (%d samples)",
           view->log_model()->rowCount(), l, percentile(last, 0.9), samples);
    detail("log view: %.1f bytes of resident memory per line held (1,000,000 lines of %lld characters)",
           (rss_full - rss_empty) / filled, static_cast<long long>(batch.last().size()));
    print_row({QStringLiteral("log view: append a line at 1,000,000 lines"), us(l),
               us(f) + QStringLiteral(" (first line)"), ratio(l, f), QStringLiteral("<= 2"), QString(), QString()});
    std::fflush(nullptr);
    std::_Exit(0);
}
