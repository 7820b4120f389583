// The whole program, driven by a harness: the main window built as the program
// builds it (offscreen), talking to the simulated bus run as a process of its
// own (xqt518nw-sim), so that the two processes' CPU times can be told apart.
//
// Sections, in this order (all by default):
//   transactions  one-register reads (1,000 in a row), read_all_param and
//                 write_all_param of a type 1 controller, each through the
//                 request service on the I/O worker with every frame traced into
//                 the log view; the same against mbpoll as a peer reference
//   scan          the station scan of ids 1 to 126 with nodes 1, 2 and 5 answering
//   cpu           CPU time over a minute with the motor control view shown and
//                 its status monitor on, against the simulated bus's CPU time
//   memory        resident memory after start-up and after 7,200 status polls
//
// Usage: bench_program [--only a,b] [--rounds N] [--runs N] [--scan-runs N]
//                      [--cpu-seconds S] [--polls N]
// Run from the build folder (the program's resources are read from ./resources).
#include "services/operations/param_operations.h"
#include "bench_support.h"

#include "core/task_loop.h"
#include "core/thread_call.h"
#include "sim_bus.h"
#include "views/log/log_view.h"
#include "views/main_window/main_window.h"
#include "views/main_window/station_item.h"
#include "views/motor/motor_control_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <ctime>

#include <sys/prctl.h>
#include <cstdio>

using namespace bench;

namespace {

struct Options {
    QStringList only;
    int rounds = 5; // rounds of 1,000 one-register reads
    int runs = 21; // whole-parameter reads and writes
    int scan_runs = 1;
    int cpu_seconds = 60;
    int polls = 7200;
    bool wants(const char *section) const { return only.isEmpty() || only.contains(QLatin1String(section)); }
};

Options parse(const QStringList &args)
{
    Options o;
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        const QString v = args.value(i + 1);
        if (a == u"--only")
            o.only = v.split(u',', Qt::SkipEmptyParts);
        else if (a == u"--rounds")
            o.rounds = std::max(1, v.toInt());
        else if (a == u"--runs")
            o.runs = std::max(1, v.toInt());
        else if (a == u"--scan-runs")
            o.scan_runs = std::max(1, v.toInt());
        else if (a == u"--cpu-seconds")
            o.cpu_seconds = std::max(1, v.toInt());
        else if (a == u"--polls")
            o.polls = std::max(1, v.toInt());
        else {
            std::fprintf(stderr, "bench_program: unknown option %s\n", qPrintable(a));
            std::exit(2);
        }
        ++i;
    }
    return o;
}

// Lets the GUI thread run its event loop for a while.
void settle(int milliseconds)
{
    QEventLoop wait;
    QTimer::singleShot(milliseconds, &wait, &QEventLoop::quit);
    wait.exec();
}

// Runs a task on the I/O worker, the GUI thread serving its events meanwhile
// (trace lines reach the log view as in the program). Rethrows its failure.
void on_worker(MainWindowApp *window, TaskLoop::TaskFn task)
{
    QEventLoop wait;
    std::exception_ptr failure;
    window->loop->submit(std::move(task), [&](std::exception_ptr outcome) {
        failure = outcome;
        QMetaObject::invokeMethod(&wait, &QEventLoop::quit, Qt::QueuedConnection);
    });
    wait.exec();
    if (failure)
        std::rethrow_exception(failure);
}

template<typename F>
void call_on_worker(MainWindowApp *window, F fn)
{
    on_worker(window, [&fn]() -> QCoro::Task<> {
        fn();
        co_return;
    });
}

// The trace lines that the log view received since it held `from` lines.
QStringList lines_since(MainWindowApp *window, int from)
{
    settle(50);
    window->log_viewer->flush();
    return window->log_viewer->lines().mid(from);
}

constexpr int line_baud = 9600;
const int line_bits = bits_per_char(8, false, 1); // 8N1: 10 bits a character

// A transaction figure with its floor, and the same at 9600 baud: the floor
// plus the bytes' time of the frames it made, and the measured figure plus that.
void transaction_row(const QString &figure, double measured_ms, double floor_ms, const std::vector<int> &frames,
                     int decimals = 2)
{
    const double line = line_ms(frames, line_baud, line_bits);
    print_row({figure, ms(measured_ms, decimals), ms(floor_ms, decimals), ratio(measured_ms, floor_ms),
               QStringLiteral("<= 1.05"), ms(floor_ms + line, decimals), ms(measured_ms + line, decimals)});
}

// Where a one-register read's time goes beyond its 10 ms pause, measured
// part by part on the worker: the wake-up after a 10 ms absolute sleep as the
// driver takes it (timer slack 1 ns), and a call to the port's thread and
// back. The rest is the write, the reply on the pseudo-terminal, the read and
// the trace lines.
void transaction_parts(MainWindowApp *window, double read_median_ms)
{
    constexpr int samples = 200;
    std::vector<double> wake, hop;
    call_on_worker(window, [&] {
        ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        for (int i = 0; i < samples; ++i) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(10);
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch()).count();
            timespec until{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
            while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
            }
            wake.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - deadline).count());
        }
        QObject *port_thread = window->request_service->serial_link()->thread_context();
        for (int i = 0; port_thread && i < samples; ++i) {
            QElapsedTimer t;
            t.start();
            call_on_thread_of(port_thread, [] {});
            hop.push_back(t.nsecsElapsed() / 1e6);
        }
    });
    const double rest = read_median_ms - 10.0 - median(wake) - median(hop);
    detail("one-register read, parts beyond the 10 ms pause: wake-up %.3f ms (median of %d), call to the port's "
           "thread and back %.3f ms, the rest (write, reply, read, trace) %.3f ms",
           median(wake), samples, median(hop), rest);
}

void one_register_reads(MainWindowApp *window, const Options &o)
{
    constexpr int reads = 1000;
    std::vector<double> round_means;
    std::vector<double> each;
    int failed = 0;
    for (int round = 0; round < o.rounds; ++round) {
        double total = 0;
        call_on_worker(window, [&] {
            QElapsedTimer all;
            all.start();
            for (int i = 0; i < reads; ++i) {
                QElapsedTimer one;
                one.start();
                if (!window->request_service->driver()->device_usable(1))
                    ++failed;
                each.push_back(one.nsecsElapsed() / 1e6);
            }
            total = all.nsecsElapsed() / 1e6;
        });
        round_means.push_back(total / reads);
        detail("one-register read, round %d: %.3f ms per transaction", round + 1, total / reads);
    }
    detail("one-register read: %zu transactions, median %.3f ms, 90th percentile %.3f ms, slowest %.3f ms, "
           "%d without a valid reply",
           each.size(), median(each), percentile(each, 0.9), percentile(each, 1.0), failed);
    transaction_parts(window, median(each));
    const int from = window->log_viewer->line_count();
    call_on_worker(window, [&] { window->request_service->driver()->device_usable(1); });
    transaction_row(QStringLiteral("one-register read (x1000, per read)"), median(round_means), 10.0,
                    frame_sizes(lines_since(window, from)), 3);
}

void whole_parameter_transfers(MainWindowApp *window, const Options &o)
{
    std::vector<double> reads, writes;
    MotorParam param;
    QStringList read_lines, write_lines;
    for (int run = 0; run < o.runs + 1; ++run) { // the first run of each is a warm-up
        int from = window->log_viewer->line_count();
        double t = 0;
        call_on_worker(window, [&] {
            QElapsedTimer timer;
            timer.start();
            param = std::get<0>(ParamOperations(*window->request_service).read(1, 1));
            t = timer.nsecsElapsed() / 1e6;
        });
        if (run > 0)
            reads.push_back(t);
        if (run == 1)
            read_lines = lines_since(window, from);
        from = window->log_viewer->line_count();
        call_on_worker(window, [&] {
            QElapsedTimer timer;
            timer.start();
            ParamOperations(*window->request_service).write_all(1, 1, param);
            t = timer.nsecsElapsed() / 1e6;
        });
        if (run > 0)
            writes.push_back(t);
        if (run == 1)
            write_lines = lines_since(window, from);
    }
    const auto read_frames = frame_sizes(read_lines);
    const auto write_frames = frame_sizes(write_lines);
    detail("read_all_param type 1: %d runs, median %.2f ms, best %.2f, slowest %.2f; %zu frames traced", o.runs,
           median(reads), percentile(reads, 0), percentile(reads, 1), read_frames.size());
    detail("write_all_param type 1: %d runs, median %.2f ms, best %.2f, slowest %.2f; %zu frames traced", o.runs,
           median(writes), percentile(writes, 0), percentile(writes, 1), write_frames.size());
    transaction_row(QStringLiteral("read_all_param type 1 (32 reads)"), median(reads), 32 * 10.0, read_frames, 1);
    transaction_row(QStringLiteral("write_all_param type 1 (24 writes)"), median(writes), 24 * 10.0, write_frames, 1);
}

// mbpoll, an independent Modbus master, reading one register in a loop with a
// 10 ms pause after each reply, against an in-process bus whose receive times
// give the pace: what a plain C master makes of the same floor.
void mbpoll_reference()
{
    if (QStandardPaths::findExecutable(QStringLiteral("mbpoll")).isEmpty()) {
        detail("mbpoll: not installed, no peer figure");
        return;
    }
    constexpr int reads = 1000;
    SimBus bus;
    bus.add_node(1, 1);
    bus.start();
    QProcess mbpoll;
    mbpoll.setStandardOutputFile(QProcess::nullDevice());
    mbpoll.start(QStringLiteral("mbpoll"), {"-m", "rtu", "-b", "115200", "-P", "none", "-0", "-t", "4", "-a", "1", "-r",
                                            "8232", "-c", "1", "-l", "10", bus.port_name()});
    const bool done = bus.wait_for_frames(reads + 1, 60000);
    mbpoll.kill();
    mbpoll.waitForFinished();
    if (!done) {
        detail("mbpoll: only %d reads within 60 s", bus.frame_count());
        return;
    }
    const auto frames = bus.frames();
    const double per =
        std::chrono::duration<double, std::milli>(frames[reads].received_at - frames[0].received_at).count() / reads;
    print_row({QStringLiteral("  peer: mbpoll one-register read (x1000)"), ms(per, 3), ms(10.0, 3), ratio(per, 10.0),
               QString(), ms(10.0 + line_ms({8, 7}, line_baud, line_bits), 3),
               ms(per + line_ms({8, 7}, line_baud, line_bits), 3)});
    bus.stop();
}

void scan(MainWindowApp *window, const Options &o)
{
    // 123 silent ids: one probe each, its pause and two waits of the read
    // time-out; 3 answering ids: the probe and the name read.
    const double floor_ms = 123 * (10.0 + 2 * 200.0) + 3 * (2 * 10.0);
    std::vector<double> times;
    QStringList lines;
    for (int run = 0; run < o.scan_runs; ++run) {
        const int from = window->log_viewer->line_count();
        window->is_connected = true;
        QElapsedTimer timer;
        timer.start();
        window->scan_stations();
        times.push_back(timer.nsecsElapsed() / 1e6);
        detail("scan %d: %.0f ms, %d stations listed", run + 1, times.back(), int(window->station_list->count()));
        if (run == 0)
            lines = lines_since(window, from);
    }
    const auto frames = frame_sizes(lines);
    const double line = line_ms(frames, line_baud, line_bits);
    const double measured = median(times);
    print_row({QStringLiteral("scan of ids 1..126, 3 answering"), ms(measured, 0), ms(floor_ms, 0),
               ratio(measured, floor_ms), QStringLiteral("<= 1.15"), ms(floor_ms + line, 0), ms(measured + line, 0)});
    if (window->station_list->count() != 3)
        detail("scan: %d stations found, 3 expected", int(window->station_list->count()));
}

// Selects node 1 and enters the motor control view (its monitor on), as a user would.
bool enter_motor_view(MainWindowApp *window)
{
    QListWidgetItem *item = nullptr;
    for (int row = 0; row < window->station_list->count(); ++row)
        if (const std::optional<Station> station = StationItem::station_of(window->station_list->item(row));
            station && station->id == 1)
            item = window->station_list->item(row);
    if (!item) {
        detail("cpu: node 1 is not listed (the scan found %d stations)", int(window->station_list->count()));
        return false;
    }
    emit window->station_list->itemClicked(item);
    settle(2000);
    window->motor_control_btn->click();
    settle(3000); // the first entry's whole-parameter read
    return window->motor_view()->status_monitor->isChecked() && window->into_motor_control;
}

void cpu_minute(MainWindowApp *window, const bench::SimProcess &sim, const Options &o)
{
    if (!enter_motor_view(window)) {
        detail("cpu: the motor control view with its monitor could not be entered");
        return;
    }
    const int from = window->log_viewer->line_count();
    const double program0 = cpu_seconds_self();
    const double sim0 = cpu_seconds_of(sim.pid());
    QElapsedTimer wall;
    wall.start();
    settle(o.cpu_seconds * 1000);
    const double seconds = wall.nsecsElapsed() / 1e9;
    const double program = cpu_seconds_self() - program0;
    const double bus = cpu_seconds_of(sim.pid()) - sim0;
    const auto frames = frame_sizes(lines_since(window, from));
    detail("cpu: %.1f s wall, %zu frames traced (status polls and liveness probes), program %.3f s, bus %.3f s",
           seconds, frames.size(), program, bus);
    print_row({QStringLiteral("CPU over %1 s, motor view, monitor on").arg(o.cpu_seconds),
               QStringLiteral("%1 s (%2 % of a core)").arg(program, 0, 'f', 3).arg(100 * program / seconds, 0, 'f', 2),
               QStringLiteral("%1 s (sim bus)").arg(bus, 0, 'f', 3), ratio(program, bus),
               QStringLiteral("< 3 % of a core"), QString(), QString()});
}

void memory(MainWindowApp *window, double startup_rss, const Options &o)
{
    // The view's own monitor is switched off; the polls below stand for an
    // hour of it, every result shown in the lights as the monitor shows it.
    if (window->motor_view()->status_monitor->isChecked())
        window->motor_view()->status_monitor->setChecked(false);
    settle(1500);
    window->log_viewer->flush();
    const double before = rss_bytes();
    const int lines_before = window->log_viewer->line_count();
    const int polls = o.polls;
    MotorControlWindow *view = window->motor_view();
    RequestService *service = window->request_service;
    QElapsedTimer timer;
    timer.start();
    on_worker(window, [polls, view, service]() -> QCoro::Task<> {
        for (int i = 0; i < polls; ++i) {
            const auto [error_status, controller_status] = service->driver()->read_device_status(1);
            emit view->edit_status_monitor_ui_signal(true, error_status, controller_status);
            co_await QCoro::sleepFor(std::chrono::milliseconds(0)); // other tasks may run, as between polls
        }
    });
    settle(500);
    window->log_viewer->flush();
    settle(200);
    const double after = rss_bytes();
    const int lines = window->log_viewer->line_count() - lines_before;
    // The bytes of the lines themselves, as the log view keeps them (UTF-8 text
    // and an 8-byte index entry each).
    double line_bytes = 0;
    const QStringList new_lines = window->log_viewer->lines().mid(lines_before);
    for (const QString &line : new_lines)
        line_bytes += double(line.toUtf8().size()) + 8;
    const double per_10k = lines ? (after - before) / lines * 10000 : 0;
    const double floor_10k = lines ? line_bytes / lines * 10000 : 0;
    detail("memory: %d polls in %.1f s, %d log lines; resident %.2f MiB before, %.2f MiB after", polls,
           timer.nsecsElapsed() / 1e9, lines, before / 1048576, after / 1048576);
    print_row({QStringLiteral("resident memory after %1 status polls").arg(polls), mib(after),
               mib(startup_rss) + QStringLiteral(" (start-up)"), ratio(after, startup_rss), QString(), QString(),
               QString()});
    print_row({QStringLiteral("memory growth per 10,000 log lines"), mib(per_10k),
               mib(floor_10k) + QStringLiteral(" (the lines)"), ratio(per_10k, floor_10k), QStringLiteral("< 2 MiB"),
               QString(), QString()});
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    auto *loop = new TaskLoop();
    start_event_loop(loop);
    QApplication app(argc, argv);
    const Options o = parse(app.arguments());
    const QString build_dir = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).absolutePath();
    if (!QDir(QStringLiteral("resources")).exists())
        QDir::setCurrent(build_dir);

    auto *window = new MainWindowApp(&app, loop);
    center_window(window);
    window->show();
    settle(1000);
    const double startup_rss = rss_bytes();
    detail("resident memory after start-up: %.2f MiB", startup_rss / 1048576);

    try {
        const bench::SimProcess sim(build_dir + QStringLiteral("/xqt518nw-sim"), QStringLiteral("1:1,2:0,5:3"));
        window->selected_port = sim.port();
        window->selected_baudrate = 115200;
        window->selected_parity = QStringLiteral("None");
        window->selected_parity_short = QStringLiteral("N");
        window->selected_databits = 8;
        window->selected_stopbits = 1.0;
        const QString port = sim.port();
        call_on_worker(window, [&] { window->request_service->connect_serial(port, 115200, "N", 8, 1.0); });
        settle(200);

        if (o.wants("transactions")) {
            one_register_reads(window, o);
            whole_parameter_transfers(window, o);
            mbpoll_reference();
        }
        if (o.wants("scan") || o.wants("cpu") || o.wants("memory"))
            scan(window, o);
        if (o.wants("cpu"))
            cpu_minute(window, sim, o);
        if (o.wants("memory")) {
            if (!o.wants("cpu"))
                enter_motor_view(window);
            memory(window, startup_rss, o);
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_program: %s\n", e.what());
        std::fflush(nullptr);
        std::_Exit(1);
    }
    std::fflush(nullptr);
    std::_Exit(0); // nothing is torn down, as in the program
}
