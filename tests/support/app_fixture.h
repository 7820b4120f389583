#pragma once
// The program as the view tests see it: the task loop on an I/O worker of its
// own, the main window, a simulated bus on a pseudo-terminal, every message
// box answered, every log line recorded and app.log in a temporary folder.
// The window talks to the bus through the real request service, driver and
// serial port.
#include "core/task_loop.h"
#include "sim_bus.h"
#include "views/main_window/main_window.h"

#include <QList>
#include <QMessageBox>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <mutex>
#include <vector>

using Nodes = std::vector<SimIdentity>;

class AppFixture {
public:
    // Where error records go: app.log in the fixture's folder, or wherever
    // the test itself opened it.
    enum class AppLogFile { Temporary, Untouched };

    // nodes: the simulated controllers on the bus.
    explicit AppFixture(const Nodes &nodes = {}, AppLogFile app_log_file = AppLogFile::Temporary);
    virtual ~AppFixture();
    AppFixture(const AppFixture &) = delete;
    AppFixture &operator=(const AppFixture &) = delete;

    // Opens the port (the bus when empty) through the request service on the
    // worker, as the connect task does, at 115200 baud 8N1. Returns the
    // failure's message, empty on success.
    QString connect_port(const QString &port = {}, int timeout_ms = 10000);
    // Runs a function on the worker and waits for it to end.
    bool run_on_worker(std::function<void()> fn, int timeout_ms = 10000);
    // Waits until every task submitted so far has run up to its end or first
    // sleep and the events queued for the GUI thread meanwhile (the signals
    // of those tasks among them) have been handled; tasks submitted by those
    // events are waited for in the same way.
    bool drain(int timeout_ms = 10000);

    // The log lines, in the order of the calls that logged them.
    QStringList lines() const;
    void clear_lines();
    // Waits until a log line satisfies the predicate.
    bool wait_for_line(const std::function<bool(const QString &)> &pred, int timeout_ms = 10000);
    bool wait_for_line(const QString &line, int timeout_ms = 10000);

    QString app_log_path() const;
    // The records of app.log.
    QStringList app_log() const;

    // Message boxes shown, as "title|text", and their icons; each is
    // answered with Ok.
    QStringList boxes;
    QList<QMessageBox::Icon> box_icons;
    // The answer to a question box (Ok by default: a question is declined).
    QMessageBox::StandardButton question_answer = QMessageBox::Ok;
    void clear_boxes();

    QTemporaryDir dir;
    SimBus bus;
    TaskLoop *loop;
    QThread *worker;
    MainWindowApp *window;

protected:
    // Called with each log line as it is logged, on the thread that logs it.
    std::function<void(const QString &)> on_line;

private:
    // One marker through the worker's queue, then through the GUI thread's.
    bool round_trip(int timeout_ms);

    mutable std::mutex mutex_;
    QStringList lines_;
};
