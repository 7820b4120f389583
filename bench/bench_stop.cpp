// Stop latency: the time from a click of "停止步进" to the stop frame at the
// simulated bus, while something else keeps the program busy:
//   program transfer  the offline view writes a 60-row program (one task that
//                     does not sleep between rows)
//   apply             a parameter file applied to four stations
//   read-all          the motor view's whole-parameter read
//   plot 0.1 s        the status poll with the plot on at 0.1 s
//   file load         a parameter file of 1 MiB loaded into the motor panel
//                     (the status monitor on meanwhile)
//
// The main window is built as the program builds it (offscreen) and talks to
// an in-process simulated bus on a pseudo-terminal, whose frame log has the
// time each request came in. The click is posted to the GUI thread from a
// thread of its own at a random moment of the load, as the window system
// posts a mouse click: it waits there when the GUI thread is busy, as a real
// click would. The latency is from that moment to the arrival of the stop
// frame.
//
// Each row is set against one exchange: the longest time between two
// requests that follow each other without a pause (gaps over 40 ms are a
// task's sleep, not an exchange), over every load. The goal is one exchange
// plus 5 ms.
//
// Usage: bench_stop [clicks per load]   (default 10; the file load 3)
// Run from the build folder with QT_QPA_PLATFORM=offscreen.
#include "bench_support.h"

#include "core/task_loop.h"
#include "core/thread_call.h"
#include "services/operations/param_operations.h"
#include "services/request_service.h"
#include "sim_bus.h"
#include "views/main_window/main_window.h"
#include "views/motor/motion_mode_section.h"
#include "views/motor/motion_monitor_pane.h"
#include "views/motor/motion_param_panel.h"
#include "views/motor/motion_plot.h"
#include "views/motor/motor_control_window.h"
#include "views/motor/motor_status_section.h"
#include "views/offline/offline_program_window.h"
#include "views/params/param_apply_dialog.h"
#include "views/params/param_file_actions.h"
#include "views/shared/file_dialog.h"
#include "views/shared/message_box.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <thread>

using namespace bench;
using Clock = std::chrono::steady_clock;
using A = Xqt518Nw_Address;

namespace {

constexpr double sleep_gap_ms = 40; // a longer gap between two requests is a sleep

double ms_between(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Lets the GUI thread run until the condition holds; false after the time-out.
bool wait_until(const std::function<bool()> &done, int timeout_ms)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        if (Clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(500);
    }
    return true;
}

void settle(int milliseconds)
{
    QEventLoop wait;
    QTimer::singleShot(milliseconds, &wait, &QEventLoop::quit);
    wait.exec();
}

bool is_stop(const SimFrame &f) { return f.function == 6 && f.address == value(A::TERMINATE_STEP); }

// The click, posted from a thread of its own once `ready` holds, after a
// random extra delay; the moment of the posting is the click's time.
class Clicker {
public:
    Clicker(QPushButton *button, std::function<bool()> ready, int extra_ms_max, unsigned seed)
        : thread_([this, button, ready = std::move(ready), extra_ms_max, seed] {
              std::mt19937 random(seed);
              while (!ready())
                  std::this_thread::sleep_for(std::chrono::microseconds(200));
              std::this_thread::sleep_for(std::chrono::microseconds(
                  std::uniform_int_distribution<int>(0, std::max(0, extra_ms_max * 1000))(random)));
              clicked_at = Clock::now();
              posted = true;
              QMetaObject::invokeMethod(button, &QPushButton::click, Qt::QueuedConnection);
          })
    {
    }
    ~Clicker() { thread_.join(); }

    std::atomic<bool> posted{false};
    Clock::time_point clicked_at;

private:
    std::thread thread_;
};

struct Load {
    explicit Load(const QString &n) : name(n) {}
    QString name;
    std::vector<double> latencies;
    std::vector<double> exchanges; // gaps between back-to-back requests of the load
};

// The gaps between back-to-back requests among frames [first, end), the stop
// frames and the gaps around them left out.
void add_exchanges(Load &load, const std::vector<SimFrame> &frames, std::size_t first)
{
    for (std::size_t i = first + 1; i < frames.size(); ++i) {
        if (is_stop(frames[i]) || is_stop(frames[i - 1]))
            continue;
        const double gap = ms_between(frames[i - 1].received_at, frames[i].received_at);
        if (gap < sleep_gap_ms)
            load.exchanges.push_back(gap);
    }
}

// The latency of the stop clicked at `at`: the first stop frame after it.
std::optional<double> stop_latency(const SimBus &bus, Clock::time_point at)
{
    for (const SimFrame &f : bus.frames())
        if (is_stop(f) && f.received_at >= at)
            return ms_between(at, f.received_at);
    return std::nullopt;
}

struct Bench {
    SimBus &bus;
    MainWindowApp *window;
    TaskLoop *loop;
    MotorControlWindow *view;
    int clicks;
    unsigned seed = 1;

    QPushButton *stop_button() const { return view->mode_section->velo_stop_btn; }

    // Runs `start` on the GUI thread, clicks once `ready` holds (plus up to
    // extra_ms), waits for the stop frame and then for `finished`.
    bool one_click(Load &load, const std::function<void()> &start, const std::function<bool()> &ready, int extra_ms,
                   const std::function<bool()> &finished, int timeout_ms = 60000)
    {
        bus.clear_frames();
        std::optional<double> latency;
        {
            Clicker clicker(stop_button(), ready, extra_ms, seed++);
            QTimer::singleShot(0, window, start);
            if (!wait_until([&] { return clicker.posted && (latency = stop_latency(bus, clicker.clicked_at)); },
                            timeout_ms))
                return false;
        }
        if (!wait_until(finished, timeout_ms))
            return false;
        load.latencies.push_back(*latency);
        add_exchanges(load, bus.frames(), 0);
        return true;
    }
};

QByteArray big_param_file(const QByteArray &base)
{
    // A valid file padded with keys of its own under "extra" to just under 1 MiB.
    QByteArray out = base.left(base.lastIndexOf('}'));
    out += ",\n  \"extra\": {";
    constexpr int limit = 1024 * 1024 - 64;
    for (int i = 0; out.size() < limit; ++i)
        out += (i ? "," : "") + QByteArrayLiteral("\n    \"k") + QByteArray::number(i).rightJustified(7, '0') +
               QByteArrayLiteral("\": 1000000000");
    out += "\n  }\n}\n";
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    auto *loop = new TaskLoop;
    start_event_loop(loop);
    QApplication app(argc, argv);
    const int clicks = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const QString build_dir = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).absolutePath();
    if (!QDir(QStringLiteral("resources")).exists())
        QDir::setCurrent(build_dir);
    QTemporaryDir dir;
    QString chosen_file;
    MessageBox::set_answerer([](QMessageBox::Icon icon, const QString &, const QString &) {
        return icon == QMessageBox::Question ? QMessageBox::Yes : QMessageBox::Ok;
    });
    FileDialog::set_answerer([&](FileDialog::Kind, const QString &, const QString &) { return chosen_file; });

    SimBus bus;
    for (int node = 1; node <= 4; ++node)
        bus.add_node(node, 1);
    bus.start();
    auto *window = new MainWindowApp(&app, loop);
    window->resize(1280, 900);
    window->show();
    std::vector<Load> loads;
    try {
        call_on_thread_of(loop, [&] { window->request_service->connect_serial(bus.port_name(), 115200, "N", 8, 1.0); });
        MotorControlWindow *view = window->motor_view();
        view->node_id = 1;
        view->device_name = QStringLiteral("XQT518NW-1");
        view->set_device_type(1);
        view->mode_section->switch_window(1);
        Bench b{bus, window, loop, view, clicks};

        // A program of 60 rows written to node 1.
        {
            Load load(QStringLiteral("program transfer (60 rows)"));
            OfflineProgramWindow *offline = window->offline_view();
            offline->node_id = 1;
            for (int r = 0; r < 60; ++r)
                offline->add_row();
            bool finished = false;
            QObject::connect(offline, &OfflineProgramWindow::close_write_buff_progress_dialog_signal, window,
                             [&finished] { finished = true; });
            std::mt19937 random(7);
            for (int i = 0; i < clicks; ++i) {
                // Two writes a row: the click falls among the rows.
                const int k = std::uniform_int_distribution<int>(3, 110)(random);
                finished = false;
                if (!b.one_click(load, [offline] { offline->write_offline_cmd_to_buffer(); },
                                 [&bus, k] { return bus.frame_count() >= k; }, 8, [&finished] { return finished; }))
                    throw std::runtime_error("program transfer: no stop frame");
                settle(50);
            }
            loads.push_back(load);
        }

        // A parameter file of node 1 applied to nodes 1 to 4.
        const QString params = dir.filePath(QStringLiteral("node1.xqtparams"));
        {
            call_on_thread_of(loop, [&] { ParamOperations(*window->request_service).read_node(1).save(params); });
            Load load(QStringLiteral("apply to 4 stations"));
            std::mt19937 random(11);
            for (int i = 0; i < clicks; ++i) {
                auto *dialog = new ParamApplyDialog(window->request_service, window, window->stations(), {}, view);
                dialog->stations->clear();
                for (int node = 1; node <= 4; ++node) {
                    auto *item = new QListWidgetItem(QStringLiteral("XQT518NW-%1").arg(node), dialog->stations);
                    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                    item->setCheckState(Qt::Checked);
                    item->setData(Qt::UserRole, node);
                }
                dialog->file_path->setText(params);
                bool finished = false;
                QObject::connect(dialog, &ParamApplyDialog::apply_finished, [&finished] { finished = true; });
                const int k = std::uniform_int_distribution<int>(3, 120)(random);
                if (!b.one_click(load, [dialog] { dialog->apply_btn->click(); },
                                 [&bus, k] { return bus.frame_count() >= k; }, 8, [&finished] { return finished; }))
                    throw std::runtime_error("apply: no stop frame");
                delete dialog;
                settle(50);
            }
            loads.push_back(load);
        }

        // The whole-parameter read of node 1 (it waits 0.5 s before its reads).
        {
            Load load(QStringLiteral("read-all"));
            std::mt19937 random(13);
            for (int i = 0; i < clicks; ++i) {
                const int k = std::uniform_int_distribution<int>(1, 30)(random);
                if (!b.one_click(load, [view] { view->read_all_params(); },
                                 [&bus, k] { return bus.frame_count() >= k; }, 8,
                                 [view] { return view->read_btn->isEnabled(); }))
                    throw std::runtime_error("read-all: no stop frame");
                settle(50);
            }
            loads.push_back(load);
        }

        // The motor view shown with its status poll and the plot at 0.1 s.
        window->show_main_window();
        window->switch_window(1);
        if (!wait_until([view] { return view->read_btn->isEnabled(); }, 10000))
            throw std::runtime_error("the first read of the motor view did not end");
        {
            view->status_section->plot_box->setChecked(true);
            MotionPlot *plot = view->monitor_pane->plot;
            plot->poll_rate->setCurrentIndex(plot->poll_rate->findData(100));
            settle(500);
            Load load(QStringLiteral("plot at 0.1 s"));
            for (int i = 0; i < clicks * 2; ++i) {
                if (!b.one_click(load, [] {}, [] { return true; }, 100, [] { return true; }))
                    throw std::runtime_error("plot: no stop frame");
                settle(150);
                add_exchanges(load, bus.frames(), 0);
            }
            view->status_section->plot_box->setChecked(false);
            loads.push_back(load);
        }

        // A parameter file of 1 MiB loaded into the panel, the status monitor on.
        {
            QFile base(params);
            if (!base.open(QIODevice::ReadOnly))
                throw std::runtime_error("cannot read the saved parameter file");
            QByteArray text = base.readAll();
            text.replace("\"max_current\": ", "\"max_current\": 1");
            const QByteArray big = big_param_file(text);
            chosen_file = dir.filePath(QStringLiteral("big.xqtparams"));
            QFile out(chosen_file);
            if (!out.open(QIODevice::WriteOnly) || out.write(big) != big.size())
                throw std::runtime_error("cannot write the 1 MiB parameter file");
            out.close();
            detail("stop latency: parameter file of %lld bytes", static_cast<long long>(big.size()));
            Load load(QStringLiteral("parameter file load (1 MiB)"));
            std::mt19937 random(17);
            const int file_clicks = std::max(1, std::min(clicks, 3));
            for (int i = 0; i < file_clicks; ++i) {
                view->param_panel->max_current->setText(QStringLiteral("0"));
                std::atomic<bool> started{false};
                const int delay = std::uniform_int_distribution<int>(20, 200)(random);
                const auto start = [view, &started] {
                    started = true;
                    view->file_actions->load_action->trigger();
                };
                const auto loaded = [view] { return view->param_panel->max_current->text() != QLatin1String("0"); };
                if (!b.one_click(load, start, [&started] { return started.load(); }, delay, loaded, 600000))
                    throw std::runtime_error("file load: no stop frame");
                settle(200);
            }
            loads.push_back(load);
        }
        window->switch_window(0);
        settle(600);
    } catch (const std::exception &e) {
        detail("bench_stop: %s", e.what());
        std::_Exit(1);
    }

    std::vector<double> all_exchanges;
    for (const Load &load : loads)
        all_exchanges.insert(all_exchanges.end(), load.exchanges.begin(), load.exchanges.end());
    const double exchange = all_exchanges.empty() ? 10.0 : *std::max_element(all_exchanges.begin(), all_exchanges.end());
    detail("stop latency: one exchange (the longest of %zu back-to-back requests) %.2f ms, median %.2f ms",
           all_exchanges.size(), exchange, median(all_exchanges));
    const double goal = exchange + 5;
    for (const Load &load : loads) {
        const double worst = *std::max_element(load.latencies.begin(), load.latencies.end());
        QStringList each;
        for (double v : load.latencies)
            each << QString::number(v, 'f', 1);
        detail("stop latency, %s: median %.2f ms, max %.2f ms over %zu clicks (%s ms)", qPrintable(load.name),
               median(load.latencies), worst, load.latencies.size(), qPrintable(each.join(QStringLiteral(", "))));
        print_row({QStringLiteral("stop latency during %1 (max of %2 clicks; median %3)")
                       .arg(load.name)
                       .arg(load.latencies.size())
                       .arg(ms(median(load.latencies), 1)),
                   ms(worst, 1), ms(exchange) + QStringLiteral(" (one exchange)"), ratio(worst, exchange),
                   QStringLiteral("<= %1 (one exchange + 5 ms)").arg(goal / exchange, 0, 'f', 2), {}, {}});
    }
    std::_Exit(0); // the worker thread is never joined
}
