#pragma once
// One run of a command: the task loop on its I/O worker, the request service
// with its driver, as the window has them, and what the run prints. The
// command runs as one task on the worker, like a view's task; its failure
// becomes the exit code and one message line.
#include "cli_error.h"
#include "command_line.h"
#include "output.h"
#include "wire_watch.h"

#include "core/task_loop.h"
#include "services/request_service.h"

#include <QCoro/QCoroTask>

#include <atomic>
#include <functional>
#include <memory>

class Session {
public:
    using Command = std::function<QCoro::Task<>(Session &)>;

    explicit Session(const CommandLine &command_line);

    // Starts the worker, connects and runs the command on it; returns the exit code.
    int run(const Command &command);

    const CommandLine &cl;
    Output out;
    WireWatch watch;
    RequestService service;

    // The one node a single-node command works on (a usage error for several).
    int node() const;
    // Raw register access: a driver of the same class on the same port.
    XQT518NW &raw();

    // Opens the port with the line settings; throws CliError (port) on failure.
    void connect(int baudrate);
    // Runs fn for each node in turn. A node that does not answer is reported
    // (one line, exit code 1) and the next node goes on; bad input ends the run.
    void for_each_node(const std::function<void(int node)> &fn);
    // Reports the writes the controller did not take since the last check.
    // Returns false when there were any.
    bool check_writes();
    // Raises the exit code of the run (keeps the worst).
    void fail(int code, const QString &message);

    // Set by SIGINT or SIGTERM.
    static bool interrupted();
    static void watch_interrupts();

private:
    std::unique_ptr<XQT518NW> raw_;
    std::shared_ptr<SerialLink> raw_link_;
    std::atomic<int> code_{exit_done};
};

// The exit code of a failure of the controller link.
int exit_code_of(std::exception_ptr failure);
