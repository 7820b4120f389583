// ports get / set / config: the port test view's operations.
#include "commands.h"

#include "core/errors.h"
#include "device/gpio_layout.h"
#include "services/operations/operation_run.h"
#include "services/operations/port_operations.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace {

// The lines of the level word; P1..P8 also have a direction bit (the same
// bit in GPIO_DIRECTION) and two function bits in GPIO_CONFIGURATION.
using Line = gpio::Line;
const auto &lines = gpio::lines;
const QStringList input_functions{"floating", "pull-up", "pull-down", "analog"};
const QStringList output_functions{"open-drain", "push-pull"};

const Line *port_named(const QString &name)
{
    for (const Line &l : lines)
        if (l.port > 0 && name.compare(QLatin1String(l.name), Qt::CaseInsensitive) == 0)
            return &l;
    return nullptr;
}

// "P3=1" style assignments.
QList<std::pair<const Line *, QString>> assignments(const QStringList &args)
{
    QList<std::pair<const Line *, QString>> out;
    for (const QString &a : args) {
        const int eq = a.indexOf(u'=');
        const Line *l = eq > 0 ? port_named(a.left(eq)) : nullptr;
        if (!l)
            usage(QStringLiteral("\"%1\" is not PORT=VALUE with a port P1..P8").arg(a));
        out.append({l, a.mid(eq + 1).toLower()});
    }
    return out;
}

// Prints the lines' levels as a table; returns them as JSON.
QJsonObject print_levels(Session &s, int node, std::uint16_t levels, std::uint16_t direction)
{
    QJsonObject ports;
    QList<QStringList> rows{{"LINE", "DIRECTION", "LEVEL"}};
    for (const Line &l : lines) {
        const int level = (levels >> l.bit) & 1;
        ports[QLatin1String(l.name)] = level;
        const QString dir = l.port == 0 ? QStringLiteral("input")
                                               : ((direction >> l.bit) & 1 ? QStringLiteral("output") : QStringLiteral("input"));
        rows << QStringList{QLatin1String(l.name), dir, QString::number(level)};
    }
    s.out.table(rows);
    return QJsonObject{{"node", node}, {"ok", true}, {"levels", levels}, {"direction", direction}, {"ports", ports}};
}

// Reads and prints the ports' configuration; returns it as JSON.
QJsonObject config_get(Session &s, int node)
{
    const auto [direction, config] = PortOperations(s.service).config(node);
    QJsonObject ports;
    QList<QStringList> rows{{"PORT", "DIRECTION", "FUNCTION"}};
    for (const Line &l : lines) {
        if (l.port == 0)
            continue;
        const bool output = (direction >> l.bit) & 1;
        const int function = (config >> gpio::function_shift(l.port)) & 3;
        const QString name = output ? output_functions.value(function, QString::number(function)) : input_functions.value(function);
        ports[QLatin1String(l.name)] = QJsonObject{{"direction", output ? "output" : "input"}, {"function", name}};
        rows << QStringList{QLatin1String(l.name), output ? "output" : "input", name};
    }
    s.out.table(rows);
    return QJsonObject{{"node", node}, {"ok", true}, {"direction", direction}, {"config", static_cast<double>(config)}, {"ports", ports}};
}

// What a read after a confirmed write shows; a failed read is told and the
// write's result stands.
QJsonObject read_back(Session &s, int node, const std::function<QJsonObject()> &read)
{
    try {
        return read();
    } catch (const std::exception &e) {
        s.fail(exit_controller, QStringLiteral("node %1: the read-back failed: %2").arg(node).arg(QString::fromStdString(e.what())));
        return {};
    }
}

void config_set(Session &s, int node, const QStringList &args)
{
    // Everything is checked before the configuration is read.
    const auto changes = assignments(args);
    for (const auto &[line, value] : changes) {
        const QStringList parts = value.split(u':');
        const QStringList &functions = parts[0] == QLatin1String("output") ? output_functions : input_functions;
        if (parts.size() != 2 || (parts[0] != QLatin1String("input") && parts[0] != QLatin1String("output"))
            || !functions.contains(parts[1]))
            usage(QStringLiteral("%1=%2: give input:floating|pull-up|pull-down|analog or output:open-drain|push-pull")
                      .arg(QLatin1String(line->name), value));
    }
    // The port operation reads the node's words and merges the change in,
    // as the window's save does: the function switch keeps its choice and is
    // written as the window writes it.
    PortConfigChange change;
    for (const auto &[line, value] : changes) {
        const QStringList parts = value.split(u':');
        const bool output = parts[0] == QLatin1String("output");
        const int function = static_cast<int>((output ? output_functions : input_functions).indexOf(parts[1]));
        change.ports[line->port - 1] = PortConfigChange::Port{output ? 1 : 0, function};
    }
    s.open();
    const NodeOutcome outcome = PortOperations(s.service).configure(node, change);
    // Confirmed: the configuration is read back and shown as the controller holds it.
    QJsonObject fields;
    if (outcome.ok())
        fields = read_back(s, node, [&] { return config_get(s, node); });
    s.report(outcome, {}, fields);
}

void set_levels(Session &s, int node, const QStringList &args)
{
    const auto changes = assignments(args);
    for (const auto &[line, value] : changes)
        if (value != QLatin1String("0") && value != QLatin1String("1"))
            usage(QStringLiteral("%1=%2: a level is 0 or 1").arg(QLatin1String(line->name), value));
    // As the port test view does it: only outputs are driven, the other
    // lines' levels are written back as they were read.
    // A port that is not an output is found from the configuration read:
    // the controller's state refuses the change, after those reads.
    s.open();
    PortOperations ports(s.service);
    std::uint16_t direction = 0;
    bool refused = false;
    const NodeOutcome outcome = Session::outcome_of(Operation::DriveOutputs, node, [&] {
        direction = ports.config(node).first;
        QStringList inputs;
        for (const auto &[line, value] : changes)
            if (!((direction >> line->bit) & 1))
                inputs << QLatin1String(line->name);
        if (!inputs.isEmpty()) {
            refused = true;
            return OperationRun::failed(
                Operation::DriveOutputs, node,
                std::make_exception_ptr(InputError(QStringLiteral("%1 of node %2 %3 an input; set it as an output first (ports config "
                                                                  "set); read GPIO_DIRECTION and GPIO_CONFIGURATION, nothing written")
                                                       .arg(inputs.join(QStringLiteral(", ")))
                                                       .arg(node)
                                                       .arg(inputs.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"))
                                                       .toStdString())));
        }
        std::uint16_t levels = ports.levels(node);
        for (const auto &[line, value] : changes)
            levels = value == QLatin1String("1") ? levels | (1u << line->bit) : levels & ~(1u << line->bit);
        return ports.drive_outputs(node, levels);
    });
    // Confirmed: the levels are read back and shown as the lines now are.
    QJsonObject fields;
    if (outcome.ok())
        fields = read_back(s, node, [&] { return print_levels(s, node, ports.levels(node), direction); });
    if (refused)
        fields["read"] = QJsonArray{"GPIO_DIRECTION", "GPIO_CONFIGURATION"};
    s.report(outcome, {}, fields, refused ? exit_controller : exit_done);
}

} // namespace

QCoro::Task<> ports_command(Session &s)
{
    const int node = s.node();
    const QStringList args = s.cl.arguments();
    const QString what = args.value(0);
    if (what == QLatin1String("get") && args.size() == 1) {
        s.open();
        PortOperations ports(s.service);
        const std::uint16_t direction = ports.config(node).first;
        s.out.add_result(print_levels(s, node, ports.levels(node), direction));
    } else if (what == QLatin1String("set") && args.size() > 1) {
        set_levels(s, node, args.mid(1));
    } else if (what == QLatin1String("config") && args.value(1) == QLatin1String("get") && args.size() == 2) {
        s.open();
        s.out.add_result(config_get(s, node));
    } else if (what == QLatin1String("config") && args.value(1) == QLatin1String("set") && args.size() > 2) {
        config_set(s, node, args.mid(2));
    } else {
        usage(QStringLiteral("usage: zorvctl ports get | set PORT=0|1... | config get | config set PORT=DIR:FUNCTION..."));
    }
    co_return;
}
