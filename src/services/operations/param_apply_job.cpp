#include "services/operations/param_apply_job.h"

#include "services/operations/operation_run.h"
#include "services/operations/param_check.h"
#include "services/operations/param_operations.h"
#include "device/xqt518nw.h"

namespace {
// The counts and findings of a node's outcome, as the result lists them.
void take_outcome(ParamApplyResult &r, NodeOutcome outcome)
{
    outcome.skipped = r.skipped;
    r.outcome = std::move(outcome);
    r.acknowledged = r.outcome.acknowledged;
    r.planned = r.outcome.planned;
    r.verified = r.outcome.verified.value_or(false);
    r.differences = r.outcome.differences;
}
} // namespace

ParamApplyJob::ParamApplyJob(RequestService *service, ParamFile set, QList<int> nodes, Options options)
    : service_(service), set_(std::move(set)), nodes_(std::move(nodes)), options_(options)
{
    if (!options_.include_position)
        set_.motor.motor_position.reset();
}

ParamApplyJob::ParamApplyJob(RequestService *service, ParamFile set, QList<int> nodes, bool include_position)
    : ParamApplyJob(service, std::move(set), std::move(nodes), [include_position] {
          Options options;
          options.include_position = include_position;
          return options;
      }())
{
}

bool ParamApplyJob::stops(const Callbacks &callbacks, const QList<int> &not_done) const
{
    return cancelled_ || (callbacks.stop_before && callbacks.stop_before(not_done));
}

std::vector<ParamApplyResult> ParamApplyJob::run(const Callbacks &callbacks)
{
    const int total = (options_.check_only ? 1 : 2) * int(nodes_.size());
    int done = 0;
    auto step = [&] {
        ++done;
        if (callbacks.progress)
            callbacks.progress(done, total);
    };

    if (options_.check_only) {
        // Each node reads its own type as part of its check.
        std::vector<ParamApplyResult> handled;
        for (int i = 0; i < nodes_.size(); ++i) {
            if (stops(callbacks, nodes_.mid(i)))
                break;
            ParamApplyResult r;
            r.node = nodes_[i];
            check(r);
            handled.push_back(r);
            if (callbacks.result)
                callbacks.result(r);
            step();
        }
        return handled;
    }

    // Every node's type first: which fields each one takes is known before
    // the first write goes out on the bus. Nothing is written yet, so a stop
    // here leaves every node not done.
    std::vector<ParamApplyResult> results;
    for (const int node : nodes_) {
        if (stops(callbacks, nodes_))
            return {};
        ParamApplyResult r;
        r.node = node;
        read_type(r);
        results.push_back(r);
        step();
    }

    std::vector<ParamApplyResult> handled;
    for (std::size_t i = 0; i < results.size(); ++i) {
        ParamApplyResult &r = results[i];
        QList<int> not_done;
        for (std::size_t j = i; j < results.size(); ++j)
            not_done << results[j].node;
        if (stops(callbacks, not_done))
            break;
        if (r.outcome.ok())
            apply(r);
        handled.push_back(r);
        if (callbacks.result)
            callbacks.result(r);
        step();
    }
    return handled;
}

void ParamApplyJob::read_type(ParamApplyResult &r)
{
    if (options_.types_from_set) {
        r.device_type = set_.device_type;
        r.typed = true;
        r.skipped = set_.fields_missing_on(r.device_type);
        NodeOutcome nothing_read;
        nothing_read.operation = Operation::ApplyParams;
        nothing_read.node = r.node;
        take_outcome(r, nothing_read);
        return;
    }
    // A node whose type cannot be read gets nothing: its outcome says why,
    // with nothing planned.
    DeviceType type;
    const NodeOutcome read = OperationRun::run(*service_, Operation::ApplyParams, r.node,
                                               [&](XQT518NW &driver) { type = driver.read_device_type(r.node); });
    if (read.ok()) {
        r.device_type = type;
        r.typed = true;
        r.skipped = set_.fields_missing_on(type);
    }
    take_outcome(r, read);
}

void ParamApplyJob::apply(ParamApplyResult &r)
{
    // The fields this node lacks are taken out of its copy of the set: they
    // are neither written nor compared.
    ParamFile set = set_;
    for (const QString &field : r.skipped)
        set.set_value(QStringLiteral("motor"), field, std::nullopt);
    take_outcome(r, ParamOperations(*service_).apply(r.node, r.device_type, set, options_.verify));
}

void ParamApplyJob::check(ParamApplyResult &r)
{
    const ParamCheck::Result c = ParamCheck(*service_).check(r.node, set_);
    r.device_type = c.device_type;
    r.typed = c.outcome.ok() || c.outcome.acknowledged > 0 || c.outcome.planned > 0;
    r.skipped = c.outcome.skipped;
    take_outcome(r, c.outcome);
    // A check writes nothing; its outcome counts the fields read.
    r.acknowledged = r.planned = 0;
    r.verified = c.outcome.ok();
}
