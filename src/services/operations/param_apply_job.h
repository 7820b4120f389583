#pragma once
// Writes one parameter set to several controllers, node by node: the one
// apply-to-nodes sequence, for the window's apply dialog and for zorvctl's
// params set alike, which only gather its input and present its results.
//
// Before any write, the set is checked against the registers' ranges and
// every node's device type is read: a field a node does not have (a
// closed-loop field on a type-0 node) is left out for that node and listed
// in its outcome. Each node gets the motor fields the set holds and nothing
// else (the position counter only when asked for), and with verify is read
// back and compared. A stop takes effect between two nodes, never inside
// one. A check-only run writes nothing: each node is read (only the fields
// the set holds) and compared.
#include "model/param_file.h"
#include "services/operations/node_outcome.h"

#include <QList>
#include <QStringList>

#include <atomic>
#include <functional>
#include <vector>

class RequestService;

// What became of one node.
struct ParamApplyResult {
    int node = -1;
    DeviceType device_type;
    bool typed = false; // the type was read (or taken from the set)
    // Names the node, how far it got and why: what the node acknowledged,
    // where it failed, the fields it was left without (skipped) and, when
    // read back, what differs.
    NodeOutcome outcome;
    int acknowledged = 0;    // writes the node confirmed (none with a check)
    int planned = 0;         // writes it was to get (none with a check)
    bool verified = false;   // read back equal to the set
    QStringList skipped;     // fields of the set this node does not have
    QStringList differences; // "field: file value ≠ controller value"

    // Every write confirmed by its echo.
    bool written() const { return planned > 0 && acknowledged == planned; }
    // Failed for another reason than a value that differs: the node was not
    // reached, did not confirm a write or could not be read back.
    bool failed() const { return !outcome.ok() && outcome.first_failure()->kind != FailureKind::Differs; }
};

class ParamApplyJob {
public:
    struct Options {
        // The set's position counter is written too; by default it is left
        // out (a counter saved earlier would set the motor's position back).
        bool include_position = false;
        // Each node is read back and compared after its writes.
        bool verify = true;
        // Reads and compares instead of writing (see ParamCheck).
        bool check_only = false;
        // The types are taken from the set instead of being read (a line
        // that sends nowhere has no answers to give).
        bool types_from_set = false;
    };

    ParamApplyJob(RequestService *service, ParamFile set, QList<int> nodes, Options options);
    ParamApplyJob(RequestService *service, ParamFile set, QList<int> nodes, bool include_position = false);

    // Reads and compares instead of writing. Before run().
    void set_check_only(bool on) { options_.check_only = on; }
    bool check_only() const { return options_.check_only; }

    // Values of the set outside their registers; a set with any is never sent.
    QStringList problems() const { return set_.range_problems(); }

    // Called on the thread of run(): progress after each node's type and each
    // node applied (done of total steps); each node's result as it is known;
    // before each node, whether the run stops there (the nodes not done yet).
    struct Callbacks {
        std::function<void(int done, int total)> progress;
        std::function<void(const ParamApplyResult &result)> result;
        std::function<bool(const QList<int> &not_done)> stop_before;
    };
    // Runs the check and the writes (on the I/O worker). Returns the results
    // of the nodes handled; nodes not reached before a stop are absent.
    std::vector<ParamApplyResult> run(const Callbacks &callbacks = {});

    // Any thread: the run stops before the next node.
    void cancel() { cancelled_ = true; }
    bool cancelled() const { return cancelled_; }

private:
    bool stops(const Callbacks &callbacks, const QList<int> &not_done) const;
    void read_type(ParamApplyResult &result);
    void apply(ParamApplyResult &result);
    void check(ParamApplyResult &result);

    RequestService *service_;
    ParamFile set_;
    QList<int> nodes_;
    Options options_;
    std::atomic<bool> cancelled_{false};
};
