#include "command_line.h"

#include "cli_error.h"
#include "model/version.h"

#include <QCommandLineOption>
#include <QProcessEnvironment>
#include <QRegularExpression>

namespace {

struct OptionDef {
    const char *name;
    const char *value_name; // null: a switch
    const char *description;
};

// Every option of every command; a command accepts the common ones and its own.
const QList<OptionDef> &option_defs()
{
    static const QList<OptionDef> defs{
        {"port", "PATH", "Serial port (also from ZORV_PORT), e.g. /dev/ttyUSB0."},
        {"baud", "RATE", "Line speed in bit/s (default 9600)."},
        {"parity", "N|E|O|M|S", "Parity (default N)."},
        {"data-bits", "5..8", "Data bits (default 8)."},
        {"stop-bits", "1|1.5|2", "Stop bits (default 1)."},
        {"node", "ID", "Node id 1..247; repeatable, or a list such as 1,2,5 or 3-6 where the command takes several."},
        {"json", nullptr, "One JSON document on standard output instead of aligned text."},
        {"trace", nullptr, "Every frame in hex on standard error, as the log view shows it."},
        {"timeout", "MS", "Reply time-out of each read in milliseconds (default 200)."},
        {"attempts", "N", "Probes per id for scan (default 1); attempts of every other read without a reply (default 3)."},
        {"from", "ID", "First id to probe (default 1)."},
        {"to", "ID", "Last id to probe (default 126)."},
        {"watch", nullptr, "Poll until interrupted, one JSON line per poll."},
        {"interval", "S", "Seconds between polls (default 0.5)."},
        {"verify", nullptr, "Read every node back after writing and report each difference."},
        {"include-position", nullptr, "params set: also write the file's motor_position (left out by default)."},
        {"target", "STEPS", "Target position (position and pp)."},
        {"absolute", nullptr, "The target is an absolute position, not a relative move."},
        {"reverse", nullptr, "Position mode: turn in reverse."},
        {"accel", "N", "Acceleration (coefficient in position and velocity mode)."},
        {"decel", "N", "Deceleration (coefficient in position and velocity mode)."},
        {"speed", "N", "Maximum or running speed; negative runs in reverse (velocity, pv)."},
        {"immediate", nullptr, "PP mode: take the new target at once."},
        {"no-brake", nullptr, "PP mode: do not apply the brake at the end."},
        {"save", nullptr, "Store the program in the controller's non-volatile memory."},
        {"autorun", "on|off", "Run the stored program by itself at power-up, or not (stored at once)."},
        {"yes", nullptr, "Confirm a change of node id or line speed."},
        {"pcap", "FILE", "monitor: write every frame heard to FILE as pcap (link type DLT_USER0 = 147, Wireshark's mbrtu)."},
        {"csv", "FILE", "monitor: write every transaction to FILE as CSV, as it is heard."},
        {"duration", "S", "monitor: stop after S seconds (default: until Ctrl+C)."},
    };
    return defs;
}

const QStringList common_options{"port", "baud", "parity", "data-bits", "stop-bits", "node", "json", "trace", "timeout", "attempts"};

[[noreturn]] void usage_error(const QString &message)
{
    throw CliError(exit_usage, message.toStdString() + " (see zorvctl --help)");
}

} // namespace

const QList<CommandDef> &CommandLine::commands()
{
    static const QList<CommandDef> list{
        {"scan", "[--from A] [--to B] [--attempts N]",
         "Probes the ids from A to B and lists the stations that answer, with their names. "
         "The defaults are the window's: 1 to 126, 0.2 s, one attempt.",
         "zorvctl scan --port /dev/ttyUSB0 --timeout 30", {"from", "to", "attempts"}, false},
        {"info", "", "Name, hardware and software version, device type and line speed of each node.",
         "zorvctl info --port /dev/ttyUSB0 --node 1,2", {}},
        {"status", "[--watch [--interval S]]",
         "The error and controller status words decoded into named flags. With --watch, one JSON line per poll "
         "until Ctrl+C.",
         "zorvctl status --port /dev/ttyUSB0 --node 1 --watch --interval 1", {"watch", "interval"}},
        {"params", "get [FILE] | set FILE [--verify] [--include-position]",
         "get: the whole-parameter read as a parameter file (.xqtparams), written to FILE or standard output "
         "(aligned text without FILE and --json). set: checks the whole file against the registers first "
         "(nothing is sent when a value does not fit) and reads every node's device type; a field a node does "
         "not have is skipped on that node and listed. Writes the driver settings of each node in turn, and "
         "with --verify reads them back; one result per node with the writes the node confirmed. Only the "
         "motor fields the file holds are written; a field it does not hold is not touched. The position "
         "counter (motor_position) is written only with --include-position. The motion-page values "
         "(normal_mode, pp_pv_mode) are inputs of the window's mode pages: they are listed as not written.",
         "zorvctl params set axis.xqtparams --port /dev/ttyUSB0 --node 2,3,4 --verify",
         {"verify", "include-position"}},
        {"save", "", "Makes each node store its parameters for power-down.",
         "zorvctl save --port /dev/ttyUSB0 --node 1", {}},
        {"move", "position|velocity|pp|pv [mode options]",
         "Writes the mode's settings and starts the motion. position and velocity first read the status and "
         "refuse to start a moving, stopped-by-input or stalled motor, or a speed over 200000. position: "
         "--target --accel --decel --speed [--absolute] [--reverse]; velocity: --accel --decel --speed; pp: "
         "--target --accel --decel --speed [--absolute] [--immediate] [--no-brake]; pv: --accel --decel "
         "--speed.",
         "zorvctl move position --port /dev/ttyUSB0 --node 1 --target 3200 --accel 10 --decel 10 --speed 800",
         {"target", "absolute", "reverse", "accel", "decel", "speed", "immediate", "no-brake"}},
        {"stop", "", "Stops the motion of each node.", "zorvctl stop --port /dev/ttyUSB0 --node 1,2", {}},
        {"ports", "get | set PORT=0|1... | config get | config set PORT=DIR:FUNCTION...",
         "get: the levels of the I/O lines. set: drives output ports (P1..P8) high or low; a port that is not an "
         "output is refused. config get/set: direction and function of each port; inputs take floating, pull-up, "
         "pull-down or analog, outputs open-drain or push-pull.",
         "zorvctl ports config set P3=output:push-pull --port /dev/ttyUSB0 --node 1", {}},
        {"program", "get FILE.cmds | put FILE.cmds [--save] [--autorun on|off] | run ROW",
         "get: reads the offline program into a command set file. put: checks a command set file against the "
         "command catalogue as the window does (a file cut short, an unknown command or option, a value over "
         "its limit or too many rows: nothing is sent), writes it to the controller, with --save stores it, "
         "with --autorun switches the automatic run. run: executes one row (from 0).",
         "zorvctl program put feeder.cmds --port /dev/ttyUSB0 --node 1 --save --autorun on", {"save", "autorun"}},
        {"set-id", "NEW --yes",
         "Gives the node a new id (1..247) and stores it. The node must answer at its old id; an id taken by a "
         "station that answers is refused. The save at the new id confirms the change.",
         "zorvctl set-id 7 --port /dev/ttyUSB0 --node 1 --yes", {"yes"}},
        {"set-baud", "RATE --yes",
         "Gives the node a new line speed (one of the window's list) and stores it; the node is probed at the "
         "new speed afterwards.",
         "zorvctl set-baud 115200 --port /dev/ttyUSB0 --node 1 --yes", {"yes"}},
        {"read", "REG [COUNT]",
         "Reads COUNT (default 1, at most 125) holding registers from REG, given by number or by name.",
         "zorvctl read MOTOR_POSITION 2 --port /dev/ttyUSB0 --node 1", {}},
        {"write", "REG VALUE...",
         "Writes raw holding registers: one value with function 6, several with function 16. REG by number or "
         "name; values 0..65535. The node id and line speed registers are refused: use set-id and set-baud.",
         "zorvctl write GROUP_ID 3 --port /dev/ttyUSB0 --node 1", {}},
        {"monitor", "[--pcap FILE] [--csv FILE] [--duration S] [--timeout MS]",
         "Listens to the bus that another master (a PLC, a motion board) drives, without sending a byte: the port "
         "is opened for reading only, RTS and DTR dropped. Prints one line per transaction as it is heard (with "
         "--json one object per line: {\"command\":\"monitor\",\"results\":[{\"node\":N,\"ok\":...}]}): "
         "node, function, register by name, values as the register map reads them, status (ok, no_reply after "
         "--timeout, default 200 ms; exception, crc_error, invalid_reply, broadcast, unpaired) and reply time. "
         "--node keeps the lines of those nodes only. Ends after --duration or on Ctrl+C with the counts, per "
         "node too; exit 0, or 1 when the port failed while listening. A remote bus (tcp://HOST:PORT) is "
         "only read as well.",
         "zorvctl monitor --port /dev/ttyUSB0 --baud 115200 --pcap bus.pcap --duration 60",
         {"pcap", "csv", "duration"}, false},
    };
    return list;
}

QString CommandLine::program_help()
{
    QString text = QStringLiteral(
        "Usage: zorvctl COMMAND [ARGUMENTS] --port PATH [--node ID] [OPTIONS]\n"
        "Drives XQT518NW stepper controllers on a Modbus RTU line from the command line: one command per run, "
        "the same driver and request sequence as the ZORVmodbus window. Messages are in English.\n"
        "\nCommands:\n");
    static const QStringList summaries{
        "Lists the stations that answer.", "Identity, device type and line speed.",
        "The status flags, once or watched.", "The whole parameter set to or from a parameter file.",
        "Stores the parameters for power-down.", "Starts a motion in one of the four modes.", "Stops the motion.",
        "Levels, outputs and configuration of the I/O ports.", "The offline program to or from a .cmds file.",
        "Changes the node id.", "Changes the line speed.", "Reads raw holding registers.",
        "Writes raw holding registers.", "Listens to the bus another master drives, sending nothing.",
    };
    for (int i = 0; i < commands().size(); ++i)
        text += QStringLiteral("  %1 %2\n").arg(commands()[i].name, -20).arg(summaries.value(i));
    text += QStringLiteral("\nCommon options:\n");
    for (const OptionDef &o : option_defs()) {
        if (!common_options.contains(QLatin1String(o.name)))
            continue;
        const QString left = QStringLiteral("--%1%2").arg(QLatin1String(o.name),
                                                          o.value_name ? u' ' + QLatin1String(o.value_name) : QString());
        text += QStringLiteral("  %1 %2\n").arg(left, -20).arg(QLatin1String(o.description));
    }
    text += QStringLiteral(
        "  -h, --help            This help; COMMAND --help for a command's options and an example.\n"
        "  -v, --version         The program's version.\n"
        "\nExit status:\n"
        "  0 done; 1 a controller refused or did not answer (each node's result names how far it got and\n"
        "  the register); 2 bad usage or bad input (nothing was sent); 3 the port could not be opened or failed.\n"
        "  With --json, commands that write give a result for every node: node, ok, written (writes the node\n"
        "  confirmed), of (writes planned) and, when it failed, error (kind, step, register, exception, message).\n"
        "\nExamples:\n"
        "  zorvctl scan --port /dev/ttyUSB0\n"
        "  zorvctl params get axis.xqtparams --port /dev/ttyUSB0 --node 1\n"
        "  zorvctl params set axis.xqtparams --port /dev/ttyUSB0 --node 2,3,4 --verify\n");
    return text;
}

QString CommandLine::command_help(const CommandDef &def)
{
    QString text = QStringLiteral("Usage: zorvctl %1 %2 --port PATH%3 [OPTIONS]\n%4\n")
                       .arg(def.name, def.synopsis, def.needs_node ? QStringLiteral(" --node ID") : QString(),
                            def.description);
    if (!def.options.isEmpty()) {
        text += QStringLiteral("\nOptions:\n");
        for (const OptionDef &o : option_defs()) {
            if (!def.options.contains(QLatin1String(o.name)))
                continue;
            const QString left = QStringLiteral("--%1%2").arg(QLatin1String(o.name),
                                                              o.value_name ? u' ' + QLatin1String(o.value_name) : QString());
            text += QStringLiteral("  %1 %2\n").arg(left, -20).arg(QLatin1String(o.description));
        }
    }
    text += QStringLiteral("\nExample:\n  %1\n").arg(def.example);
    return text;
}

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
    for (const OptionDef &o : option_defs()) {
        QCommandLineOption option(QLatin1String(o.name), QLatin1String(o.description));
        if (o.value_name)
            option.setValueName(QLatin1String(o.value_name));
        parser_.addOption(option);
    }
    parser_.addOption(QCommandLineOption({"h", "help"}, "help"));
    parser_.addOption(QCommandLineOption({"v", "version"}, "version"));
}

CommandLine::CommandLine(const QStringList &arguments)
{
    add_options();
    parser_.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    if (!parser_.parse(arguments))
        usage_error(parser_.errorText());
    const QStringList positional = parser_.positionalArguments();
    QString name = positional.value(0);
    if (name == QLatin1String("help")) {
        name = positional.value(1);
        if (name.isEmpty()) {
            help_ = program_help();
            return;
        }
        for (const CommandDef &def : commands())
            if (def.name == name) {
                help_ = command_help(def);
                return;
            }
        usage_error(QStringLiteral("unknown command \"%1\"").arg(name));
    }
    if (parser_.isSet("version")) {
        help_ = QStringLiteral("zorvctl %1\n").arg(QLatin1String(Version::version));
        return;
    }
    const CommandDef *def = nullptr;
    for (const CommandDef &s : commands())
        if (s.name == name)
            def = &s;
    if (parser_.isSet("help")) {
        help_ = def ? command_help(*def) : program_help();
        return;
    }
    if (name.isEmpty())
        usage_error(QStringLiteral("no command given"));
    if (!def)
        usage_error(QStringLiteral("unknown command \"%1\"").arg(name));
    command_ = name;
    arguments_ = positional.mid(1);

    // Options of another command are refused rather than ignored.
    for (const QString &option : parser_.optionNames()) {
        const QString long_name = option.size() == 1 ? QString() : option;
        if (!common_options.contains(long_name) && !def->options.contains(long_name))
            usage_error(QStringLiteral("%1 does not take --%2").arg(name, option));
    }
    check_common();
    if (def->needs_node && nodes.isEmpty())
        usage_error(QStringLiteral("%1 needs --node").arg(name));
}

void CommandLine::check_common()
{
    port = parser_.isSet("port") ? parser_.value("port")
                                 : QProcessEnvironment::systemEnvironment().value(QStringLiteral("ZORV_PORT"));
    if (port.isEmpty())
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
            const int first = static_cast<int>(number(m.hasMatch() ? m.captured(1) : item, "--node", 1, 247));
            const int last = m.hasMatch() ? static_cast<int>(number(m.captured(2), "--node", first, 247)) : first;
            for (int id = first; id <= last; ++id)
                if (!nodes.contains(id))
                    nodes << id;
        }
    }
    json = parser_.isSet("json");
    trace = parser_.isSet("trace");
    if (parser_.isSet("timeout"))
        timeout_ms = static_cast<int>(number(parser_.value("timeout"), "--timeout", 1, 60000));
    if (parser_.isSet("attempts"))
        attempts = static_cast<int>(number(parser_.value("attempts"), "--attempts", 1, 100));
}
