// The same load as bench_plot, drawn with Qt Charts instead of QCustomPlot,
// for the choice between the two: one hour of points at 10 polls a second in
// four series (position, speed, busy, stall), a new point every 100 ms, the
// time axis following the newest 30 s, shown offscreen; CPU time of the
// process over the run as a share of one core.
//
// Usage: bench_plot_charts [seconds]   (default 60)
#include "bench_support.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QElapsedTimer>
#include <QLineSeries>
#include <QTimer>
#include <QValueAxis>

#include <cmath>

using namespace bench;

namespace {
constexpr double poll_s = 0.1;
constexpr int hour_points = 36000;

struct Traces {
    QLineSeries *position;
    QLineSeries *speed;
    QLineSeries *busy;
    QLineSeries *stall;
    qint64 last_position = 0;
};

void add_simulated(Traces &tr, int index)
{
    const double t = index * poll_s;
    const bool moving = std::fmod(t, 20.0) < 15.0;
    const qint64 position = static_cast<qint64>(20000 * std::sin(t / 10.0));
    tr.position->append(t, double(position));
    tr.speed->append(t, double(position - tr.last_position) / poll_s);
    tr.busy->append(t, moving ? 1 : 0);
    tr.stall->append(t, 1.5);
    tr.last_position = position;
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;

    auto *chart = new QChart;
    Traces tr{new QLineSeries, new QLineSeries, new QLineSeries, new QLineSeries};
    auto *time = new QValueAxis;
    auto *left = new QValueAxis;
    auto *right = new QValueAxis;
    chart->addAxis(time, Qt::AlignBottom);
    chart->addAxis(left, Qt::AlignLeft);
    chart->addAxis(right, Qt::AlignRight);
    for (QLineSeries *s : {tr.position, tr.speed, tr.busy, tr.stall}) {
        chart->addSeries(s);
        s->attachAxis(time);
        s->attachAxis(s == tr.speed ? right : left);
    }
    left->setRange(-21000, 21000);
    right->setRange(-3000, 3000);
    QChartView view(chart);
    view.resize(1000, 600);
    view.show();

    // Appended in one go, as a replace: point by point would take minutes.
    QList<QPointF> p, s, b, st;
    qint64 last = 0;
    for (int i = 0; i < hour_points; ++i) {
        const double t = i * poll_s;
        const qint64 position = static_cast<qint64>(20000 * std::sin(t / 10.0));
        p << QPointF(t, double(position));
        s << QPointF(t, double(position - last) / poll_s);
        b << QPointF(t, std::fmod(t, 20.0) < 15.0 ? 1 : 0);
        st << QPointF(t, 1.5);
        last = position;
    }
    tr.position->replace(p);
    tr.speed->replace(s);
    tr.busy->replace(b);
    tr.stall->replace(st);
    tr.last_position = last;
    int index = hour_points;

    QTimer poll;
    poll.setInterval(static_cast<int>(poll_s * 1000));
    QObject::connect(&poll, &QTimer::timeout, [&] {
        add_simulated(tr, index);
        const double newest = index * poll_s;
        time->setRange(newest - 30, newest);
        ++index;
    });
    const double cpu_start = cpu_seconds_self();
    QElapsedTimer wall;
    wall.start();
    poll.start();
    QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    app.exec();
    const double cpu = cpu_seconds_self() - cpu_start;
    const double share = 100.0 * cpu / (wall.elapsed() / 1000.0);
    print_row({QStringLiteral("Qt Charts CPU, 1 h of points, 0.1 s polls"), QString::number(share, 'f', 2) + QStringLiteral(" %"),
               {}, {}, QStringLiteral("< 5 %"), {}, {}});
    return 0;
}
