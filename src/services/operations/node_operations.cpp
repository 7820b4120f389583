/*
 * Changes a controller's id or baud rate in two counted steps, a write and a save, after a static
 * guard has looked at the input. A refused input becomes a failed outcome without touching the
 * bus. The log calls between the driver calls tell OperationRun how to judge the next step, so
 * their order matters.
 */
#include "services/operations/node_operations.h"

#include "core/errors.h"
#include "device/serial_param.h"
#include "services/operations/operation_run.h"
#include "services/request_service.h"
#include "modbus/exchange_log.h"

bool NodeOperations::probe(int node)
{
    return service_.driver()->device_usable(node);
}

QStringList NodeOperations::identity(int node)
{
    return service_.driver()->read_device_info(node);
}

std::optional<QString> NodeOperations::config_refusal(int old_id, int new_id, bool baud_change)
{
    // The range is tested even when the id stays the same. After that, 5 to 6 with a new rate is
    // refused, while 5 to 5 with a new rate passes.
    if (new_id < min_id || new_id > max_id)
        return tr("节点ID %1 无效: 总线只能寻址 1 到 247 (0 是广播地址, 248 到 255 保留)。").arg(new_id);
    if (new_id != old_id && baud_change)
        return tr("节点ID和波特率不能同时修改: 请先修改其中一个, 再修改另一个。");
    return std::nullopt;
}

std::optional<QString> NodeOperations::baud_refusal(int baudrate)
{
    for (const Baudrate b : all_baudrates)
        if (static_cast<int>(b) == baudrate)
            return std::nullopt;
    return tr("波特率 %1 不可选").arg(baudrate);
}

QString NodeOperations::id_taken(int new_id, const QString &holder)
{
    return tr("节点ID %1 已被站点 %2 使用。").arg(new_id).arg(holder);
}

NodeOutcome NodeOperations::change_id(int old_id, int new_id)
{
    // The refusal is wrapped as an InputError so that it takes the same path as a thrown one and
    // ends as kind Refused. With false for the rate, only the id range can refuse here.
    if (const auto refusal = config_refusal(old_id, new_id, false))
        return OperationRun::failed(Operation::SetId, old_id, std::make_exception_ptr(InputError(refusal->toStdString())));
    return OperationRun::run(service_, Operation::SetId, old_id, [&](XQT518NW &d) {
        // Three driver calls follow but only two count: the id write and the save at the new id.
        // Each next() must stay directly before the save it describes, or the unanswered save at
        // the old id would be counted as a failure.
        ExchangeLog::plan(2);
        d.edit_device_id(old_id, new_id);
        // The node has left its old id: no answer is expected there.
        ExchangeLog::next(StepRole::Silent);
        d.save_param_power_down(old_id, false);
        // Answered only by a node that took the new id.
        ExchangeLog::next(StepRole::Confirms);
        d.save_param_power_down(new_id);
    });
}

NodeOutcome NodeOperations::change_baud(int node, int baudrate)
{
    if (const auto refusal = baud_refusal(baudrate))
        return OperationRun::failed(Operation::SetBaud, node, std::make_exception_ptr(InputError(refusal->toStdString())));
    return OperationRun::run(service_, Operation::SetBaud, node, [&](XQT518NW &d) {
        ExchangeLog::plan(2);
        d.edit_baudrate(node, baudrate);
        d.save_param_power_down(node);
    });
}

NodeOutcome NodeOperations::save_power_down(int node)
{
    return OperationRun::run(service_, Operation::SavePowerDown, node,
                             [&](XQT518NW &d) { d.save_param_power_down(node); });
}
