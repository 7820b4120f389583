// read and write: raw holding registers, by number or by name.
#include "commands.h"

#include "core/errors.h"
#include "model/modbus_rtu.h"
#include "model/register_names.h"
#include "services/operations/outcome_text.h"
#include "services/operations/register_operations.h"

#include <QJsonArray>

namespace {

std::uint16_t register_arg(const QString &text)
{
    if (const auto named = register_by_name(text))
        return value(*named);
    bool ok = false;
    const QString t = text.trimmed();
    const uint v = t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? t.mid(2).toUInt(&ok, 16) : t.toUInt(&ok, 10);
    if (!ok || v > 0xFFFF)
        usage(QStringLiteral("\"%1\" is neither a register name of the map nor a number 0..65535").arg(text));
    return static_cast<std::uint16_t>(v);
}

QString name_or_dash(std::uint16_t address)
{
    const QString name = register_name(address);
    return name.isEmpty() ? QStringLiteral("-") : name;
}

// What came instead of the registers' values.
QString read_failure(std::uint16_t address, const XQT518NW::RegisterRead &read)
{
    const QString where = QStringLiteral("register %1 (%2)").arg(address).arg(name_or_dash(address));
    if (read.exception)
        return QStringLiteral("the read of %1 was refused: exception %2 (%3)")
            .arg(where)
            .arg(*read.exception, 2, 16, QLatin1Char('0'))
            .arg(OutcomeText::exception_meaning(*read.exception));
    switch (read.fault) {
    case ExchangeError::Kind::CrcError:
        return QStringLiteral("the reply to the read of %1 has a wrong CRC").arg(where);
    case ExchangeError::Kind::Wrong:
        return QStringLiteral("the reply to the read of %1 does not match the request").arg(where);
    default:
        return QStringLiteral("no valid reply to the read of %1").arg(where);
    }
}

} // namespace

QCoro::Task<> read_command(Session &s)
{
    const QStringList args = take_arguments(s, 1, 2, QStringLiteral("REG [COUNT]"));
    const std::uint16_t address = register_arg(args[0]);
    const int count = args.size() == 2 ? static_cast<int>(CommandLine::number(args[1], "COUNT", 1, modbus_rtu::max_read_count)) : 1;
    if (address + count - 1 > 0xFFFF)
        usage(QStringLiteral("registers %1 to %2 go past 65535").arg(address).arg(address + count - 1));
    QList<QStringList> rows{{"NODE", "REGISTER", "NAME", "VALUE"}};
    s.for_each_node(Operation::RegisterRead, [&](int node) {
        const XQT518NW::RegisterRead read = RegisterOperations(s.service).read(node, address, count);
        if (!read.data)
            throw ExchangeError(read_failure(address, read).toStdString(), read.fault, node, address, read.exception.value_or(0));
        const QByteArray *data = &*read.data;
        QJsonArray values;
        for (int i = 0; i < count; ++i) {
            const std::uint16_t v = modbus_rtu::u16_at(*data, 2 * i);
            values.append(v);
            rows << QStringList{QString::number(node), QString::number(address + i), name_or_dash(address + i), QString::number(v)};
        }
        s.out.add_result(QJsonObject{{"node", node}, {"ok", true}, {"register", address}, {"name", register_name(address)}, {"values", values}});
    });
    if (rows.size() > 1)
        s.out.table(rows);
    co_return;
}

QCoro::Task<> write_command(Session &s)
{
    const QStringList args = take_arguments(s, 2, 1 + modbus_rtu::max_write_count, QStringLiteral("REG VALUE..."));
    const std::uint16_t address = register_arg(args[0]);
    // Every value is checked before the first frame.
    std::vector<std::uint16_t> data;
    QJsonArray values;
    for (const QString &text : args.mid(1)) {
        const auto v = static_cast<std::uint16_t>(CommandLine::number(text, "VALUE", 0, 0xFFFF));
        data.push_back(v);
        values.append(v);
    }
    const int count = static_cast<int>(values.size());
    if (address + count - 1 > 0xFFFF)
        usage(QStringLiteral("registers %1 to %2 go past 65535").arg(address).arg(address + count - 1));
    // The node id and the baud rate change how the controller is reached:
    // they go through set-id and set-baud with their guards and the save.
    if (const auto refusal = RegisterOperations::write_refusal(address, count))
        usage(*refusal + QStringLiteral("; nothing sent"));
    for (const int node : s.cl.nodes)
        s.report(RegisterOperations(s.service).write(node, address, data),
                 QStringLiteral("node %1: %2 (%3) written").arg(node).arg(address).arg(name_or_dash(address)),
                 QJsonObject{{"register", address}, {"name", register_name(address)}, {"values", values}});
    co_return;
}
