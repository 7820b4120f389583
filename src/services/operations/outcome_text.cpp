#include "services/operations/outcome_text.h"

#include "model/frame_decoder.h"
#include "device/register_names.h"
#include "device/xqt518nw_address.h"

#include <algorithm>

// The step as the operation named it, else its register (the open-loop
// switch by what it is as well: not every model has it).
QString OutcomeText::where_of(const OutcomeFailure &f)
{
    if (!f.label.isEmpty())
        return f.label;
    if (f.address == value(Xqt518Nw_Address::OPEN_LOOP_ENABLE))
        return tr("开环开关 OPEN_LOOP_ENABLE");
    return f.address ? register_name(*f.address) : QString();
}

QString OutcomeText::exception_meaning(int code)
{
    return FrameDecoder::exception_name(static_cast<std::uint8_t>(code));
}

QString OutcomeText::reason(const OutcomeFailure &failure)
{
    switch (failure.kind) {
    case FailureKind::Exchange:
        switch (failure.status) {
        case ExchangeStatus::Answered:
        case ExchangeStatus::NoReply:
            return tr("无应答");
        case ExchangeStatus::Exception:
            return tr("被拒绝: 异常 %1 (%2)")
                .arg(failure.exception_code, 2, 16, QChar(u'0'))
                .arg(exception_meaning(failure.exception_code));
        case ExchangeStatus::CrcError:
            return tr("应答 CRC 错误");
        case ExchangeStatus::Mismatch:
            return tr("应答与请求不符");
        case ExchangeStatus::LinkLost:
            return tr("连接中断 (%1)").arg(failure.message);
        }
        break;
    case FailureKind::NotConnected:
        return tr("串口未连接");
    case FailureKind::Held:
        // Held back by the status read (with its address), or before it.
        return failure.address ? tr("%1 (已读取 ERROR_STATUS 和 CONTROLLER_STATUS; 未写入任何数据)").arg(failure.message)
                               : tr("%1 (未发送任何数据)").arg(failure.message);
    case FailureKind::Differs:
        return tr("回读与写入不一致");
    case FailureKind::Interrupted:
        // A start cut off by a later stop says so; a run stopped by the user
        // between two steps has nothing more to say.
        return failure.message.isEmpty() ? tr("已中断, 未发送") : failure.message;
    case FailureKind::Refused:
    case FailureKind::Other:
        break;
    }
    return failure.message;
}

QString OutcomeText::preparation(const OutcomeFailure &f)
{
    if (f.address == value(Xqt518Nw_Address::OFFLINE_AUTO_RUN))
        return tr("自动运行未能关闭 (OFFLINE_AUTO_RUN %1)").arg(reason(f));
    return tr("%1 %2").arg(where_of(f), reason(f));
}

QString OutcomeText::started(const NodeOutcome &o)
{
    if (o.operation == Operation::ProgramTrialRun)
        return tr("运行命令已确认: 控制器运行了指针当时所指的那一行");
    return tr("启动命令已确认: 电机可能正在运动");
}

QString OutcomeText::describe(const NodeOutcome &o)
{
    if (o.ok()) {
        if (o.planned > 0)
            return tr("站点 %1: %2 步全部已确认").arg(o.node).arg(o.acknowledged);
        return tr("站点 %1: 完成").arg(o.node);
    }
    QString text = failure_text(o);
    if (o.failure && o.preparation)
        text += QStringLiteral("; ") + preparation(*o.preparation);
    if (o.started)
        text += QStringLiteral("; ") + started(o);
    return text;
}

QString OutcomeText::failure_text(const NodeOutcome &o)
{
    if (!o.failure) {
        // Every counted step confirmed; a step before them was not.
        const OutcomeFailure &p = *o.preparation;
        if (o.operation == Operation::ProgramWrite && o.planned > 0)
            return tr("站点 %1: 第 1–%2 行已确认; %3").arg(o.node).arg(o.planned).arg(preparation(p));
        return tr("站点 %1: %2 步全部已确认; %3").arg(o.node).arg(o.acknowledged).arg(preparation(p));
    }
    const OutcomeFailure &f = *o.failure;
    const QString why = reason(f);
    if (f.kind == FailureKind::Differs)
        return tr("站点 %1: 全部写入已确认, 回读不一致: %2").arg(o.node).arg(o.differences.join(QStringLiteral("; ")));
    if (o.answers_at)
        return tr("站点 %1: 节点ID的修改未被确认, 但节点 %2 确认了保存: 控制器现在以 %2 应答")
            .arg(o.node)
            .arg(*o.answers_at);
    if (f.step <= 0) {
        // Failed at a read, before the first frame, or on the link.
        if (f.address && f.kind == FailureKind::Exchange && f.status != ExchangeStatus::LinkLost)
            return tr("站点 %1: %2 %3").arg(o.node).arg(register_name(*f.address), why);
        if (o.acknowledged > 0)
            return tr("站点 %1: %2 (此前 %3 步已确认)").arg(o.node).arg(why).arg(o.acknowledged);
        return tr("站点 %1: %2").arg(o.node).arg(why);
    }
    const QString where = where_of(f);
    const QString at = where.isEmpty() ? tr("第 %1 步").arg(f.step) : tr("第 %1 步 (%2)").arg(f.step).arg(where);
    const int planned = std::max(o.planned, f.step);
    switch (o.operation) {
    case Operation::WriteParams:
    case Operation::ApplyParams:
        // A mix only where something was confirmed: a node that confirmed
        // nothing may still hold what it held.
        if (o.acknowledged > 0)
            return tr("站点 %1: %2 个参数中 %3 个已确认, %4 %5; 控制器现在混合了新旧参数")
                .arg(o.node)
                .arg(planned)
                .arg(o.acknowledged)
                .arg(at, why);
        return tr("站点 %1: %2 个参数中没有一个被确认, %3 %4").arg(o.node).arg(planned).arg(at, why);
    case Operation::ProgramWrite:
        return tr("站点 %1: %2 行中 %3 行已确认, 第 %4 行 %5; 控制器中存储的程序不完整 (指令数已写为 %2, 只收到 %3 行)")
                     .arg(o.node)
                     .arg(planned)
                     .arg(o.acknowledged)
                     .arg(f.step)
                     .arg(why);
    default:
        break;
    }
    if (o.acknowledged == 0 && planned == 1)
        return tr("站点 %1: %2 %3").arg(o.node).arg(where, why);
    return tr("站点 %1: %2 步中 %3 步已确认, %4 %5").arg(o.node).arg(planned).arg(o.acknowledged).arg(at, why);
}
