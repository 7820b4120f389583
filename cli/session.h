#pragma once
// One run of a command: the task loop on its I/O worker, the request service
// with its driver, as the window has them, and what the run prints. The
// command runs as one task on the worker, like a view's task; its failure
// becomes the exit code and one message line. The port is opened by the
// command once its arguments and files have been checked, so that bad input
// never waits for a port (and a dry run opens none).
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

    // Starts the worker and runs the command on it; returns the exit code.
    int run(const Command &command);

    const CommandLine &cl;
    Output out;
    TracePrinter trace;
    RequestService service;

    // The one node a single-node command works on (a usage error for several).
    int node() const;

    // Opens the port with the line settings (with --dry-run, a line that
    // sends nowhere); throws CliError (port) on failure. Called by each
    // command after its checks.
    void open(int baudrate);
    void open() { open(cl.baud); }
    bool dry_run() const { return cl.dry_run; }
    // With --dry-run: a check that needs a read, left out and listed.
    void skipped_check(const QString &check);

    // Runs fn for each node in turn (the reads). A node that fails is
    // reported (one line, its result with "ok": false, the exit code of the
    // failure) and the next node goes on; bad input ends the run. Stops
    // between nodes when interrupted.
    void for_each_node(Operation operation, const std::function<void(int node)> &fn);
    // fn's outcome, or the failure that ended fn before its operation ran
    // (a read before the writes) as the node's outcome. Bad input is thrown on.
    static NodeOutcome outcome_of(Operation operation, int node, const std::function<NodeOutcome()> &fn);
    // Reports what an operation did to a node: its result (the outcome's
    // object with fields added), one line of text (success_text, none when
    // it is empty; the outcome's description when it failed) and the exit
    // code of a failure (failure_code when it is given: a refusal made from
    // what was read on the bus is no bad input). Returns outcome.ok().
    bool report(const NodeOutcome &outcome, const QString &success_text, const QJsonObject &fields = {},
                int failure_code = exit_done);
    // Raises the exit code of the run (keeps the worst).
    void fail(int code, const QString &message);

    // True, once SIGINT or SIGTERM came, at a point between two units of
    // work: the command stops there, and the run ends with 128 + the signal
    // after the outcome so far. The nodes not reached get a result each.
    bool stopping(const QList<int> &nodes_left = {});
    // For a watch, whose normal end is Ctrl+C: the signal sets no exit code.
    void interrupt_ends_normally() { interrupt_is_end_ = true; }

    // Set by SIGINT or SIGTERM.
    static bool interrupted();
    // The signal's name ("SIGINT"), empty before one came.
    static QString interrupt_name();
    static void watch_interrupts();

private:
    // After a failure that ended the run: a result for every node asked
    // that has none yet, with that failure.
    void add_failed_results(std::exception_ptr failure);

    std::atomic<int> code_{exit_done};
    bool stopped_ = false;
    bool interrupt_is_end_ = false;
    bool opened_ = false;
    QStringList skipped_checks_;
};

// The exit code of a failure of the controller link.
int exit_code_of(std::exception_ptr failure);
