// read and write: holding registers by name or number, typed as the
// register map types them, or raw words.
#include "commands.h"

#include "core/errors.h"
#include "modbus/modbus_rtu.h"
#include "device/register_format.h"
#include "device/register_names.h"
#include "services/operations/outcome_text.h"
#include "services/operations/register_operations.h"

#include <QJsonArray>

#include <optional>
#include <vector>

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
        return QStringLiteral("%1: refused: exception %2 (%3)")
            .arg(where)
            .arg(*read.exception, 2, 16, QLatin1Char('0'))
            .arg(OutcomeText::exception_meaning(*read.exception));
    switch (read.exchange.status) {
    case ExchangeStatus::CrcError:
        return QStringLiteral("the reply to the read of %1 has a wrong CRC").arg(where);
    case ExchangeStatus::Mismatch:
        return QStringLiteral("the reply to the read of %1 does not match the request").arg(where);
    default:
        return QStringLiteral("no valid reply to the read of %1").arg(where);
    }
}

// The register's format when it is read or written as one typed value.
std::optional<RegisterFormat> typed(Session &s, std::uint16_t address)
{
    if (s.cl.is_set("raw"))
        return std::nullopt;
    return RegisterFormat::of(address);
}

} // namespace

// The registers of a read of words from address, as the map types them: a
// register of the map whose words are all there is one value (a 32-bit one
// high word first, signed where it is; text decoded); any other word is a
// plain 16-bit word.
struct Register {
    std::uint16_t address = 0;
    std::optional<RegisterFormat> format; // none: a plain word
    QString value;
    QJsonValue json;
};
std::vector<Register> registers_of(std::uint16_t address, const QByteArray &data, const std::vector<std::uint16_t> &words,
                                   bool raw)
{
    std::vector<Register> out;
    const int count = static_cast<int>(words.size());
    for (int i = 0; i < count;) {
        Register r;
        r.address = static_cast<std::uint16_t>(address + i);
        const std::optional<RegisterFormat> format = raw ? std::nullopt : RegisterFormat::of(r.address);
        if (format && format->readable && i + format->words <= count) {
            r.format = format;
            if (format->text) {
                r.value = RegisterFormat::text_of(data.mid(2 * i, 2 * format->words));
                r.json = r.value;
            } else {
                const std::int64_t v = format->decode(words.data() + i);
                r.value = QString::number(v);
                r.json = static_cast<double>(v);
            }
            i += format->words;
        } else {
            r.value = QString::number(words[std::size_t(i)]);
            r.json = words[std::size_t(i)];
            ++i;
        }
        out.push_back(r);
    }
    return out;
}

QCoro::Task<> read_command(Session &s)
{
    const QStringList args = take_arguments(s, 1, 2, QStringLiteral("REG [COUNT] [--raw]"));
    const std::uint16_t address = register_arg(args[0]);
    // Without a count a register of the map is read whole, as the value it
    // holds; COUNT is a number of words, shown as the map's registers they
    // make up (--raw: each word).
    const std::optional<RegisterFormat> format = typed(s, address);
    if (args.size() == 1 && format && !format->readable)
        usage(QStringLiteral("%1 is write-only: the controller does not give it back (--raw reads the words anyway); nothing sent")
                  .arg(register_name(address)));
    const int count = args.size() == 2 ? static_cast<int>(CommandLine::number(args[1], "COUNT", 1, modbus_rtu::max_read_count))
                      : format     ? format->words
                                   : 1;
    if (address + count - 1 > 0xFFFF)
        usage(QStringLiteral("registers %1 to %2 go past 65535").arg(address).arg(address + count - 1));
    s.open();
    QList<QStringList> rows{{"NODE", "REGISTER", "NAME", "VALUE"}};
    s.for_each_node(Operation::RegisterRead, [&](int node) {
        const XQT518NW::RegisterRead read = RegisterOperations(s.service).read(node, address, count);
        if (!read.data)
            throw ExchangeError(read_failure(address, read).toStdString(), read.exchange);
        const QByteArray &data = *read.data;
        QJsonArray values;
        std::vector<std::uint16_t> words;
        for (int i = 0; i < count; ++i) {
            words.push_back(modbus_rtu::u16_at(data, 2 * i));
            values.append(words.back());
        }
        QJsonObject result{{"node", node}, {"ok", true}, {"register", address}, {"name", register_name(address)}, {"values", values}};
        const std::vector<Register> registers = registers_of(address, data, words, s.cl.is_set("raw"));
        QJsonArray typed_registers;
        for (const Register &r : registers) {
            rows << QStringList{QString::number(node), QString::number(r.address), name_or_dash(r.address), r.value};
            QJsonObject o{{"register", r.address}, {"name", register_name(r.address)}, {"value", r.json}};
            o["type"] = r.format ? QJsonValue(r.format->describe()) : QJsonValue(QStringLiteral("16-bit word"));
            typed_registers.append(o);
        }
        // One register read whole: its value beside the words, as before a count was given.
        if (args.size() == 1 && format && registers.size() == 1) {
            result["value"] = registers.front().json;
            result["type"] = format->describe();
        }
        if (args.size() == 2)
            result["registers"] = typed_registers;
        s.out.add_result(result);
    });
    if (rows.size() > 1)
        s.out.table(rows);
    co_return;
}

QCoro::Task<> write_command(Session &s)
{
    const QStringList args = take_arguments(s, 2, 1 + modbus_rtu::max_write_count, QStringLiteral("REG VALUE... [--raw]"));
    const std::uint16_t address = register_arg(args[0]);
    // Every value is checked before the port is opened. One value for a
    // register of the map is that register's value, in its width and
    // signedness; otherwise each value is one word.
    std::optional<RegisterFormat> format = args.size() == 2 ? typed(s, address) : std::nullopt;
    if (format && format->text)
        usage(QStringLiteral("%1 holds text and is read only; nothing sent").arg(register_name(address)));
    std::vector<std::uint16_t> data;
    QJsonObject fields;
    if (format) {
        const std::int64_t v = CommandLine::number(args[1], QStringLiteral("%1 (%2) VALUE").arg(register_name(address), format->describe()),
                                                   format->min(), format->max());
        data = *format->encode(v);
        fields["value"] = static_cast<double>(v);
        fields["type"] = format->describe();
    } else {
        for (const QString &text : args.mid(1))
            data.push_back(static_cast<std::uint16_t>(CommandLine::number(text, "VALUE (a 16-bit word)", 0, 0xFFFF)));
    }
    QJsonArray values;
    for (const std::uint16_t w : data)
        values.append(w);
    const int count = static_cast<int>(data.size());
    if (address + count - 1 > 0xFFFF)
        usage(QStringLiteral("registers %1 to %2 go past 65535").arg(address).arg(address + count - 1));
    // The node id and the baud rate change how the controller is reached:
    // they go through set-id and set-baud with their guards and the save.
    if (const auto refusal = RegisterOperations::write_refusal(address, count))
        usage(*refusal + QStringLiteral("; nothing sent"));
    fields["register"] = address;
    fields["name"] = register_name(address);
    fields["values"] = values;
    s.open();
    for (int i = 0; i < s.cl.nodes.size() && !s.stopping(s.cl.nodes.mid(i)); ++i) {
        const int node = s.cl.nodes[i];
        s.report(RegisterOperations(s.service).write(node, address, data),
                 QStringLiteral("node %1: %2 (%3) written").arg(node).arg(address).arg(name_or_dash(address)), fields);
    }
    co_return;
}
