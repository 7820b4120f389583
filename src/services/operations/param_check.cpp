/*
 * Reads a node's motor fields one register at a time and compares them with a parameter set,
 * without writing anything. The check reads the device type first, because it decides which fields
 * of the set the node can have, then gathers the values into one record that is compared only if
 * every read succeeded. The counts, skipped fields and differences all end up in the node's
 * outcome, from which the one-line description is built. The comparison stands apart, so a
 * read-back after a write can use it too.
 */
#include "services/operations/param_check.h"

#include "core/errors.h"
#include "device/register_format.h"
#include "device/register_names.h"
#include "device/register_table.h"
#include "device/xqt518nw_address.h"
#include "services/operations/operation_run.h"
#include "services/operations/outcome_text.h"
#include "services/request_service.h"
#include "device/xqt518nw.h"

using A = Xqt518Nw_Address;

namespace {

// The failure of a read without a valid reply, as the driver words it.
[[noreturn]] void read_failed(const XQT518NW::RegisterRead &read, int node, A address)
{
    const int v = value(address);
    const QString name = register_name(v);
    (void)v;
    // A refusal and a missing or invalid reply get different words, but both errors carry the
    // exchange, so its status is not lost with the throw.
    if (read.exchange.status == ExchangeStatus::Exception)
        throw ExchangeError(ParamCheck::tr("站点 %1 拒绝了 %2 的读取").arg(node).arg(name).toStdString(), read.exchange);
    throw ExchangeError(ParamCheck::tr("站点 %1 的 %2 无有效应答").arg(node).arg(name).toStdString(), read.exchange);
}

} // namespace

ParamCheck::Result ParamCheck::check(int node, const ParamFile &set)
{
    Result result;
    MotorParam actual;
    int planned = 0;
    int read_count = 0;
    QStringList skipped;
    NodeOutcome &o = result.outcome;
    o = OperationRun::run(service_, Operation::CheckParams, node, [&](XQT518NW &driver) {
        result.device_type = driver.read_device_type(node);
        skipped = set.fields_missing_on(result.device_type);
        // The motor fields in the order of the whole-parameter read, each
        // read as the register table types its register.
        for (const ParamField &field : ParamFile::fields()) {
            const QString group = QLatin1String(field.group);
            const QString name = QLatin1String(field.name);
            if (group != QLatin1String("motor") || !set.value(group, name) || skipped.contains(name))
                continue;
            // The row is dereferenced unchecked: every motor field listed by ParamFile must have a
            // row in the register table.
            const RegisterRow &f = *register_table::by_field(group, name);
            ++planned;
            const XQT518NW::RegisterRead read = driver.read_registers(node, f.address, f.words);
            if (!read.data) {
                // The open-loop switch is not on every closed-loop model: a
                // node that refuses its register does not have it.
                if (f.address == A::OPEN_LOOP_ENABLE && read.exchange.status == ExchangeStatus::Exception) {
                    // The field was counted before its read, so the count is taken back. With 24
                    // fields and the switch refused, 23 are planned and 23 read. Only an exception
                    // reply counts as a missing register; a timeout here still ends the check.
                    --planned;
                    skipped << name;
                    continue;
                }
                read_failed(read, node, f.address);
            }
            ++read_count;
            ParamFile got;
            // Each value goes through a file holding just this field, laid over what was gathered
            // so far, so earlier fields are kept.
            got.set_value(group, name, *RegisterFormat::of(value(f.address))->decode(*read.data));
            actual = got.merged_over(actual);
        }
    });
    // The run counts writes; a check makes none: its counts are the reads.
    o.planned = planned;
    // A failed read throws out of the loop, so planned stops at the field that failed: if the
    // third read fails, planned is 3 and acknowledged 2.
    o.acknowledged = read_count;
    o.skipped = skipped;
    if (!o.ok())
        return result;
    ParamFile checked = set;
    // The refused switch has to go as well, or the set's value would be compared with one that was
    // never read.
    for (const QString &field : skipped)
        checked.set_value(QStringLiteral("motor"), field, std::nullopt);
    result.differing = compare(o, checked, actual, result.device_type);
    return result;
}

std::vector<ParamCheck::Field> ParamCheck::compare(NodeOutcome &o, const ParamFile &set, const MotorParam &controller,
                                                   DeviceType type)
{
    std::vector<Field> differing;
    for (const ParamFile::Difference &d : set.motor_differences(controller, type)) {
        const Field field{d.field, d.expected, d.actual};
        differing.push_back(field);
        o.differences << field_text(field);
    }
    o.verified = differing.empty();
    if (!differing.empty()) {
        // This replaces the outcome's failure, so callers come here only with an outcome that is
        // ok.
        OutcomeFailure f;
        f.kind = FailureKind::Differs;
        f.message = o.differences.join(QStringLiteral("; "));
        o.failure = f;
    }
    return differing;
}

QString ParamCheck::field_text(const Field &field)
{
    return tr("%1: 文件 %2 ≠ 控制器 %3")
        .arg(field.name)
        .arg(field.file)
        .arg(field.controller ? QString::number(*field.controller) : QStringLiteral("—"));
}

QString ParamCheck::describe(const Result &r)
{
    const NodeOutcome &o = r.outcome;
    QString text;
    if (o.ok())
        text = tr("站点 %1: %n 个参数与文件相同", nullptr, o.planned).arg(o.node);
    else if (o.first_failure()->kind == FailureKind::Differs)
        text = tr("站点 %1: %2 个参数中 %3 个与文件不同: %4")
                   .arg(o.node)
                   .arg(o.planned)
                   .arg(int(r.differing.size()))
                   .arg(o.differences.join(QStringLiteral("; ")));
    else
        text = tr("%1; 未检查完").arg(OutcomeText::describe(o));
    if (!o.skipped.isEmpty())
        text += tr(" (站点没有, 未检查: %1)").arg(o.skipped.join(QStringLiteral(", ")));
    return text;
}
