/*
 * Sorts a reply into a status by comparing it with the request that caused it, and gives the texts
 * for statuses and exception codes. The tests run from coarse to fine (exception reply, length,
 * CRC, then content), and the first one that settles the matter returns. LinkLost never comes out
 * of this sorting, since bytes alone cannot show a lost link.
 */
#include "modbus/exchange.h"

#include "modbus/modbus_rtu.h"

#include <QCoreApplication>

namespace rtu = modbus_rtu;

bool Exchange::is_write() const
{
    return function == rtu::fn_write_single || function == rtu::fn_write_many;
}

ExchangeStatus exchange_status(const QByteArray &request, const QByteArray &reply, std::uint8_t *exception)
{
    if (request.size() < 6)
        return ExchangeStatus::NoReply;
    // Tested before the length, because an exception reply is shorter than the normal one and
    // would otherwise end as NoReply. The caller's code variable is written only here and keeps
    // its old value on other outcomes.
    if (const auto code = rtu::exception_code(request, reply)) {
        if (exception)
            *exception = *code;
        return ExchangeStatus::Exception;
    }
    const auto function = static_cast<std::uint8_t>(request.at(1));
    // The reply's length from the table of frame sizes by function code (a
    // request to node 0 expects none there: it is told as the unicast one).
    int expected = rtu::reply_length(request);
    // A read of 2 registers expects 9 bytes: node, function, byte count, 4 data bytes and 2 of
    // CRC.
    if (expected == 0)
        expected = function == rtu::fn_read ? rtu::read_reply_size(rtu::u16_at(request, 4)) : rtu::write_reply_size;
    // A surplus byte gives NoReply just as a missing one does, so the tests below work on a frame
    // of the full length.
    if (reply.size() != expected)
        return ExchangeStatus::NoReply;
    if (!rtu::crc_matches(reply))
        return ExchangeStatus::CrcError;
    if (function == rtu::fn_read)
        return rtu::read_reply_data(request, reply) ? ExchangeStatus::Answered : ExchangeStatus::Mismatch;
    // A proper echo repeats node, function, register and value (function 6)
    // or node, function, register and count (function 16).
    return reply.left(6) == request.left(6) ? ExchangeStatus::Answered : ExchangeStatus::Mismatch;
}

QString exchange_status_name(ExchangeStatus status)
{
    switch (status) {
    case ExchangeStatus::Answered: return QStringLiteral("ok");
    case ExchangeStatus::NoReply: return QStringLiteral("no_reply");
    case ExchangeStatus::Exception: return QStringLiteral("exception");
    case ExchangeStatus::CrcError: return QStringLiteral("crc_error");
    case ExchangeStatus::Mismatch: return QStringLiteral("echo_mismatch");
    case ExchangeStatus::LinkLost: return QStringLiteral("link_lost");
    }
    return {};
}

QString exception_name(std::uint8_t code)
{
    switch (code) {
    case 1:
        return QCoreApplication::translate("Exchange", "非法功能");
    case 2:
        return QCoreApplication::translate("Exchange", "非法数据地址");
    case 3:
        return QCoreApplication::translate("Exchange", "非法数据值");
    case 4:
        return QCoreApplication::translate("Exchange", "从站设备故障");
    case 5:
        return QCoreApplication::translate("Exchange", "已确认, 处理中");
    case 6:
        return QCoreApplication::translate("Exchange", "从站设备忙");
    case 8:
        return QCoreApplication::translate("Exchange", "存储奇偶校验错误");
    case 10:
        return QCoreApplication::translate("Exchange", "网关路径不可用");
    case 11:
        return QCoreApplication::translate("Exchange", "网关目标设备无响应");
    default:
        return QCoreApplication::translate("Exchange", "未知异常");
    }
}
