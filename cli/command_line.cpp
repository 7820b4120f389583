#include "command_line.h"
#include "modbus/modbus_rtu.h"

#include "cli_error.h"
#include "command_table.h"
#include "help_pages.h"
#include "core/version.h"

#include <QCommandLineOption>
#include <QProcessEnvironment>
#include <QRegularExpression>

namespace {

[[noreturn]] void usage_error(const QString &message)
{
    throw CliError(exit_usage, message.toStdString() + " (see zorvctl --help)");
}

} // namespace

std::int64_t CommandLine::number(const QString &text, const QString &what, std::int64_t min, std::int64_t max)
{
    bool ok = false;
    const QString t = text.trimmed();
    std::int64_t v = t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? t.mid(2).toLongLong(&ok, 16)
                                                                             : t.toLongLong(&ok, 10);
    if (!ok || v < min || v > max)
        usage_error(QStringLiteral("%1 must be a whole number from %2 to %3, not \"%4\"").arg(what).arg(min).arg(max).arg(text));
    return v;
}

void CommandLine::add_options()
{
    for (const OptionDef &o : CommandTable::options()) {
        QCommandLineOption option(QLatin1String(o.name), QLatin1String(o.description));
        if (o.value_name)
            option.setValueName(QLatin1String(o.value_name));
        parser_.addOption(option);
    }
    parser_.addOption(QCommandLineOption({"h", "help"}, "help"));
    parser_.addOption(QCommandLineOption({"v", "version"}, "version"));
    // The generators of the man page and the bash completion, run at build time.
    parser_.addOption(QCommandLineOption(QStringLiteral("help-man"), QStringLiteral("man page")));
    parser_.addOption(QCommandLineOption(QStringLiteral("completion"), QStringLiteral("bash completion")));
}

QStringList CommandLine::hide_negative_numbers(const QStringList &arguments)
{
    static const QRegularExpression negative(QStringLiteral("^-\\d+(\\.\\d+)?$"));
    QStringList out;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        bool takes_value = false;
        if (i > 0 && arguments[i - 1].startsWith(QLatin1String("--")) && !arguments[i - 1].contains(u'='))
            for (const OptionDef &o : CommandTable::options())
                takes_value = takes_value || (o.value_name && arguments[i - 1].mid(2) == QLatin1String(o.name));
        if (i > 0 && !takes_value && negative.match(a).hasMatch()) {
            out << QStringLiteral("\x1f%1").arg(negatives_.size());
            negatives_ << a;
        } else {
            out << a;
        }
    }
    return out;
}

CommandLine::CommandLine(const QStringList &arguments)
{
    add_options();
    parser_.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    if (!parser_.parse(hide_negative_numbers(arguments)))
        usage_error(parser_.errorText());
    QStringList positional = parser_.positionalArguments();
    for (QString &word : positional)
        if (word.startsWith(u'\x1f'))
            word = negatives_.value(word.mid(1).toInt());
    if (parser_.isSet("help-man")) {
        help_ = HelpPages::man_page();
        return;
    }
    if (parser_.isSet("completion")) {
        help_ = HelpPages::bash_completion();
        return;
    }
    QString name = positional.value(0);
    if (name == QLatin1String("help")) {
        name = positional.value(1);
        if (name.isEmpty()) {
            help_ = CommandTable::program_help();
            return;
        }
        for (const CommandDef &def : CommandTable::commands())
            if (def.name == name) {
                help_ = CommandTable::command_help(def);
                return;
            }
        usage_error(QStringLiteral("unknown command \"%1\"").arg(name));
    }
    if (parser_.isSet("version")) {
        help_ = QStringLiteral("zorvctl %1\n").arg(QLatin1String(Version::number));
        return;
    }
    const CommandDef *def = nullptr;
    for (const CommandDef &s : CommandTable::commands())
        if (s.name == name)
            def = &s;
    if (parser_.isSet("help")) {
        help_ = def ? CommandTable::command_help(*def) : CommandTable::program_help();
        return;
    }
    if (name.isEmpty())
        usage_error(QStringLiteral("no command given"));
    if (!def)
        usage_error(QStringLiteral("unknown command \"%1\"").arg(name));
    command_ = name;
    arguments_ = positional.mid(1);
    const bool bus = needs_bus();

    // Options of another command are refused rather than ignored.
    for (const QString &option : parser_.optionNames()) {
        const QString long_name = option.size() == 1 ? QString() : option;
        if (!CommandTable::common_options().contains(long_name) && !def->options.contains(long_name))
            usage_error(QStringLiteral("%1 does not take --%2").arg(name, option));
    }
    check_common(bus);
    if (def->needs_node && nodes.isEmpty() && bus)
        usage_error(QStringLiteral("%1 needs --node").arg(name));
}

bool CommandLine::needs_bus() const
{
    return !(command_ == QLatin1String("program") && arguments_.value(0) == QLatin1String("show"));
}

void CommandLine::check_common(bool bus)
{
    port = parser_.isSet("port") ? parser_.value("port")
                                 : QProcessEnvironment::systemEnvironment().value(QStringLiteral("ZORV_PORT"));
    // A dry run opens no port and needs none.
    if (port.isEmpty() && !parser_.isSet("dry-run") && bus)
        usage_error(QStringLiteral("no port: give --port PATH or set ZORV_PORT"));
    if (parser_.isSet("baud"))
        baud = static_cast<int>(number(parser_.value("baud"), "--baud", 50, 4000000));
    if (parser_.isSet("parity")) {
        parity = parser_.value("parity").toUpper();
        if (!QStringList{"N", "E", "O", "M", "S"}.contains(parity))
            usage_error(QStringLiteral("--parity must be one of N, E, O, M, S"));
    }
    if (parser_.isSet("data-bits"))
        data_bits = static_cast<int>(number(parser_.value("data-bits"), "--data-bits", 5, 8));
    if (parser_.isSet("stop-bits")) {
        const QString s = parser_.value("stop-bits");
        if (s != QLatin1String("1") && s != QLatin1String("1.5") && s != QLatin1String("2"))
            usage_error(QStringLiteral("--stop-bits must be 1, 1.5 or 2"));
        stop_bits = s.toDouble();
    }
    static const QRegularExpression range(QStringLiteral("^(\\d+)-(\\d+)$"));
    for (const QString &value : parser_.values("node")) {
        for (const QString &item : value.split(u',', Qt::SkipEmptyParts)) {
            const auto m = range.match(item.trimmed());
            const int first = static_cast<int>(number(m.hasMatch() ? m.captured(1) : item, "--node", 1, modbus_rtu::max_unicast_node));
            const int last = m.hasMatch() ? static_cast<int>(number(m.captured(2), "--node", first, modbus_rtu::max_unicast_node)) : first;
            for (int id = first; id <= last; ++id)
                if (!nodes.contains(id))
                    nodes << id;
        }
    }
    json = parser_.isSet("json");
    trace = parser_.isSet("trace");
    quiet = parser_.isSet("quiet");
    dry_run = parser_.isSet("dry-run");
    if (parser_.isSet("timeout"))
        timeout_ms = static_cast<int>(number(parser_.value("timeout"), "--timeout", 1, 60000));
    if (parser_.isSet("attempts"))
        attempts = static_cast<int>(number(parser_.value("attempts"), "--attempts", 1, 100));
}
