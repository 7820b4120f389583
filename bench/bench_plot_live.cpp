// The motion plot on the real road: the main window, its motor view with the
// plot on at 0.1 s polls, the status poll reading the status and the position
// through the request service and the driver from the simulated bus (a
// process of its own), while node 1 runs at a steady speed. CPU time of this
// program over the run as a share of one core, and the bus's beside it.
//
// Usage: bench_plot_live [seconds]   (default 60)
// Run from the build folder with QT_QPA_PLATFORM=offscreen.
#include "bench_support.h"

#include "core/task_loop.h"
#include "core/thread_call.h"
#include "views/main_window/main_window.h"
#include "views/motor/motion_mode_section.h"
#include "views/motor/motion_monitor_pane.h"
#include "views/motor/motion_plot.h"
#include "views/motor/motor_control_window.h"
#include "views/motor/motor_status_section.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

using namespace bench;

namespace {
void settle(int milliseconds)
{
    QEventLoop wait;
    QTimer::singleShot(milliseconds, &wait, &QEventLoop::quit);
    wait.exec();
}
} // namespace

int main(int argc, char **argv)
{
    auto *loop = new TaskLoop;
    start_event_loop(loop);
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    const QString build_dir = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).absolutePath();
    if (!QDir(QStringLiteral("resources")).exists())
        QDir::setCurrent(build_dir);

    auto *window = new MainWindowApp(&app, loop);
    window->resize(1280, 900);
    window->show();
    try {
        const SimProcess sim(build_dir + QStringLiteral("/xqt518nw-sim"), QStringLiteral("1:1"));
        const QString port = sim.port();
        call_on_thread_of(loop, [&] { window->request_service->connect_serial(port, 115200, "N", 8, 1.0); });
        MotorControlWindow *view = window->motor_view();
        view->node_id = 1;
        view->set_device_type(1);
        // The motor view shown as the user sees it, with the plot drawn.
        window->show_main_window();
        window->switch_window(1);
        view->status_section->plot_box->setChecked(true);
        MotionPlot *plot = view->monitor_pane->plot;
        plot->poll_rate->setCurrentIndex(plot->poll_rate->findData(100));
        view->mode_section->switch_window(1);
        view->mode_section->velo_target_speed->setText(QStringLiteral("3000"));
        view->mode_section->velo_start_btn->click();
        settle(2000);

        const int points0 = plot->series().size();
        const double program0 = cpu_seconds_self();
        const double sim0 = cpu_seconds_of(sim.pid());
        QElapsedTimer wall;
        wall.start();
        settle(seconds * 1000);
        const double elapsed = wall.nsecsElapsed() / 1e9;
        const double program = cpu_seconds_self() - program0;
        const double bus = cpu_seconds_of(sim.pid()) - sim0;
        const int points = plot->series().size() - points0;
        detail("plot live: %.1f s, %d points (%.1f a second), program %.3f s, bus %.3f s", elapsed, points,
               points / elapsed, program, bus);
        print_row({QStringLiteral("CPU over %1 s, motor view, plot on at 0.1 s polls").arg(seconds),
                   QStringLiteral("%1 % of a core").arg(100 * program / elapsed, 0, 'f', 2),
                   QStringLiteral("%1 % (sim bus)").arg(100 * bus / elapsed, 0, 'f', 2), {},
                   QStringLiteral("< 3 % of a core"), {}, {}});
        view->mode_section->velo_stop_btn->click();
        settle(300);
    } catch (const std::exception &e) {
        detail("bench_plot_live: %s", e.what());
        return 1;
    }
    std::_Exit(0); // the worker thread is never joined
}
