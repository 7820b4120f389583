#pragma once
// Writes one parameter set to several controllers, node by node, on the I/O
// worker. Before any write, the set is checked against the registers' ranges
// and every node's device type is read: a field a node does not have (a
// closed-loop field on a type-0 node) is left out for that node and reported.
// Each node gets the motor fields the set holds and nothing else (the
// position counter only when asked for), is read back and compared.
// A cancel takes effect between two nodes, never inside one. A check-only
// run writes nothing: each node is read (only the fields the set holds) and
// compared.
#include "model/param_file.h"
#include "services/operations/node_outcome.h"

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <vector>

class RequestService;

// What became of one node.
struct ParamApplyResult {
    int node = -1;
    DeviceType device_type;
    NodeOutcome outcome;   // what the node acknowledged, where it failed
    int acknowledged = 0;  // writes the node confirmed
    int planned = 0;       // writes it was to get
    bool verified = false; // read back equal to the set
    QStringList skipped;     // fields of the set this node does not have
    QStringList differences; // "field: file value ≠ controller value"
    QString error;           // why the node failed, with how far it got; empty when it did not

    // Every write confirmed by its echo.
    bool written() const { return planned > 0 && acknowledged == planned; }
};

class ParamApplyJob {
    Q_DECLARE_TR_FUNCTIONS(ParamApplyJob)
public:
    // include_position: the set's position counter is written too; by
    // default it is left out (a counter saved earlier would set the motor's
    // position back).
    ParamApplyJob(RequestService *service, ParamFile set, QList<int> nodes, bool include_position = false);

    // Reads and compares instead of writing (see ParamCheck). Before run().
    void set_check_only(bool on) { check_only_ = on; }
    bool check_only() const { return check_only_; }

    // Values of the set outside their registers; a set with any is never sent.
    QStringList problems() const { return set_.range_problems(); }

    // Called on the I/O worker: progress after each node checked and each node
    // applied (done of total steps), and each node's result as it is known.
    struct Callbacks {
        std::function<void(int done, int total)> progress;
        std::function<void(const ParamApplyResult &result)> result;
    };
    // Runs the check and the writes on the I/O worker. Returns the results of
    // the nodes handled; nodes not reached before a cancel are absent.
    std::vector<ParamApplyResult> run(const Callbacks &callbacks = {});

    // Any thread: the run stops before the next node.
    void cancel() { cancelled_ = true; }
    bool cancelled() const { return cancelled_; }

    // The result table as CSV (UTF-8 text, one header line).
    static QString to_csv(const std::vector<ParamApplyResult> &results);

private:
    void apply(ParamApplyResult &result);
    void check(ParamApplyResult &result);

    RequestService *service_;
    ParamFile set_;
    QList<int> nodes_;
    std::atomic<bool> cancelled_{false};
    bool check_only_ = false;
};
