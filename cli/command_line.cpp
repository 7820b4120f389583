/*
 * Turns the argument list into a checked command with its settings, and builds the help texts from
 * the same two tables the checks use. The constructor registers the options, hides negative
 * numbers from Qt's parser and puts them back among the positional words. It then either fills
 * help_ and returns, or picks the command, refuses options that command does not take and converts
 * the common values. Bad input throws CliError with exit_usage, so a finished object holds either
 * a help text or a command that passed these checks.
 */
#include "command_line.h"
#include "modbus/modbus_rtu.h"

#include "cli_error.h"
#include "help_pages.h"
#include "core/version.h"

#include <QCommandLineOption>
#include <QProcessEnvironment>
#include <QRegularExpression>

namespace {

// The way out for bad input in this file. It throws and so does not return, which the callers rely
// on: the constructor goes on to use the command pointer without a further test, and number()
// returns its value knowing it is in range.
[[noreturn]] void usage_error(const QString &message)
{
    throw CliError(exit_usage, message.toStdString() + " (see zorvctl --help)");
}

} // namespace

// The single table of options: name without dashes, name of the value (null for a plain flag) and
// help text. Registration, help pages and the handling of negative numbers all read it, and its
// order is the order in the help. The names are also looked up as text in commands(),
// common_options() and check_common(), so renaming one here means changing it there too. The list
// is built once, at the first call.
const QList<OptionDef> &CommandLine::options()
{
    // Every option of every command; a command accepts the common ones and its own.
    static const QList<OptionDef> defs{
        {"port", "PATH", "Serial port (also from ZORV_PORT), e.g. /dev/ttyUSB0, or tcp://HOST:PORT for a serial device server."},
        {"baud", "RATE", "Line speed in bit/s (default 9600); over tcp:// the device server's setting counts. address: the speed each unit is given (default: the one it has)."},
        {"parity", "N|E|O|M|S", "Parity (default N); over tcp:// the device server's setting counts."},
        {"data-bits", "5..8", "Data bits (default 8)."},
        {"stop-bits", "1|1.5|2", "Stop bits (default 1); over tcp:// the device server's setting counts."},
        {"node", "ID", "Node id 1..247; repeatable, or a list such as 1,2,5 or 3-6 where the command takes several. find: ids tried first, at every speed, after id 1."},
        {"json", nullptr, "JSON on standard output instead of aligned text: {\"command\", \"results\": [{\"node\", \"ok\", ...}]}."},
        {"trace", nullptr, "Every frame in hex on standard error, as the log view shows it."},
        {"quiet", nullptr, "Nothing on standard output and no notices: only errors, and the exit status."},
        {"timeout", "MS", "Reply time-out of each read in milliseconds (default 200)."},
        {"attempts", "N", "Probes per id for scan (default 1); attempts of every other read without a reply (default 3)."},
        {"from", "ID", "First id to probe (default 1); address: the first id to give."},
        {"to", "ID", "Last id to probe (default 126, find: 247); address: the last id to give."},
        {"quick", nullptr, "scan: the quick scan, 30 ms per reply (unless --timeout says otherwise) and one wait for an id that sends nothing."},
        {"watch", nullptr, "Poll until Ctrl+C, one JSON line per node and poll; a lost link is opened again."},
        {"interval", "S", "Seconds between polls, 0.05 to 3600 (default 0.5)."},
        {"verify", nullptr, "Read every node back after writing and report each difference."},
        {"include-position", nullptr, "params set: also write the file's motor_position (left out by default)."},
        {"dry-run", nullptr, "Print the frames that would be sent, in the trace's format with the log's decoding beside each, and send nothing (no port is opened, no --yes needed); checks that need a read are listed as skipped."},
        {"raw", nullptr, "Registers as 16-bit words (read: each of the COUNT words; write: one word per VALUE), not as the map's typed values."},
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
        {"restore-autorun", nullptr, "program get: switch the automatic run on again after the read (not stored for power-down)."},
        {"yes", nullptr, "Confirm a change of node id or line speed (a --dry-run needs none)."},
        {"pcap", "FILE", "monitor: write every frame heard to FILE as pcap (link type DLT_USER0 = 147, Wireshark's mbrtu)."},
        {"csv", "FILE", "monitor: write every transaction to FILE as CSV, as it is heard."},
        {"duration", "S", "monitor: stop after S seconds (default: until Ctrl+C)."},
        {"echo-window", "MS", "monitor: the echo of a write of function 5 or 6 begins within MS of its request (default 30); the same frame later is the master asking again."},
        {"latency", "MS", "monitor: how late the adapter may hand bytes over (default 40, a USB adapter's latency timer and more); a partial frame is kept for its time on the line plus MS."},
        {"bauds", "LIST", "find: the speeds to try, in this order (default the 14 selectable ones, likeliest first: 9600,115200,19200,38400,56000,4800,14400,128000,256000,2400,1200,600,300,110)."},
        {"parities", "NEO", "find: the parities to try, in this order (default N)."},
        {"turnaround", "MS", "find: the controller's reply delay allowed for on top of the bytes' time on the line, 10 to 1000 (default 20)."},
        {"all", nullptr, "find: go on after the first controller found and list every one."},
        {"factory-id", "ID", "address: the id new units answer at."},
        {"factory-baud", "RATE", "address: the line speed new units answer at (default 9600)."},
        {"record", "FILE", "address: the commissioning record, added to at each unit: CSV, or JSON lines for a name ending in .jsonl."},
        {"once", nullptr, "address: end after one unit instead of waiting for the next."},
    };
    return defs;
}

// Accepted with every command, whatever its own list says, and shown on the program's help page. A
// command can still list one of these itself, as address does with baud, so that the option
// appears on that command's page with its special meaning.
const QStringList &CommandLine::common_options()
{
    static const QStringList names{"port", "baud", "parity", "data-bits", "stop-bits", "node", "json", "trace", "quiet", "timeout", "attempts"};
    return names;
}

// Gives the left column of the help: "--port PATH" for an option with a value, plain "--json" for
// a flag.
QString CommandLine::option_synopsis(const OptionDef &o)
{
    return QStringLiteral("--%1%2").arg(QLatin1String(o.name), o.value_name ? u' ' + QLatin1String(o.value_name) : QString());
}

// One entry per command: name, summary, synopsis, description, example, its own options, whether
// it needs --node, and the words its first argument can be. The constructor refuses any option
// found neither in the entry nor in common_options(), so a new option of a command must be added
// to both tables. needs_node is false where --node is optional or unused, as for monitor and find.
// The list is static, so a pointer to an entry stays valid after the call.
const QList<CommandDef> &CommandLine::commands()
{
    static const QList<CommandDef> list{
        {"scan", "Lists the stations that answer.", "[--from A] [--to B] [--attempts N] [--quick]",
         "Probes the ids from A to B and lists the stations that answer, with their names. "
         "The defaults are the window's: 1 to 126, 0.2 s, one attempt. --quick is the window's quick scan: 30 ms "
         "per reply, and an id that sends no byte at all is given up after one wait instead of two. Interrupted, "
         "it lists what it found and the ids it probed.",
         "zorvctl scan --port /dev/ttyUSB0 --quick", {"from", "to", "quick"}, false, {}},
        {"info", "Identity and device type.", "", "Name, hardware and software version and device type of each node. "
         "The line speed register cannot be read back: the speed a node answers at is the one it was reached with.",
         "zorvctl info --port /dev/ttyUSB0 --node 1,2", {}, true, {}},
        {"status", "The status flags, once or watched.", "[--watch [--interval S]]",
         "The error and controller status words decoded into named flags. With --watch, one JSON line per node "
         "and poll until Ctrl+C, which ends it with exit status 0 and the counts on standard error (1 when the "
         "last poll failed); a lost link is opened again, with a growing pause, and said so on standard error.",
         "zorvctl status --port /dev/ttyUSB0 --node 1 --watch --interval 1", {"watch", "interval"}, true, {}},
        {"params", "The whole parameter set to or from a parameter file.",
         "get [FILE] | set FILE [--verify] [--include-position] [--dry-run] | check FILE [--include-position]",
         "get: the whole-parameter read as a parameter file (.xqtparams), written to FILE or standard output "
         "(aligned text without FILE; with --json the file's content is in the node's result, which is ok only "
         "once the file is saved: a failed save keeps the old file and says why). set: checks the whole file "
         "first (at most 1 MiB; every key known and none given twice, however escaped; every value a whole "
         "number within its register: nothing is sent otherwise) and reads every node's device type; a field a "
         "node does not have is skipped on that node and listed, and a node of another type than the file's "
         "source.device_type is written all the same and told (file_device_type). Writes the driver "
         "settings of each node in turn, and with --verify reads them back; one result per node with the writes "
         "the node confirmed. Only the motor fields the file holds are written; a field it does not hold is not "
         "touched. The position counter (motor_position) is written only with --include-position. The "
         "motion-page values (normal_mode, pp_pv_mode) are inputs of the window's mode pages: they are listed as "
         "not written. With --dry-run the device type is the file's. check: proves each node equal to the file "
         "without writing anything: reads each node's device type and only the motor fields the file holds "
         "(motor_position only with --include-position), and lists per node the fields that differ with the "
         "file's and the controller's value; a field the node's type does not have is skipped and listed, as set "
         "skips it. Exit status 0 when every node matches, 1 when one differs or did not answer, 2 for a bad file.",
         "zorvctl params set axis.xqtparams --port /dev/ttyUSB0 --node 2,3,4 --verify",
         {"verify", "include-position", "dry-run"}, true, {"get", "set", "check"}},
        {"save", "Stores the parameters for power-down.", "", "Makes each node store its parameters for power-down.",
         "zorvctl save --port /dev/ttyUSB0 --node 1", {}, true, {}},
        {"move", "Starts a motion in one of the four modes.", "position|velocity|pp|pv [mode options]",
         "Writes the mode's settings and starts the motion. position and velocity refuse a speed over 200000 "
         "before anything is sent (exit status 2), then read the status and refuse to start a moving, "
         "stopped-by-input or stalled motor (exit status 1, nothing written). position: "
         "--target --accel --decel --speed [--absolute] [--reverse]; velocity: --accel --decel --speed; pp: "
         "--target --accel --decel --speed [--absolute] [--immediate] [--no-brake]; pv: --accel --decel "
         "--speed.",
         "zorvctl move position --port /dev/ttyUSB0 --node 1 --target 3200 --accel 10 --decel 10 --speed 800",
         {"target", "absolute", "reverse", "accel", "decel", "speed", "immediate", "no-brake"}, true,
         {"position", "velocity", "pp", "pv"}},
        {"stop", "Stops the motion.", "", "Stops the motion of each node.", "zorvctl stop --port /dev/ttyUSB0 --node 1,2", {}, true, {}},
        {"ports", "Levels, outputs and configuration of the I/O ports.",
         "get | set PORT=0|1... | config get | config set PORT=DIR:FUNCTION...",
         "get: the levels of the I/O lines. set: drives output ports (P1..P8) high or low; a port that is not an "
         "output is refused. config get/set: direction and function of each port; inputs take floating, pull-up, "
         "pull-down or analog, outputs open-drain or push-pull.",
         "zorvctl ports config set P3=output:push-pull --port /dev/ttyUSB0 --node 1", {}, true, {"get", "set", "config"}},
        {"program", "The offline program to or from a .cmds file, or shown as text.",
         "get FILE.cmds|- [--restore-autorun] | put FILE.cmds [--save] [--autorun on|off] [--dry-run] | run ROW | show FILE.cmds",
         "get: reads the offline program into a command set file, or with - prints it on standard output as text, "
         "row by row with the command catalogue's names. The controller's automatic run is switched off "
         "first (a write, as the window does it, so that the program is not running while it is read); the "
         "node's line and its autorun_switched_off say whether the controller took that write, and the result is "
         "ok only when the program was read and saved. --restore-autorun switches it on again afterwards, "
         "whatever became of the read or the file, without storing that for power-down. put: checks a "
         "command set file against the command catalogue as the window does (a file cut short, an unknown "
         "command or option, a value over its limit or too many rows: nothing is sent), writes it to the "
         "controller row by row (Ctrl+C stops between rows and names the rows written), with --save stores it, "
         "with --autorun switches the automatic run. run: executes one row (from 0). show: prints a command set "
         "file as get - prints a program, and what put would refuse in it; it needs no port and no node.",
         "zorvctl program put feeder.cmds --port /dev/ttyUSB0 --node 1 --save --autorun on",
         {"save", "autorun", "restore-autorun", "dry-run"}, true, {"get", "put", "run", "show"}},
        {"set-id", "Changes the node id.", "NEW --yes | NEW --dry-run",
         "Gives the node a new id (1..247) and stores it. The node must answer at its old id; an id taken by a "
         "station that answers is refused (exit status 1: the bus's state, found by the probes). The save at the "
         "new id confirms the change. An id above 126 is taken with a warning: a default scan (here or in the "
         "window) probes ids 1 to 126 and will not find the node.",
         "zorvctl set-id 7 --port /dev/ttyUSB0 --node 1 --yes", {"yes", "dry-run"}, true, {}},
        {"set-baud", "Changes the line speed.", "RATE --yes | RATE --dry-run",
         "Gives the node a new line speed (one of the window's list) and stores it; the node is probed at the "
         "new speed afterwards. Over tcp:// the device server's line keeps its speed: set the server to the new "
         "speed too.",
         "zorvctl set-baud 115200 --port /dev/ttyUSB0 --node 1 --yes", {"yes", "dry-run"}, true, {}},
        {"read", "Reads holding registers.", "REG [COUNT] [--raw]",
         "Reads the register REG, given by name or by number (decimal, or hexadecimal as 0x6003), as the register "
         "map types it (a 32-bit register as one value, signed where it is signed, a text register as its text). "
         "COUNT (at most 125) reads that many 16-bit words from REG in one request and shows them as the map's "
         "registers they make up, one typed value each; a word of a register the read cuts, or of an address the "
         "map does not type, is shown as a word. With --raw every word is shown as it is. A register the "
         "controller does not give back (the line speed) is refused unless COUNT or --raw asks for words.",
         "zorvctl read MOTOR_POSITION --port /dev/ttyUSB0 --node 1", {"raw"}, true, {}},
        {"write", "Writes holding registers.", "REG VALUE... [--raw] [--dry-run]",
         "Writes the register REG, given by name or number, as the register map types it: one value, a 32-bit "
         "register with one write of two registers, negative where the register is signed. With --raw, or for "
         "a register the map does not type, one 16-bit word 0..65535 per VALUE: one with function 6, several "
         "with function 16. The node id and line speed registers are refused: use set-id and set-baud.",
         "zorvctl write MAX_SPEED 5000 --port /dev/ttyUSB0 --node 1", {"raw", "dry-run"}, true, {}},
        {"monitor", "Listens to the bus another master drives, sending nothing.",
         "[--pcap FILE] [--csv FILE] [--duration S] [--timeout MS] [--echo-window MS] [--latency MS]",
         "Listens to the bus that another master (a PLC, a motion board) drives, without sending a byte: the port "
         "is opened for reading only, RTS and DTR dropped. Prints one line per transaction as it is heard (with "
         "--json one object per line: {\"command\":\"monitor\",\"results\":[{\"node\":N,\"ok\":...}]}): "
         "node, function, register by name, values as the register map reads them, status (ok, no_reply after "
         "--timeout, default 200 ms, counted to the reply's first byte; exception, crc_error, invalid_reply, "
         "broadcast, unpaired) and reply time (from the end of the request to the reply's first byte, on the line; "
         "estimated from the byte count and baud rate when the adapter hands bytes over in batches). "
         "--node keeps the lines of those nodes only. Ends after --duration or on Ctrl+C with the counts, per "
         "node too; exit 0, or 1 when the port failed while listening. A remote bus (tcp://HOST:PORT) is "
         "only read as well.",
         "zorvctl monitor --port /dev/ttyUSB0 --baud 115200 --pcap bus.pcap --duration 60",
         {"pcap", "csv", "duration", "echo-window", "latency"}, false, {}},
        {"find", "Finds a controller whose line speed or id is not known.",
         "[--bauds LIST] [--parities NEO] [--from N --to M] [--turnaround MS] [--all]",
         "Sweeps the line settings and ids for a controller that answers: the port is set to each speed (and "
         "parity) in turn and each id is probed once. The likeliest come first: id 1 and the ids of --node at "
         "every setting, then the other ids setting by setting, the speeds in the order of --bauds (by default "
         "the 14 selectable ones, likeliest first, the slowest last). Each probe waits as long as its speed "
         "needs: the request's and the reply's bytes on the line plus --turnaround (default 20 ms); a silent id "
         "is given up after that one wait (at 9600 bit/s about 36 ms, a whole sweep of 14 speeds and 247 ids "
         "some 11 minutes). Stops at the first controller found and prints the id, speed and name; with --all "
         "it goes on and lists every one. A setting the port refuses (a pseudo-terminal keeps no parity) is "
         "listed and passed over. Exit status 1 when none answered. Not over tcp://: the device server owns the "
         "line settings.",
         "zorvctl find --port /dev/ttyUSB0 --bauds 9600,19200,115200 --parities NE",
         {"bauds", "parities", "from", "to", "turnaround", "all"}, false, {}},
        {"address", "Gives new controllers their ids one after the other.",
         "--factory-id N [--factory-baud R] --from A --to B [--baud R] --record FILE [--once]",
         "Addresses new units that all answer at the same factory id and speed, connected to the bus one at a "
         "time (units already addressed may stay connected). For each: finds it at --factory-id, takes the next "
         "id from A to B at which no station answers (probed), changes the id (and with --baud the speed) and "
         "saves it, confirms the unit at its new id by reading its identity, and adds a record (time, id, speed, "
         "name, versions, outcome) to --record (CSV, or JSON lines for a .jsonl name; with --json each record "
         "is printed as a line as well); then waits for the next unit, polling the factory id every 0.5 s, "
         "until Ctrl+C (exit status 0) or, with --once, after one unit. Two units answering at the factory id "
         "at once (garbled replies) stop it with nothing written: connect one at a time. A unit whose change "
         "or save was not acknowledged is recorded as failed and ends the run with exit status 1, as does a "
         "range with no free id left.",
         "zorvctl address --port /dev/ttyUSB0 --factory-id 1 --from 2 --to 20 --record rack7.csv",
         {"factory-id", "factory-baud", "baud", "from", "to", "record", "once"}, false, {}},
    };
    return list;
}

// Codes 0 to 3 are the values of ExitCode and must change together with it. 130 and 143 follow the
// shell's convention of 128 plus the signal number: SIGINT is 2, SIGTERM is 15.
QString CommandLine::exit_status_text()
{
    return QStringLiteral(
        "  0 done; 1 a controller refused or did not answer (each node's result names how far it got and\n"
        "  the register), its state refused the command after it was read (a moving, stalled or externally\n"
        "  stopped motor, a port that is not an output, a new id another station answers at: error kind\n"
        "  refused, the reads named), or an output file could not be saved (error kind not_saved, the old\n"
        "  file kept); 2 bad usage or bad input, refused before the port is opened (nothing was sent);\n"
        "  3 the port could not be opened or failed (every node asked has a result with the port's error);\n"
        "  130 and 143 stopped by SIGINT (Ctrl+C) or SIGTERM between two steps, or while a file was checked,\n"
        "  with the outcome so far.\n"
        "  With --json, every command prints {\"command\": NAME, \"results\": [...]} with one result per node:\n"
        "  node, ok and, when it failed, error (kind, step, register, exception, message); commands that write\n"
        "  add written (writes the node confirmed) and of (writes planned). status --watch prints one such\n"
        "  object per line. The schema is zorvctl-results.schema.json in /usr/share/zorvmodbus.\n");
}

// Puts the page together from the tables, so a new command or common option appears without a
// change here. Only the head, the help and version lines and the examples are written out by hand.
QString CommandLine::program_help()
{
    QString text = QStringLiteral(
        "Usage: zorvctl COMMAND [ARGUMENTS] --port PATH [--node ID] [OPTIONS]\n"
        "Drives XQT518NW stepper controllers on a Modbus RTU line from the command line: one command per run, "
        "the same driver and request sequence as the ZORVmodbus window. Messages are in English.\n"
        "\nCommands:\n");
    // The width of -20 pads the name on the right to 20 characters, so the summaries line up:
    // "scan" gets 16 spaces. A longer text is not cut, it only pushes its description to the
    // right.
    for (const CommandDef &c : commands())
        text += QStringLiteral("  %1 %2\n").arg(c.name, -20).arg(c.summary);
    text += QStringLiteral("\nCommon options:\n");
    // Walks the option table and filters by the common names, because the value names and
    // descriptions are found only there.
    for (const OptionDef &o : options())
        if (common_options().contains(QLatin1String(o.name)))
            text += QStringLiteral("  %1 %2\n").arg(option_synopsis(o), -20).arg(QLatin1String(o.description));
    // Help and version are not in the option table, since add_options() registers them separately,
    // so their lines are written here with the same column width.
    text += QStringLiteral(
        "  -h, --help           This help; COMMAND --help for a command's options and an example.\n"
        "  -v, --version        The program's version.\n"
        "\nExit status:\n");
    text += exit_status_text();
    text += QStringLiteral(
        "\nExamples:\n"
        "  zorvctl scan --port /dev/ttyUSB0\n"
        "  zorvctl params get axis.xqtparams --port /dev/ttyUSB0 --node 1\n"
        "  zorvctl params set axis.xqtparams --port /dev/ttyUSB0 --node 2,3,4 --verify\n"
        "  zorvctl params check axis.xqtparams --port /dev/ttyUSB0 --node 2,3,4\n"
        "  zorvctl find --port /dev/ttyUSB0\n"
        "  zorvctl address --port /dev/ttyUSB0 --factory-id 1 --from 2 --to 20 --record rack7.csv\n");
    return text;
}

// The page of one command: usage, description, its own options and an example. The common options
// are left to the program's page unless the command lists them itself.
QString CommandLine::command_help(const CommandDef &def)
{
    // All four texts go into one call of arg(), which replaces the placeholders in a single pass.
    // With chained calls, a percent sign followed by a digit in a synopsis or description could be
    // taken for a placeholder.
    QString text = QStringLiteral("Usage: zorvctl %1 %2 --port PATH%3 [OPTIONS]\n%4\n")
                       .arg(def.name, def.synopsis, def.needs_node ? QStringLiteral(" --node ID") : QString(),
                            def.description);
    // A command without options of its own, such as info or stop, gets no empty heading.
    if (!def.options.isEmpty()) {
        text += QStringLiteral("\nOptions:\n");
        for (const OptionDef &o : options())
            if (def.options.contains(QLatin1String(o.name)))
                text += QStringLiteral("  %1 %2\n").arg(option_synopsis(o), -20).arg(QLatin1String(o.description));
    }
    text += QStringLiteral("\nExample:\n  %1\n").arg(def.example);
    return text;
}

// Reads a decimal number, or a hexadecimal one after 0x, and returns it only when it lies from min
// to max; otherwise it throws a usage error. "0x6003" loses its prefix and is read in base 16 as
// 24579. Empty text, a fraction such as "1.5" and a value too large for 64 bits fail the
// conversion and are refused the same way. Callers narrow the result to int, which loses nothing
// as long as max fits an int.
std::int64_t CommandLine::number(const QString &text, const QString &what, std::int64_t min, std::int64_t max)
{
    bool ok = false;
    const QString t = text.trimmed();
    std::int64_t v = t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? t.mid(2).toLongLong(&ok, 16)
                                                                             : t.toLongLong(&ok, 10);
    // ok has to be tested as well as the range, because a failed conversion gives 0, which can lie
    // within the limits. The user's text is filled in last, so that a "%2" typed in it is not
    // replaced by a limit.
    if (!ok || v < min || v > max)
        usage_error(QStringLiteral("%1 must be a whole number from %2 to %3, not \"%4\"").arg(what).arg(min).arg(max).arg(text));
    return v;
}

// Registers the table with Qt's parser. Only an option given a value name takes a value; without
// one Qt treats it as a flag and leaves the next word alone.
void CommandLine::add_options()
{
    for (const OptionDef &o : options()) {
        QCommandLineOption option(QLatin1String(o.name), QLatin1String(o.description));
        if (o.value_name)
            option.setValueName(QLatin1String(o.value_name));
        parser_.addOption(option);
    }
    // Registered as ordinary options and not through Qt's own help and version options, so that
    // the constructor decides what they print and which of them goes first.
    parser_.addOption(QCommandLineOption({"h", "help"}, "help"));
    parser_.addOption(QCommandLineOption({"v", "version"}, "version"));
    // The generators of the man page and the bash completion, run at build time.
    parser_.addOption(QCommandLineOption(QStringLiteral("help-man"), QStringLiteral("man page")));
    parser_.addOption(QCommandLineOption(QStringLiteral("completion"), QStringLiteral("bash completion")));
}

// Qt's parser would read a word such as -5 as short options and refuse it. Each negative number
// outside an option's value is therefore swapped for a marker, the control character 0x1f followed
// by its index in negatives_, and the constructor swaps it back after parsing. "write MAX_SPEED
// -5" reaches the parser with the marker for index 0 in place of -5, while negatives_[0] holds
// "-5".
QStringList CommandLine::hide_negative_numbers(const QStringList &arguments)
{
    // A minus sign, digits and an optional fraction, over the whole word. Options such as -h and
    // -v do not match and reach the parser unchanged.
    static const QRegularExpression negative(QStringLiteral("^-\\d+(\\.\\d+)?$"));
    QStringList out;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        // In "--target -3200" the parser takes the next word as the value by itself, minus sign
        // included, so it must stay as it is: markers are turned back only in positional words,
        // and one left in an option's value would be read as bad input. After "--target=5" the
        // value is already complete, so a negative number that follows is positional. A flag such
        // as --raw takes no value either.
        bool takes_value = false;
        if (i > 0 && arguments[i - 1].startsWith(QLatin1String("--")) && !arguments[i - 1].contains(u'='))
            for (const OptionDef &o : options())
                takes_value = takes_value || (o.value_name && arguments[i - 1].mid(2) == QLatin1String(o.name));
        // The first argument is the program's name, which Qt's parser skips, so it is passed on
        // unchanged.
        if (i > 0 && !takes_value && negative.match(a).hasMatch()) {
            // The size before the append is the index the number is about to get, so these two
            // lines must keep their order.
            out << QStringLiteral("\x1f%1").arg(negatives_.size());
            negatives_ << a;
        } else {
            out << a;
        }
    }
    return out;
}

// The order of the steps decides what wins: the two generators, the word help, --version, --help,
// and only then the checks of a real command. Each of the early returns leaves help_ filled and
// command_ unset, and none of them asks for a port or a node.
CommandLine::CommandLine(const QStringList &arguments)
{
    add_options();
    // Lets options stand after the command, as in "scan --port /dev/ttyUSB0". In Qt's other mode
    // the first positional word would turn everything behind it into positional words.
    parser_.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    // parse() reports an error and returns, where Qt's process() would print it and end the
    // program. That way a wrong option becomes a CliError with the exit status of bad usage like
    // the other mistakes.
    if (!parser_.parse(hide_negative_numbers(arguments)))
        usage_error(parser_.errorText());
    QStringList positional = parser_.positionalArguments();
    // Undoes hide_negative_numbers(): the digits after the marker character are the index into
    // negatives_. This must come before any positional word is used, or a command would see the
    // marker in place of its number.
    for (QString &word : positional)
        if (word.startsWith(u'\x1f'))
            word = negatives_.value(word.mid(1).toInt());
    // The generators run without a command, so they are served before one is looked for.
    if (parser_.isSet("help-man")) {
        help_ = HelpPages::man_page();
        return;
    }
    if (parser_.isSet("completion")) {
        help_ = HelpPages::bash_completion();
        return;
    }
    // value(0) gives an empty string when there is no positional word, so this also holds for a
    // bare call; the missing command is reported further down.
    QString name = positional.value(0);
    // help is a word of its own and not an entry of commands(). "help scan" gives the page of
    // scan, "help" alone the program's page, and a name not in the table ends in the usage error
    // below.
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
    // Comes before the command is looked up, so "scan --version" prints the version, and so does
    // --version together with --help.
    if (parser_.isSet("version")) {
        help_ = QStringLiteral("zorvctl %1\n").arg(QLatin1String(Version::number));
        return;
    }
    // Stays null for an unknown name. That is not yet an error, because --help is answered first.
    const CommandDef *def = nullptr;
    for (const CommandDef &s : commands())
        if (s.name == name)
            def = &s;
    // Answered before the checks, so help can be had without a port, a node or the command's
    // arguments. With no command, or an unknown one, it is the program's page.
    if (parser_.isSet("help")) {
        help_ = def ? command_help(*def) : program_help();
        return;
    }
    // Told apart from an unknown command, which would otherwise be reported with an empty name.
    if (name.isEmpty())
        usage_error(QStringLiteral("no command given"));
    if (!def)
        usage_error(QStringLiteral("unknown command \"%1\"").arg(name));
    // command_ and arguments_ must be set before needs_bus() is called, since it decides from
    // these two.
    command_ = name;
    arguments_ = positional.mid(1);
    const bool bus = needs_bus();

    // Options of another command are refused rather than ignored.
    for (const QString &option : parser_.optionNames()) {
        // For "scan --yes" the name is in neither list, and the run ends with "scan does not take
        // --yes". An option the parser does not know at all has already failed in parse().
        const QString long_name = option.size() == 1 ? QString() : option;
        if (!common_options().contains(long_name) && !def->options.contains(long_name))
            usage_error(QStringLiteral("%1 does not take --%2").arg(name, option));
    }
    // Has to run before the test for --node, because it is what fills nodes.
    check_common(bus);
    // A dry run needs a node too, though no port. A --node value made only of commas yields no id
    // and is refused here as if the option were absent.
    if (def->needs_node && nodes.isEmpty() && bus)
        usage_error(QStringLiteral("%1 needs --node").arg(name));
}

// False only for "program show", which works on a file alone. A dry run still counts as true, and
// its exemption from the port is handled in check_common(). "program" without an argument also
// gives true, as value(0) is then empty.
bool CommandLine::needs_bus() const
{
    return !(command_ == QLatin1String("program") && arguments_.value(0) == QLatin1String("show"));
}

// Converts the options shared by the commands into the public fields. A field whose option is
// absent keeps the value it had, which is how the defaults survive. The first mistake throws, so
// the fields after it are not reached.
void CommandLine::check_common(bool bus)
{
    // --port wins over ZORV_PORT even when its value is empty: "--port ''" is then reported as no
    // port and does not fall back to the variable.
    port = parser_.isSet("port") ? parser_.value("port")
                                 : QProcessEnvironment::systemEnvironment().value(QStringLiteral("ZORV_PORT"));
    // A dry run opens no port and needs none.
    if (port.isEmpty() && !parser_.isSet("dry-run") && bus)
        usage_error(QStringLiteral("no port: give --port PATH or set ZORV_PORT"));
    if (parser_.isSet("baud"))
        baud = static_cast<int>(number(parser_.value("baud"), "--baud", 50, 4000000));
    if (parser_.isSet("parity")) {
        // Lower case is accepted by raising it here; the rest of the program sees one of the five
        // capital letters.
        parity = parser_.value("parity").toUpper();
        if (!QStringList{"N", "E", "O", "M", "S"}.contains(parity))
            usage_error(QStringLiteral("--parity must be one of N, E, O, M, S"));
    }
    if (parser_.isSet("data-bits"))
        data_bits = static_cast<int>(number(parser_.value("data-bits"), "--data-bits", 5, 8));
    if (parser_.isSet("stop-bits")) {
        // Compared as text, so "1.0" or "2.0" is refused. After this test the conversion to a
        // number below cannot fail.
        const QString s = parser_.value("stop-bits");
        if (s != QLatin1String("1") && s != QLatin1String("1.5") && s != QLatin1String("2"))
            usage_error(QStringLiteral("--stop-bits must be 1, 1.5 or 2"));
        stop_bits = s.toDouble();
    }
    // Matches a range such as 3-6. An item that does not match is handed whole to number(), so "3
    // - 6" with blanks inside is refused there as not a number.
    static const QRegularExpression range(QStringLiteral("^(\\d+)-(\\d+)$"));
    // --node may be repeated, and each value may be a list of ids and ranges; all of them are
    // gathered into one list.
    for (const QString &value : parser_.values("node")) {
        // Empty items are skipped, so "1,,2" and a trailing comma do no harm.
        for (const QString &item : value.split(u',', Qt::SkipEmptyParts)) {
            const auto m = range.match(item.trimmed());
            // The lower limit of 1 keeps out 0, the broadcast address of Modbus, to which no
            // station replies.
            const int first = static_cast<int>(number(m.hasMatch() ? m.captured(1) : item, "--node", 1, modbus_rtu::max_unicast_node));
            // The first id is the lower limit for the second, so a range written backwards such as
            // 6-3 is refused. A single id becomes a range of one.
            const int last = m.hasMatch() ? static_cast<int>(number(m.captured(2), "--node", first, modbus_rtu::max_unicast_node)) : first;
            // Keeps the order in which ids were first given and drops repeats: "5,3-6" gives 5, 3,
            // 4, 6. A node named twice is therefore not in the list twice.
            for (int id = first; id <= last; ++id)
                if (!nodes.contains(id))
                    nodes << id;
        }
    }
    json = parser_.isSet("json");
    trace = parser_.isSet("trace");
    quiet = parser_.isSet("quiet");
    // Set only now, which is why the test for a missing port above asks the parser and not this
    // field.
    dry_run = parser_.isSet("dry-run");
    // From 1 ms to one minute; zero is refused.
    if (parser_.isSet("timeout"))
        timeout_ms = static_cast<int>(number(parser_.value("timeout"), "--timeout", 1, 60000));
    if (parser_.isSet("attempts"))
        attempts = static_cast<int>(number(parser_.value("attempts"), "--attempts", 1, 100));
}
