/*
 * Reads and writes raw registers by address, with a guard in front of the writes. write asks
 * write_refusal first and reaches the bus only when the range touches neither guarded setting;
 * read has no such guard.
 */
#include "services/operations/register_operations.h"

#include "core/errors.h"
#include "modbus/modbus_rtu.h"
#include "services/operations/operation_run.h"
#include "services/request_service.h"

XQT518NW::RegisterRead RegisterOperations::read(int node, std::uint16_t address, int count, std::optional<int> attempts)
{
    return service_.driver()->read_registers(node, static_cast<Xqt518Nw_Address>(address), count, attempts);
}

std::optional<QString> RegisterOperations::write_refusal(std::uint16_t address, int count)
{
    // Tests whether two inclusive ranges overlap, so a block that merely includes a guarded
    // register is caught. For a two-register setting starting at 100, a write of 3 from 99 covers
    // 99..101 and is refused, as is a single write to 101.
    auto covers = [&](Xqt518Nw_Address reg, int width) {
        const int first = value(reg);
        return address <= first + width - 1 && first <= address + count - 1;
    };
    if (covers(Xqt518Nw_Address::MODBUS_SLAVE_ADDRESS, 1))
        return tr("寄存器 MODBUS_SLAVE_ADDRESS 决定控制器的节点ID: 请用修改节点ID的操作 (set-id), 它会检查范围和冲突并保存");
    if (covers(Xqt518Nw_Address::MODBUS_RTU_BAUDRATE, 2))
        return tr("寄存器 MODBUS_RTU_BAUDRATE 决定控制器的波特率: 请用修改波特率的操作 (set-baud), 它会检查取值并保存");
    return std::nullopt;
}

NodeOutcome RegisterOperations::write(int node, std::uint16_t address, const std::vector<std::uint16_t> &values)
{
    const int count = static_cast<int>(values.size());
    // The refusal comes back as a failed outcome rather than a throw, so callers handle it like a
    // failed write.
    if (const auto refusal = write_refusal(address, count))
        return OperationRun::failed(Operation::RegisterWrite, node, std::make_exception_ptr(InputError(refusal->toStdString())));
    return OperationRun::run(service_, Operation::RegisterWrite, node, [&](XQT518NW &d) {
        const auto reg = static_cast<Xqt518Nw_Address>(address);
        if (count == 1) {
            d.write_data(node, reg, values.front());
            return;
        }
        QByteArray data;
        // Values are appended in order, so values[k] belongs to register address + k.
        for (const std::uint16_t v : values)
            modbus_rtu::put_u16(data, v);
        d.write_data_many(node, reg, count, data);
    });
}
