// Appending a frame of the trace to the log view: the first line on an empty
// view against a line appended when the view already holds 1,000,000 lines of
// frames. Each frame takes the program's road: log_frame of the main window,
// the queued hand-off to the GUI thread, the view's batch, and the repaint. Also prints
// what the view keeps per line. Measured with the filter and the decoding of
// the trace switched off and on (the filter lets every line through, so that
// every line is shown and painted), and beside it a QPlainTextEdit fed the
// same lines in the same run, as a reference.
//
// Usage: bench_log_view [samples]   (default 200)
// Run from the build folder (the main window reads ./resources).
#include "bench_support.h"

#include "core/task_loop.h"
#include "views/log/log_model.h"
#include "views/log/log_view.h"
#include "views/main_window/main_window.h"

#include <QApplication>
#include <QDateTime>
#include <QPlainTextEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

using namespace bench;

namespace {

// The clock reading of a time of day today.
std::chrono::system_clock::time_point today_at(const QTime &time)
{
    return std::chrono::system_clock::time_point(
        std::chrono::milliseconds(QDateTime(QDate::currentDate(), time).toMSecsSinceEpoch()));
}

// The frame appended while timing: "12:00:00.123 <<< 01 03 02 00 01 79 84".
const TraceFrame &trace()
{
    static const TraceFrame frame{false, QByteArray::fromHex("01030200017984"), today_at(QTime(12, 0, 0, 123))};
    return frame;
}

// One frame through log_frame until the view has inserted and painted it, in
// microseconds. The view inserts at most one batch every
// LogView::min_flush_interval; the samples are spaced further apart, so that
// what is timed is the work, not that wait.
constexpr int sample_spacing_ms = LogView::min_flush_interval + 5;

double append_one(MainWindowApp *window)
{
    LogView *view = window->log_viewer;
    QThread::msleep(sample_spacing_ms);
    const int rows = view->log_model()->rowCount();
    QElapsedTimer timer;
    timer.start();
    window->log_frame(trace());
    while (view->log_model()->rowCount() == rows)
        QCoreApplication::processEvents();
    QCoreApplication::processEvents(); // the repaint that the insertion asked for
    return timer.nsecsElapsed() / 1e3;
}

// The same for the reference editor: the frame's line through a queued call
// until the editor holds and has painted it.
double append_one(QPlainTextEdit *edit)
{
    QThread::msleep(sample_spacing_ms);
    const int blocks = edit->blockCount();
    const bool empty = edit->document()->isEmpty();
    QElapsedTimer timer;
    timer.start();
    QMetaObject::invokeMethod(edit, [edit] { edit->appendPlainText(log_line(trace())); }, Qt::QueuedConnection);
    while (edit->blockCount() == blocks && !(empty && !edit->document()->isEmpty()))
        QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return timer.nsecsElapsed() / 1e3;
}

// Frame n of the fill: the request "12:mm:ss.zzz >>> 01 03 20 28 00 01 0F C2",
// n milliseconds after noon.
TraceFrame fill_frame(int n)
{
    static const QByteArray request = QByteArray::fromHex("0103202800010FC2");
    static const auto noon = today_at(QTime(12, 0));
    return TraceFrame{true, request, noon + std::chrono::milliseconds(n)};
}

constexpr int filled = 1000000;

// Calls add with batches of frames until `filled` frames were given: 1,000
// first (a view that scrolls, where at_scrolling runs), then 10,000 at a time
// as a long session would.
template<typename Add, typename AtScrolling>
void fill(Add add, AtScrolling at_scrolling)
{
    QList<LogEntry> batch;
    for (int n = 0; n < filled;) {
        batch.clear();
        const int size = n == 0 ? 1000 : 10000;
        for (int k = 0; k < size && n < filled; ++k, ++n)
            batch.append(LogEntry(fill_frame(n)));
        add(batch);
        if (n == 1000)
            at_scrolling();
    }
}

QString ratio_against(double measured, double floor, double target)
{
    const QString text = ratio(measured, floor);
    return measured / floor > target ? text + QStringLiteral(" MISSED") : text;
}

struct Mode {
    const char *name;
    QString filter;
    bool decoding;
};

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
    constexpr double target = 1.5;

    const Mode modes[] = {
        {"", QString(), false},
        {", filter on", QStringLiteral("01 03"), false},
        {", decoding on", QString(), true},
        {", filter and decoding on", QStringLiteral("01 03"), true},
    };
    for (const Mode &mode : modes) {
        window->clear_log_viewer();
        view->set_filter(mode.filter);
        view->set_decoding(mode.decoding);
        QCoreApplication::processEvents();

        // The first line on an empty view: the view is emptied ("清除") before each sample.
        for (int i = 0; i < 20; ++i) // warm-up: fonts, glyph caches
            append_one(window);
        std::vector<double> first;
        for (int i = 0; i < samples; ++i) {
            window->clear_log_viewer();
            QCoreApplication::processEvents();
            first.push_back(append_one(window));
        }

        // Filled to 1,000 lines (a view that scrolls), then to 1,000,000.
        window->clear_log_viewer();
        QCoreApplication::processEvents();
        const double rss_empty = rss_bytes();
        std::vector<double> scrolling;
        const bool plain = mode.filter.isEmpty() && !mode.decoding;
        fill([&](const QList<LogEntry> &batch) { view->log_model()->append_entries(batch); },
             [&] {
                 QCoreApplication::processEvents();
                 for (int i = 0; plain && i < samples; ++i)
                     scrolling.push_back(append_one(window));
             });
        QCoreApplication::processEvents();
        const double rss_full = rss_bytes();
        for (int i = 0; i < 20; ++i)
            append_one(window);
        std::vector<double> last;
        for (int i = 0; i < samples; ++i)
            last.push_back(append_one(window));

        const double f = median(first);
        const double l = median(last);
        detail("log view%s: first line on an empty view: median %.1f us, 90th percentile %.1f us (%d samples)",
               mode.name, f, percentile(first, 0.9), samples);
        if (plain)
            detail("log view: a line at 1,000 lines (scrolling): median %.1f us, 90th percentile %.1f us",
                   median(scrolling), percentile(scrolling, 0.9));
        detail("log view%s: a line at %d lines: median %.1f us, 90th percentile %.1f us (%d samples)", mode.name,
               view->log_model()->rowCount(), l, percentile(last, 0.9), samples);
        detail("log view%s: %.1f bytes of resident memory per line held (%d lines of %lld characters): %.2f MB per "
               "10,000 lines",
               mode.name, (rss_full - rss_empty) / filled, filled, static_cast<long long>(log_line(fill_frame(0)).size()),
               (rss_full - rss_empty) / filled * 10000 / 1e6);
        print_row({QStringLiteral("log view%1: append a line at 1,000,000 lines").arg(QLatin1String(mode.name)),
                   us(l), us(f) + QStringLiteral(" (first line)"), ratio_against(l, f, target),
                   QStringLiteral("<= 1.5"), QString(), QString()});
    }
    window->clear_log_viewer();
    view->set_filter(QString());
    view->set_decoding(false);

    // The reference: a read-only QPlainTextEdit of the log view's size, fed
    // the same lines as text (the fill in blocks of 10,000 lines, as one text each).
    auto *edit = new QPlainTextEdit();
    edit->setReadOnly(true);
    edit->resize(view->size());
    edit->show();
    for (int i = 0; i < 20; ++i)
        append_one(edit);
    std::vector<double> first;
    for (int i = 0; i < samples; ++i) {
        edit->clear();
        QCoreApplication::processEvents();
        first.push_back(append_one(edit));
    }
    edit->clear();
    QCoreApplication::processEvents();
    const double rss_empty = rss_bytes();
    QElapsedTimer filling;
    filling.start();
    fill(
        [&](const QList<LogEntry> &batch) {
            QStringList texts;
            texts.reserve(batch.size());
            for (const LogEntry &entry : batch)
                texts.append(entry.text());
            edit->appendPlainText(texts.join(u'\n'));
        },
        [] {});
    QCoreApplication::processEvents();
    const double fill_seconds = filling.elapsed() / 1e3;
    const double rss_full = rss_bytes();
    for (int i = 0; i < 20; ++i)
        append_one(edit);
    std::vector<double> last;
    for (int i = 0; i < samples; ++i)
        last.push_back(append_one(edit));
    const double f = median(first);
    const double l = median(last);
    detail("QPlainTextEdit (reference): first line median %.1f us, at %d lines median %.1f us, 90th percentile "
           "%.1f us; %.1f bytes of resident memory per line; filled in %.1f s",
           f, edit->blockCount(), l, percentile(last, 0.9), (rss_full - rss_empty) / filled, fill_seconds);
    print_row({QStringLiteral("reference: QPlainTextEdit, append a line at 1,000,000 lines"), us(l),
               us(f) + QStringLiteral(" (first line)"), ratio(l, f), QString(), QString(), QString()});
    std::fflush(nullptr);
    std::_Exit(0);
}
