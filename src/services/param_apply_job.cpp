/*
 * Applies or compares one parameter set across a list of nodes and collects one result per node. A
 * writing run makes two passes: the first reads the device types and notes the fields each node
 * lacks, the second applies the set to the nodes whose type was read. A check-only run makes a
 * single pass through ParamCheck. Failures are stored in a node's result, so one bad node does not
 * keep the next from its turn.
 */
#include "services/param_apply_job.h"

#include "core/csv_field.h"
#include "services/operations/outcome_text.h"
#include "services/operations/param_check.h"
#include "services/operations/param_operations.h"
#include "services/request_service.h"

#include <exception>
#include <tuple>

namespace {
// Rethrowing is the way to get at the exception behind the pointer; one not derived from
// std::exception has no text to give and becomes "?".
QString error_text(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        return QString::fromStdString(e.what());
    } catch (...) {
        return QStringLiteral("?");
    }
}
} // namespace

ParamApplyJob::ParamApplyJob(RequestService *service, ParamFile set, QList<int> nodes, bool include_position)
    : service_(service), set_(std::move(set)), nodes_(std::move(nodes))
{
    // Dropped from the job's own copy of the set, so the position is neither written by apply nor
    // compared by check.
    if (!include_position)
        set_.motor.motor_position.reset();
}

std::vector<ParamApplyResult> ParamApplyJob::run(const Callbacks &callbacks)
{
    if (check_only_) {
        // Each node reads its own type as part of its check.
        std::vector<ParamApplyResult> handled;
        for (int i = 0; i < nodes_.size(); ++i) {
            if (cancelled_)
                break;
            ParamApplyResult r;
            r.node = nodes_[i];
            check(r);
            handled.push_back(r);
            if (callbacks.result)
                callbacks.result(r);
            if (callbacks.progress)
                callbacks.progress(i + 1, int(nodes_.size()));
        }
        return handled;
    }
    // Each node counts twice, once for its type and once for its apply: 3 nodes make 6 steps.
    const int total = 2 * int(nodes_.size());
    int done = 0;
    auto step = [&] {
        ++done;
        if (callbacks.progress)
            callbacks.progress(done, total);
    };

    // Every node's type first: which fields each one takes is known before
    // the first write goes out on the bus.
    std::vector<ParamApplyResult> results;
    for (const int node : nodes_) {
        // Nothing has been written in this pass, so a cancel here returns no results, not even for
        // the types already read.
        if (cancelled_)
            return {};
        ParamApplyResult r;
        r.node = node;
        try {
            // Through a local: a failed read must leave the result without a type.
            const DeviceType type = ParamOperations(*service_).device_type(node);
            r.device_type = type;
            r.skipped = set_.fields_missing_on(type);
        } catch (...) {
            // The error marks the node for the second pass, which skips its apply but still
            // reports it and counts its step, so progress reaches the total.
            r.error = tr("读设备类型失败: %1").arg(error_text(std::current_exception()));
        }
        results.push_back(r);
        step();
    }

    std::vector<ParamApplyResult> handled;
    for (ParamApplyResult &r : results) {
        // Nodes already applied stay in the returned list; this one and those after it are left
        // out.
        if (cancelled_)
            break;
        if (r.error.isEmpty())
            apply(r);
        handled.push_back(r);
        if (callbacks.result)
            callbacks.result(r);
        step();
    }
    return handled;
}

void ParamApplyJob::apply(ParamApplyResult &r)
{
    // The fields this node lacks are taken out of its copy of the set: they
    // are neither written nor compared.
    ParamFile set = set_;
    for (const QString &field : r.skipped)
        set.set_value(QStringLiteral("motor"), field, std::nullopt);
    r.outcome = ParamOperations(*service_).apply(r.node, r.device_type, set, true);
    r.acknowledged = r.outcome.acknowledged;
    r.planned = r.outcome.planned;
    // An outcome that holds no verdict on the read-back counts as not verified.
    r.verified = r.outcome.verified.value_or(false);
    r.differences = r.outcome.differences;
    // A mismatch is not reported as an error, since the differences already tell it; error is for
    // nodes where something else failed.
    if (!r.outcome.ok() && r.outcome.first_failure()->kind != FailureKind::Differs)
        r.error = OutcomeText::describe(r.outcome);
}

// Leaves acknowledged and planned at 0, as nothing is written: written() is false for a checked
// node and its CSV row shows 0 of 0, so verified is the field to look at.
void ParamApplyJob::check(ParamApplyResult &r)
{
    const ParamCheck::Result c = ParamCheck(*service_).check(r.node, set_);
    r.outcome = c.outcome;
    r.device_type = c.device_type;
    r.skipped = c.outcome.skipped;
    r.verified = c.outcome.ok();
    r.differences = c.outcome.differences;
    if (!c.outcome.ok() && c.outcome.first_failure()->kind != FailureKind::Differs)
        r.error = ParamCheck::describe(c);
}

QString ParamApplyJob::to_csv(const std::vector<ParamApplyResult> &results)
{
    QString text = QStringLiteral("node,device_type,written,of,verified,skipped,differences,error\n");
    for (const ParamApplyResult &r : results) {
        // The order must match the header line above. An unknown device type gives an empty field,
        // which keeps it apart from type 0.
        const QStringList row{QString::number(r.node),
                              r.device_type ? QString::number(*r.device_type) : QString(),
                              QString::number(r.acknowledged),
                              QString::number(r.planned),
                              r.verified ? QStringLiteral("yes") : QStringLiteral("no"),
                              r.skipped.join(u' '),
                              r.differences.join(QStringLiteral("; ")),
                              r.error};
        QStringList fields;
        for (const QString &f : row)
            fields << csv_field(f);
        text += fields.join(u',') + u'\n';
    }
    return text;
}
