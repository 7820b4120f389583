#include "support/bus_window.h"

#include "views/message_box.h"
#include "views/motor_control_window.h"
#include "views/port_config_window.h"

#include <QApplication>
#include <QRegularExpression>
#include <QListWidget>
#include <QtTest>

#include <atomic>

BusWindow::BusWindow(const Nodes &nodes)
{
    for (const SimIdentity &node : nodes)
        bus.add_node(node);
    bus.start();
    loop = new TaskLoop;
    // A plain thread running an event loop: unlike the program's worker it can
    // be ended, so each test gets a fresh one.
    worker = new QThread;
    worker->setObjectName(QStringLiteral("AsyncThread"));
    loop->moveToThread(worker);
    worker->start();
    MessageBox::set_answerer([this](QMessageBox::Icon, const QString &title, const QString &text) {
        boxes << title + u'|' + text;
        return QMessageBox::Ok;
    });
    window = new MainWindowApp(qApp, loop);
    // Direct: recorded in the thread that logs, so in the order of the calls.
    QObject::connect(
        window, &MainWindowApp::log_signal, window,
        [this](const QString &line) {
            {
                std::lock_guard lock(mutex_);
                lines_ << line;
            }
            const int id = scan_line_id(line);
            if (id > 0) {
                if (on_scan_line)
                    on_scan_line(id);
                if (id == stop_scan_after)
                    window->scan_stop_requested = true;
            }
        },
        Qt::DirectConnection);
}

BusWindow::~BusWindow()
{
    // The monitors end by themselves once their view is left; let them, so
    // that no task but the liveness check is cut off in its sleep.
    window->into_motor_control = false;
    window->into_port_test = false;
    QTest::qWaitFor([this] {
        return !window->motor_control->status_monitor_running() && !window->port_test->port_monitor_running();
    }, 10000);
    // The worker's never-ending tasks hold the window: stop them first.
    worker->quit();
    worker->wait();
    delete window;
    MessageBox::set_answerer({});
    delete worker;
    delete loop;
    bus.stop();
}

void BusWindow::choose_settings(int baudrate, const QString &port)
{
    window->selected_port = port.isEmpty() ? bus.port_name() : port;
    window->selected_baudrate = baudrate;
    window->selected_parity = QStringLiteral("None");
    window->selected_parity_short = QStringLiteral("N");
    window->selected_databits = 8;
    window->selected_stopbits = 1.0;
}

bool BusWindow::connect_and_scan(int last_id)
{
    stop_scan_after = last_id;
    window->connect_serial();
    const bool done = wait_for_line([](const QString &l) { return l.startsWith(QStringLiteral("发现 ")); }, 60000);
    stop_scan_after = 0;
    return done;
}

bool BusWindow::run_on_worker(std::function<void()> fn, int timeout_ms)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    loop->submit_call(std::move(fn), [done](std::exception_ptr) { *done = true; });
    return QTest::qWaitFor([&]() { return done->load(); }, timeout_ms);
}

bool BusWindow::wait_for_line(const std::function<bool(const QString &)> &pred, int timeout_ms)
{
    return QTest::qWaitFor(
        [&]() {
            const QStringList all = lines();
            return std::any_of(all.begin(), all.end(), pred);
        },
        timeout_ms);
}

bool BusWindow::wait_for_line(const QString &line, int timeout_ms)
{
    return wait_for_line([&](const QString &l) { return l == line; }, timeout_ms);
}

QStringList BusWindow::lines() const
{
    std::lock_guard lock(mutex_);
    return lines_;
}

void BusWindow::clear_lines()
{
    std::lock_guard lock(mutex_);
    lines_.clear();
}

QStringList BusWindow::stations() const
{
    QStringList texts;
    for (int row = 0; row < window->station_list->count(); ++row)
        texts << window->station_list->item(row)->text();
    return texts;
}

int scan_line_id(const QString &line)
{
    static const QRegularExpression pattern(QStringLiteral("^正在扫描站点 (\\d+)\\.\\.\\.$"));
    const auto match = pattern.match(line);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}
