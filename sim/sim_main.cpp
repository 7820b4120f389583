// xqt518nw-sim: serves simulated XQT518NW controllers on a pseudo-terminal.
// Prints the pseudo-terminal's path on the first line of standard output and
// runs until SIGINT or SIGTERM.
#include "sim_bus.h"

#include "core/startup.h"
#include "core/version.h"

#include <QString>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <exception>
#include <pthread.h>

namespace {

// Printed as it stands by --help. The limits and defaults quoted here are coded separately in
// parse() and SimIdentity, so a change there needs one here too. The fault kinds are read by the
// bus's apply_fault(). The raw string ends at the first closing parenthesis followed by a double
// quote, so the text must not contain that pair.
const char *USAGE = R"(usage: xqt518nw-sim [options]

Serves simulated XQT518NW controllers (Modbus RTU slaves) on a pseudo-terminal.
The first line of output is the pseudo-terminal's path; open it as the serial port.

  --nodes LIST       node ids served, e.g. 1,5,7, or with a device type per node
                     as id:type, e.g. 1:1,5:0,7:3 (default 1), and a line speed
                     as id:type:baud, e.g. 45:1:19200: such a node answers only a
                     master at that speed (the speed the port is set to); a
                     node without one answers at any speed. A node whose speed
                     is written and saved (set-baud) listens at the new one
  --type N           device type 0..15 of the nodes without one (default 1)
  --name TEXT        device name, at most 16 bytes (default XQT518NW-<id>)
  --hw TEXT          hardware version, at most 4 bytes (default V1.2)
  --sw TEXT          software version, at most 4 bytes (default V2.0)
  --link PATH        make a symbolic link PATH to the pseudo-terminal (removed on exit)
  --tap PATH         make a second pseudo-terminal on which every byte on the
                     bus appears (requests and replies, in order, as they cross
                     the line), with a symbolic link PATH to it; for a listener
                     such as the bus monitor (removed on exit)
  --tap-baud BAUD    make the bus a real half-duplex line at BAUD for the tap:
                     each frame crosses at that speed, a node answers 3.5
                     characters after the request, and the master gets each
                     reply when its last byte is in (default 115200 when
                     --tap-deliver or --tap-noise is given)
  --tap-deliver HOW  how the tap hands the bytes over: frame (each frame when
                     its last byte is in; the default), byte (each byte as it
                     is in), or MS (in batches every MS milliseconds, as a USB
                     adapter's latency timer does; 16 for most adapters)
  --tap-noise N      N random bytes of noise after every frame, heard on the
                     tap only (1 to 16)
  --state FILE       keep what a power-down save stores (parameters, offline
                     program) in FILE across runs
  --fault KIND=VALUE inject a fault; repeatable:
                       silent=ID    node ID never answers
                       silentfrom=ID:K
                                    node ID answers its first K-1 requests,
                                    then never again (K = 1: at once)
                       noreply=ADDR reads of register ADDR are never answered
                       exception=ADDR[:CODE]
                                    reads and writes of register ADDR get
                                    exception CODE (default 4), writes not done
                       drop=P       a reply is dropped with probability P (0..1)
                       crc=P        a reply's CRC is corrupted with probability P
                       split=MS     each reply is sent in two pieces MS ms apart
                       delay=MS     each reply is sent MS ms late
                       dropevery=N  every Nth reply is dropped
                       crcevery=N   every Nth reply's CRC is corrupted
                       seed=N       seeds the chance of drop=P and crc=P
                       wrongrate=garbage|silent
                                    a node reached at another line speed
                                    answers with what the master's receiver
                                    makes of its reply (garbage), or not at
                                    all (silent, the default)
  --verbose          print each frame received and sent
  --help             print this text
  --version          print the version
)";

// What parse() hands to main(). The node list is already checked and expanded; the faults are
// still raw text, which main() passes to the bus one by one.
struct Options {
    QList<SimIdentity> nodes;
    QString link;
    QString tap;
    TapLine tap_line;
    // Set by each of the --tap-... options, even when the value given equals the default, so that
    // their use can be told from a plain --tap.
    bool tap_line_set = false;
    QString state;
    QStringList faults;
    bool verbose = false;
};

// Ends the program with status 2, which stands for a wrong command line; main() returns 1 when
// setting up the bus throws.
[[noreturn]] void fail(const QString &message)
{
    std::fprintf(stderr, "xqt518nw-sim: %s\n(see xqt518nw-sim --help)\n", message.toLocal8Bit().constData());
    std::exit(2);
}

// Reads a decimal number with both bounds included; spaces around it are ignored. Empty text,
// trailing letters and numbers too big for an int clear ok and end in fail(), so a caller only
// ever gets a value in range.
int parse_int(const QString &text, const char *what, int low, int high)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    // The user's text is filled in last, so a percent sign and digit within it are not taken for
    // another placeholder.
    if (!ok || v < low || v > high)
        fail(QStringLiteral("%1 must be %2..%3, not \"%4\"").arg(QLatin1StringView(what)).arg(low).arg(high).arg(text));
    return v;
}

// Works in two passes: the loop collects the options, then the node list is expanded. That way
// --type, --name, --hw and --sw apply to the nodes wherever they stand on the command line. A
// wrong option ends the program in fail(), so what returns has passed the checks here.
Options parse(int argc, char **argv)
{
    Options o;
    QString nodes = QStringLiteral("1");
    int type = 1;
    QByteArray name, hw = "V1.2", sw = "V2.0";
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    for (int i = 0; i < args.size(); ++i) {
        QString arg = args[i];
        QString val;
        bool has_val = false;
        // Splits at the first equals sign only, and only in an argument that starts with two
        // dashes: --fault=crc=0.1 becomes the option --fault with the value crc=0.1.
        if (const int eq = arg.indexOf(u'='); arg.startsWith(u"--") && eq > 0) {
            val = arg.mid(eq + 1);
            arg = arg.left(eq);
            has_val = true;
        }
        // Gives the option's value, either the part after the equals sign or the next argument. In
        // the second case it moves i on, so an option must call it only once or it would swallow
        // the argument after its value.
        auto take = [&]() -> QString {
            if (has_val)
                return val;
            if (i + 1 >= args.size())
                fail(QStringLiteral("%1 needs a value").arg(arg));
            return args[++i];
        };
        // Acts as soon as it is met: options before it have been checked, those after it are not
        // looked at.
        if (arg == u"--help" || arg == u"-h") {
            std::fputs(USAGE, stdout);
            std::exit(0);
        } else if (arg == u"--version") {
            std::printf("xqt518nw-sim %s\n", Version::number);
            std::exit(0);
        } else if (arg == u"--verbose" || arg == u"-v") {
            o.verbose = true;
        } else if (arg == u"--nodes") {
            nodes = take();
        } else if (arg == u"--type") {
            type = parse_int(take(), "--type", 0, 15);
        } else if (arg == u"--name") {
            // The limit is in UTF-8 bytes, not characters: a name of eight two-byte letters is
            // already full.
            name = take().toUtf8();
            if (name.size() > 16)
                fail(QStringLiteral("--name must be at most 16 bytes"));
        } else if (arg == u"--hw" || arg == u"--sw") {
            const QByteArray v = take().toUtf8();
            if (v.size() > 4)
                fail(QStringLiteral("%1 must be at most 4 bytes").arg(arg));
            (arg == u"--hw" ? hw : sw) = v;
        } else if (arg == u"--link") {
            o.link = take();
        } else if (arg == u"--tap") {
            o.tap = take();
        } else if (arg == u"--tap-baud") {
            // The lower bound keeps 0 out, which leaves 0 free to mean that no speed was given
            // when the default is chosen below.
            o.tap_line.baudrate = parse_int(take(), "--tap-baud", 300, 4000000);
            o.tap_line_set = true;
        } else if (arg == u"--tap-deliver") {
            const QString how = take().trimmed().toLower();
            if (how == u"frame") {
                o.tap_line.delivery = TapLine::Delivery::Frame;
            } else if (how == u"byte") {
                o.tap_line.delivery = TapLine::Delivery::Byte;
            } else {
                // Anything but the two words is read as milliseconds: 16 gives batches every 16
                // ms, while a misspelled word fails in parse_int() with a message that names all
                // three forms.
                o.tap_line.delivery = TapLine::Delivery::Batch;
                o.tap_line.batch_ms = parse_int(how, "--tap-deliver (frame, byte or milliseconds)", 1, 1000);
            }
            o.tap_line_set = true;
        } else if (arg == u"--tap-noise") {
            // A value of 0 adds no noise but still counts as a tap setting, so the line is paced.
            o.tap_line.noise = parse_int(take(), "--tap-noise", 0, 16);
            o.tap_line_set = true;
        } else if (arg == u"--state") {
            o.state = take();
        } else if (arg == u"--fault") {
            o.faults << take();
        } else {
            // Shows the argument as typed, since arg has lost any part after an equals sign.
            fail(QStringLiteral("unknown option \"%1\"").arg(args[i]));
        }
    }
    QList<int> seen;
    // Empty entries are skipped, so a trailing comma does no harm. With --type 3, the list
    // 1,5:0,45:1:19200 gives node 1 type 3, node 5 type 0 and node 45 type 1 at 19200 baud.
    for (const QString &item : nodes.split(u',', Qt::SkipEmptyParts)) {
        // Empty parts are kept here, unlike above: 5: or 5::19200 has an empty type, which
        // parse_int() refuses instead of falling back on --type.
        const QStringList parts = item.split(u':');
        if (parts.size() > 3)
            fail(QStringLiteral("--nodes entry \"%1\" is not ID, ID:TYPE or ID:TYPE:BAUD").arg(item));
        SimIdentity node;
        node.id = parse_int(parts[0], "a node id", 1, 255);
        node.type = parts.size() >= 2 ? parse_int(parts[1], "a device type", 0, 15) : type;
        // Without a third part baud stays 0, and the node answers at any speed.
        if (parts.size() == 3)
            node.baud = parse_int(parts[2], "a line speed", 50, 4000000);
        // All nodes get the same name; if it is empty, each is named after its own id.
        node.name = name;
        node.hardware_version = hw;
        node.software_version = sw;
        // Nodes made here leave SimIdentity::unit false, and only units may share an id.
        if (seen.contains(node.id))
            fail(QStringLiteral("node id %1 is given twice").arg(node.id));
        seen << node.id;
        o.nodes << node;
    }
    // Reached with an empty list or one made of commas alone.
    if (o.nodes.isEmpty())
        fail(QStringLiteral("--nodes lists no node"));
    if (o.tap_line_set && o.tap.isEmpty())
        fail(QStringLiteral("--tap-baud, --tap-deliver and --tap-noise need --tap"));
    // A speed of 0 here means that --tap-baud was not given. Delivery by frame or batch and noise
    // are timed by the line, so they need a speed. With --tap alone this is passed over and the
    // line stays unpaced.
    if (o.tap_line_set && o.tap_line.baudrate == 0)
        o.tap_line.baudrate = 115200;
    return o;
}

} // namespace

// Sets up the bus, prints where to reach it and sleeps until a signal ends the run. The exit
// status is 0 after a signal, 1 if the set-up throws and 2 for a wrong option or fault.
int main(int argc, char **argv)
{
    const Options options = parse(argc, argv);

    // Block the ending signals in every thread; the main thread waits for them.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    // A closed terminal ends the run in the same orderly way as the other two signals.
    sigaddset(&ending, SIGHUP);
    // A new thread inherits the signal mask of the one that creates it, so this must come before
    // the bus can start threads. A thread with a signal left unblocked could receive it, and the
    // default action would end the process without bus.stop().
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    // A write to a pipe whose reader has gone then fails with an error instead of killing the
    // process, for example when a script reads the path and closes its end.
    std::signal(SIGPIPE, SIG_IGN);
    // The state file is written whole or not at all, a file size limit included.
    ignore_file_size_signal();

    // Declared outside the try block because the messages and the stop below still need it.
    SimBus bus;
    try {
        // apply_fault() returns an error text, empty when the fault was accepted. Faults go in
        // before start(), so they are in force from the first request.
        for (const QString &fault : options.faults)
            if (const QString error = bus.apply_fault(fault); !error.isEmpty())
                fail(error);
        if (!options.state.isEmpty())
            bus.set_state_file(options.state);
        for (const SimIdentity &node : options.nodes)
            bus.add_node(node);
        if (options.verbose)
            bus.set_trace([](const QString &line) {
                std::printf("%s\n", line.toLocal8Bit().constData());
                // Without the flush, output to a file or pipe would sit in the buffer and frames
                // would show up late.
                std::fflush(stdout);
            });
        if (!options.tap.isEmpty()) {
            bus.open_tap();
            // Passed on with --tap alone too; the speed is then 0 and bytes appear as they come.
            bus.set_tap_line(options.tap_line);
        }
        bus.start();
        if (!options.link.isEmpty())
            bus.make_link(options.link);
        if (!options.tap.isEmpty())
            bus.make_tap_link(options.tap);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "xqt518nw-sim: %s\n", e.what());
        return 1;
    }

    std::printf("%s\n", bus.port_name().toLocal8Bit().constData());
    // Standard output is buffered in full when it is a pipe. Since the main thread soon blocks in
    // sigwait(), a program waiting for the path would get nothing without this flush.
    std::fflush(stdout);
    // Messages for people go to standard error, which keeps them apart from the path on standard
    // output. The list reads like 1 (type 1), 45 (type 1, 19200 bit/s).
    QStringList served;
    for (const SimIdentity &node : options.nodes)
        served << (node.baud > 0 ? QStringLiteral("%1 (type %2, %3 bit/s)").arg(node.id).arg(node.type).arg(node.baud)
                                 : QStringLiteral("%1 (type %2)").arg(node.id).arg(node.type));
    // The constData() pointers belong to temporaries that live until the end of this statement;
    // kept in a variable, they would dangle.
    std::fprintf(stderr, "xqt518nw-sim: serving node %s on %s%s\n", served.join(QStringLiteral(", ")).toLocal8Bit().constData(),
                 bus.port_name().toLocal8Bit().constData(),
                 options.link.isEmpty() ? "" : (" (link " + options.link.toLocal8Bit() + ")").constData());
    if (!options.tap.isEmpty())
        std::fprintf(stderr, "xqt518nw-sim: every byte on the bus appears on the tap %s (link %s)%s\n",
                     bus.tap_name().toLocal8Bit().constData(), options.tap.toLocal8Bit().constData(),
                     options.tap_line.paced() ? QStringLiteral(", paced at %1 baud").arg(options.tap_line.baudrate).toLocal8Bit().constData() : "");

    int signal = 0;
    // A signal that came in during set-up has stayed pending because it is blocked, so the wait
    // then returns at once.
    sigwait(&ending, &signal);
    // Runs as ordinary code on the main thread, not in a signal handler, so it is free to take
    // locks, join threads and do file work.
    bus.stop();
    std::fprintf(stderr, "xqt518nw-sim: stopped (signal %d)\n", signal);
    return 0;
}
