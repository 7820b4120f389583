#include "services/operations/outcome_text.h"

#include "model/frame_decoder.h"
#include "model/register_names.h"

#include <algorithm>

QString OutcomeText::exception_meaning(int code)
{
    return FrameDecoder::exception_name(static_cast<std::uint8_t>(code));
}

QString OutcomeText::reason(const OutcomeFailure &failure)
{
    switch (failure.kind) {
    case FailureKind::NoReply:
        return tr("无应答");
    case FailureKind::Exception:
        return tr("被拒绝: 异常 %1 (%2)")
            .arg(failure.exception_code, 2, 16, QChar(u'0'))
            .arg(exception_meaning(failure.exception_code));
    case FailureKind::CrcError:
        return tr("应答 CRC 错误");
    case FailureKind::Mismatch:
        return tr("应答与请求不符");
    case FailureKind::LinkLost:
        return tr("连接中断 (%1)").arg(failure.message);
    case FailureKind::NotConnected:
        return tr("串口未连接");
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

QString OutcomeText::describe(const NodeOutcome &o)
{
    if (o.ok()) {
        if (o.planned > 0)
            return tr("站点 %1: %2 步全部已确认").arg(o.node).arg(o.acknowledged);
        return tr("站点 %1: 完成").arg(o.node);
    }
    const OutcomeFailure &f = *o.failure;
    const QString why = reason(f);
    if (f.kind == FailureKind::Differs)
        return tr("站点 %1: 全部写入已确认, 回读不一致: %2").arg(o.node).arg(o.differences.join(QStringLiteral("; ")));
    if (f.step <= 0) {
        // Failed at a read, before the first frame, or on the link.
        if (f.address && f.kind != FailureKind::Refused && f.kind != FailureKind::LinkLost)
            return tr("站点 %1: %2 %3").arg(o.node).arg(register_name(*f.address), why);
        if (o.acknowledged > 0)
            return tr("站点 %1: %2 (此前 %3 步已确认)").arg(o.node).arg(why).arg(o.acknowledged);
        return tr("站点 %1: %2").arg(o.node).arg(why);
    }
    const QString where = f.address ? register_name(*f.address) : QString();
    const int planned = std::max(o.planned, f.step);
    switch (o.operation) {
    case Operation::WriteParams:
    case Operation::ApplyParams:
        return tr("站点 %1: %2 个参数中 %3 个已确认, 第 %4 步 (%5) %6; 控制器现在混合了新旧参数")
            .arg(o.node)
            .arg(planned)
            .arg(o.acknowledged)
            .arg(f.step)
            .arg(where, why);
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
    return tr("站点 %1: %2 步中 %3 步已确认, 第 %4 步 (%5) %6")
        .arg(o.node)
        .arg(planned)
        .arg(o.acknowledged)
        .arg(f.step)
        .arg(where, why);
}
