#pragma once
// A main window on its own I/O worker, talking to a simulated bus on a
// pseudo-terminal through the real request service and serial port. Every log
// line is recorded in the order of the calls.
#include "core/task_loop.h"
#include "sim_bus.h"
#include "views/main_window.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>

using Nodes = std::vector<SimIdentity>;

class BusWindow {
public:
    // nodes: the simulated controllers on the bus.
    explicit BusWindow(const Nodes &nodes = {});
    ~BusWindow();
    BusWindow(const BusWindow &) = delete;
    BusWindow &operator=(const BusWindow &) = delete;

    // Accepts these settings as the settings dialog would (port: the bus).
    void choose_settings(int baudrate = 9600, const QString &port = {});
    // Connects and lets the scan that follows run up to `last_id`; returns when
    // the scan is over. Fails the test (returns false) on a time-out.
    bool connect_and_scan(int last_id);
    // Runs a task on the window's worker and waits for it to end.
    bool run_on_worker(std::function<void()> fn, int timeout_ms = 10000);
    // Waits until a log line satisfies the predicate.
    bool wait_for_line(const std::function<bool(const QString &)> &pred, int timeout_ms = 10000);
    bool wait_for_line(const QString &line, int timeout_ms = 10000);

    // Message boxes shown, as "title|text"; each is answered with its first button.
    QStringList boxes;

    QStringList lines() const;
    void clear_lines();
    // Station entries' texts, top to bottom.
    QStringList stations() const;

    SimBus bus;
    TaskLoop *loop;
    QThread *worker;
    MainWindowApp *window;

    // The scan stops after probing this id (0: it runs on).
    int stop_scan_after = 0;
    // Called with the id of each scan progress line, as the scan logs it (on
    // the GUI thread, before that id's probe).
    std::function<void(int id)> on_scan_line;

private:
    mutable std::mutex mutex_;
    QStringList lines_;
};

// The id of a scan progress line "正在扫描站点 N...", or 0.
int scan_line_id(const QString &line);
