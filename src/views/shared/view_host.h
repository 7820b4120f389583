#pragma once
// What a view may ask of the window that holds it, and nothing more: tasks on
// the I/O worker with the common failure callback, which page is shown, the
// connection's baud rate, the listed stations, whether the selected one has
// left the list, the status bar's notices, what an operation did, and the
// log view (through TraceSink). The views hold a ViewHost, never the window.
#include "core/task_loop.h"
#include "modbus/trace_sink.h"
#include "services/operations/node_outcome.h"
#include "views/shared/station.h"

#include <QString>

#include <exception>
#include <functional>
#include <optional>

class ViewHost : public TraceSink {
public:
    enum class Page { NodeConfig = 0, MotorControl = 1, PortTest = 2, OfflineProgram = 3 };

    // Queues a task (or a plain call) on the I/O worker, the common failure
    // callback attached. Any thread.
    virtual void submit_task(TaskLoop::TaskFn task) = 0;
    virtual void submit_call(std::function<void()> fn) = 0;
    // Whether the page is the one shown. Any thread.
    virtual bool page_shown(Page page) const = 0;
    // The baud rate of the current connection's settings; none before them.
    virtual std::optional<int> connection_baudrate() const = 0;
    // The listed station of this node id, or none. GUI thread.
    virtual std::optional<Station> station_holding(int node_id) const = 0;
    // The listed stations, top to bottom. GUI thread.
    virtual Stations stations() const = 0;
    // Takes every station entry of this node id out of the list.
    virtual void remove_stations_of(int node_id) = 0;
    // True once the selected station has left the list (it stopped answering
    // or its id changed) until the user selects a station again: the views
    // keep the node they had and send nothing to it, nor to any other node,
    // meanwhile. GUI thread.
    virtual bool selected_station_gone() const = 0;
    // Says in the status bar that an operation without a visible result
    // succeeded. Any thread.
    virtual void show_success(const QString &message) = 0;
    // Tells the user what an operation did to a node: a failure in app.log,
    // the log view and the status bar, a success by its text, when there is
    // one (see OutcomeReport). Returns outcome.ok(). Any thread.
    virtual bool report(const NodeOutcome &outcome, const QString &success_text = {}) = 0;
    // A failure that ended a piece of work outside a task (the common
    // failure callback's treatment). Any thread.
    virtual void report_failure(std::exception_ptr failure) = 0;

protected:
    ~ViewHost() override = default;
};
