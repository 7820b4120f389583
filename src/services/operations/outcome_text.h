#pragma once
// The words for an operation's outcome, one translatable source for the
// window (Chinese or English) and the command line (English): why a step
// failed, and one line that names the station, how far the operation got
// and what the controller now holds.
#include "services/operations/node_outcome.h"

#include <QCoreApplication>
#include <QString>

class OutcomeText {
    Q_DECLARE_TR_FUNCTIONS(OutcomeText)
    static QString failure_text(const NodeOutcome &outcome);
    static QString where_of(const OutcomeFailure &failure);

public:
    // "无应答", "被拒绝: 异常 02 (非法数据地址)", ...
    static QString reason(const OutcomeFailure &failure);
    // One line: "站点 2: 24 个参数中 18 个已确认, 第 19 步 (MAX_PHASE_CURRENT) 无应答;
    // 控制器现在混合了新旧参数". For a success: what was confirmed.
    static QString describe(const NodeOutcome &outcome);
    // A step before the counted ones that was not acknowledged.
    static QString preparation(const OutcomeFailure &failure);
    // What an acknowledged start command means when the rest failed.
    static QString started(const NodeOutcome &outcome);
    // The exception code's meaning ("非法数据地址" for 2).
    static QString exception_meaning(int code);
};
