#pragma once
// One run of a command: the task loop on its I/O worker, the request service
// with its driver, as the window has them, and what the run prints. The
// command runs as one task on the worker, like a view's task; its failure
// becomes the exit code and one message line.
#include "cli_error.h"
#include "command_line.h"
#include "output.h"
#include "trace_printer.h"

#include "core/task_loop.h"
#include "services/operations/node_outcome.h"
#include "services/request_service.h"

#include <QCoro/QCoroTask>

#include <atomic>
#include <functional>

class Session {
public:
    using Command = std::function<QCoro::Task<>(Session &)>;

    explicit Session(const CommandLine &command_line);

    // Starts the worker, connects and runs the command on it; returns the exit code.
    int run(const Command &command);

    const CommandLine &cl;
    Output out;
    TracePrinter trace;
    RequestService service;

    // The one node a single-node command works on (a usage error for several).
    int node() const;

    // Opens the port with the line settings; throws CliError (port) on failure.
    void connect(int baudrate);
    // Runs fn for each node in turn (the reads). A node that fails is
    // reported (one line, its result with "ok": false, the exit code of the
    // failure) and the next node goes on; bad input ends the run.
    void for_each_node(Operation operation, const std::function<void(int node)> &fn);
    // fn's outcome, or the failure that ended fn before its operation ran
    // (a read before the writes) as the node's outcome. Bad input is thrown on.
    static NodeOutcome outcome_of(Operation operation, int node, const std::function<NodeOutcome()> &fn);
    // Reports what an operation did to a node: its result (the outcome's
    // object with fields added), one line of text (success_text, none when
    // it is empty; the outcome's description when it failed) and the exit
    // code of a failure. Returns outcome.ok().
    bool report(const NodeOutcome &outcome, const QString &success_text, const QJsonObject &fields = {});
    // Raises the exit code of the run (keeps the worst).
    void fail(int code, const QString &message);

    // Set by SIGINT or SIGTERM.
    static bool interrupted();
    static void watch_interrupts();

private:
    std::atomic<int> code_{exit_done};
};

// The exit code of a failure of the controller link.
int exit_code_of(std::exception_ptr failure);
