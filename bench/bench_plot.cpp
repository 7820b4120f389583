// The motion plot's cost: the plot holding one hour of points at 10 polls a
// second, a new point every 100 ms and the redraw timer at 10 frames a
// second, shown offscreen; CPU time of the process over the run as a share of
// one core. Then the memory the points take after each simulated hour: the
// ring is full after two; the plot's own containers keep some slack for
// their appends and drops, and level off a few hours later.
//
// Usage: bench_plot [seconds [hours]]   (defaults 60 and 8)
// Run with QT_QPA_PLATFORM=offscreen.
#include "bench_support.h"

#include "views/motor/motion_plot.h"

#include <QApplication>
#include <QElapsedTimer>
#include <qcustomplot.h>
#include <QTimer>

#include <cmath>

using namespace bench;

namespace {
constexpr double poll_s = 0.1;
constexpr int hour_points = 36000;

// A motor going back and forth, with busy while it moves.
void add_simulated(MotionPlot &plot, int index)
{
    const double t = index * poll_s;
    const double phase = std::fmod(t, 20.0);
    const bool moving = phase < 15.0;
    const qint64 position = static_cast<qint64>(20000 * std::sin(t / 10.0));
    plot.add_point(t, position, moving ? 8 : 0);
    if (index % 200 == 0)
        plot.add_mark(t, QStringLiteral("start"));
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    const int last_hour = argc > 2 ? std::atoi(argv[2]) : 8;

    MotionPlot plot;
    plot.resize(1000, 600);
    plot.show();
    plot.redraw();
    const double rss_empty = rss_bytes(); // the shown plot without points
    int index = 0;
    for (; index < hour_points; ++index)
        add_simulated(plot, index);
    plot.redraw();
    malloc_trim(0);
    const double rss_hour = rss_bytes();

    // The live part: a point every 100 ms, the plot's own timer redraws.
    QTimer poll;
    poll.setInterval(static_cast<int>(poll_s * 1000));
    QObject::connect(&poll, &QTimer::timeout, [&] { add_simulated(plot, index++); });
    int frames = 0;
    QObject::connect(plot.plot, &QCustomPlot::afterReplot, [&] { ++frames; });
    const double cpu_start = cpu_seconds_self();
    QElapsedTimer wall;
    wall.start();
    poll.start();
    QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    app.exec();
    const double cpu = cpu_seconds_self() - cpu_start;
    const double elapsed = wall.elapsed() / 1000.0;
    const double share = 100.0 * cpu / elapsed;

    std::vector<double> rss_after_hours;
    for (int hour = 2; hour <= last_hour; ++hour) {
        for (int i = 0; i < hour_points; ++i)
            add_simulated(plot, index++);
        plot.redraw();
        rss_after_hours.push_back(rss_bytes());
    }

    detail("plot: %d points kept (capacity %d), %d frames in %.1f s, bound of the series %s",
           plot.series().size(), plot.series().capacity(), frames, elapsed,
           qPrintable(mib(double(plot.series().memory_bound()))));
    print_row({QStringLiteral("plot CPU, 1 h of points, 0.1 s polls, 10 fps"),
               QString::number(share, 'f', 2) + QStringLiteral(" %"), {}, {}, QStringLiteral("< 5 %"), {}, {}});
    print_row({QStringLiteral("plot memory after 1 simulated hour"), mib(rss_hour - rss_empty), {}, {}, {}, {}, {}});
    for (int hour = 2; hour <= last_hour; ++hour)
        print_row({QStringLiteral("plot memory after %1 simulated hours").arg(hour),
                   mib(rss_after_hours[std::size_t(hour - 2)] - rss_empty), {}, {}, {}, {}, {}});
    return 0;
}
