// params get / set: the whole-parameter record as a parameter file.
#include "commands.h"

#include "core/errors.h"
#include "model/param_file.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

QString type_text(DeviceType type)
{
    return type ? QString::number(*type) : QStringLiteral("none");
}

// The node's whole parameter record with its identity, as the window reads it.
ParamFile read_node(Session &s, int node)
{
    ParamFile file;
    const QStringList info = s.service.read_device_info(node);
    file.source_node = node;
    file.name = info.value(0);
    file.hardware_version = info.value(1);
    file.software_version = info.value(2);
    file.device_type = s.service.read_device_type(node);
    std::tie(file.motor, file.normal, file.pp_pv) = s.service.read_all_param(node, file.device_type);
    return file;
}

void get(Session &s, const QStringList &args)
{
    const int node = s.node();
    const ParamFile file = read_node(s, node);
    if (args.size() == 2) {
        file.save(args[1]);
        s.out.set_document(QJsonObject{{"node", node}, {"file", args[1]}, {"device_type", file.device_type ? QJsonValue(*file.device_type) : QJsonValue()}});
        s.out.line(QStringLiteral("node %1: parameters written to %2").arg(node).arg(args[1]));
        return;
    }
    if (s.out.json()) {
        s.out.set_document(QJsonDocument::fromJson(file.to_json()).object());
        return;
    }
    QList<QStringList> rows{{"FIELD", "VALUE"}};
    rows << QStringList{"node", QString::number(node)} << QStringList{"name", file.name}
         << QStringList{"hardware_version", file.hardware_version} << QStringList{"software_version", file.software_version}
         << QStringList{"device_type", type_text(file.device_type)};
    for (const ParamField &f : ParamFile::fields()) {
        const auto v = file.value(QLatin1String(f.group), QLatin1String(f.name));
        if (v)
            rows << QStringList{QStringLiteral("%1.%2").arg(QLatin1String(f.group), QLatin1String(f.name)), QString::number(*v)};
    }
    s.out.table(rows);
}

void set(Session &s, const QStringList &args)
{
    const ParamFile file = [&] {
        try {
            return ParamFile::load(args[1]);
        } catch (const FileFormatError &) {
            throw;
        } catch (const std::exception &e) {
            throw CliError(exit_usage, e.what());
        }
    }();
    // The whole file is checked before anything is sent.
    if (const QStringList problems = file.range_problems(); !problems.isEmpty())
        usage(QStringLiteral("%1: values outside their registers: %2; nothing sent").arg(args[1], problems.join(QStringLiteral(", "))));
    const bool verify = s.cl.is_set("verify");

    // Each node's type is read first; a type that does not match the file
    // stops the run before the first write.
    QList<int> ready;
    QMap<int, DeviceType> types;
    s.for_each_node([&](int node) {
        const DeviceType type = s.service.read_device_type(node);
        const QStringList missing = file.fields_missing_on(type);
        if (file.device_type ? type != file.device_type : !missing.isEmpty())
            usage(QStringLiteral("node %1 is of device type %2, the file is for type %3%4; nothing sent")
                      .arg(node)
                      .arg(type_text(type), type_text(file.device_type),
                           missing.isEmpty() ? QString() : QStringLiteral(" (%1 not on this node)").arg(missing.join(u','))));
        types[node] = type;
        ready << node;
    });
    for (const int node : s.cl.nodes) {
        QJsonObject result{{"node", node}, {"written", false}};
        QString text;
        if (!ready.contains(node)) {
            result["error"] = QStringLiteral("did not answer");
            text = QStringLiteral("node %1: failed, did not answer").arg(node);
        } else {
            try {
                const DeviceType type = types[node];
                // A field the file does not hold keeps the node's own value.
                const auto [current, normal, pp_pv] = s.service.read_all_param(node, type);
                s.service.write_all_param(node, type, file.merged_over(current));
                const bool writes_taken = s.check_writes();
                result["written"] = writes_taken;
                text = QStringLiteral("node %1: %2").arg(node).arg(writes_taken ? "written" : "failed, a write was not taken");
                if (verify) {
                    const MotorParam back = std::get<0>(s.service.read_all_param(node, type));
                    QJsonArray differences;
                    QStringList difference_text;
                    for (const auto &d : file.motor_differences(back, type)) {
                        differences.append(QJsonObject{{"field", d.field},
                                                       {"file", static_cast<double>(d.expected)},
                                                       {"controller", d.actual ? QJsonValue(static_cast<double>(*d.actual)) : QJsonValue()}});
                        difference_text << QStringLiteral("%1 file %2 controller %3")
                                               .arg(d.field)
                                               .arg(d.expected)
                                               .arg(d.actual ? QString::number(*d.actual) : QStringLiteral("none"));
                    }
                    result["verified"] = differences.isEmpty();
                    result["differences"] = differences;
                    if (differences.isEmpty())
                        text += QStringLiteral(", verified");
                    else {
                        text += QStringLiteral(", differs: ") + difference_text.join(QStringLiteral("; "));
                        s.fail(exit_controller, {});
                    }
                }
            } catch (const RangeError &) {
                throw;
            } catch (const std::exception &e) {
                result["error"] = QString::fromStdString(e.what());
                text = QStringLiteral("node %1: failed, %2").arg(node).arg(QString::fromStdString(e.what()));
                s.fail(exit_code_of(std::current_exception()), {});
            }
        }
        s.out.add_result(result);
        s.out.line(text);
    }
}

} // namespace

QCoro::Task<> params_command(Session &s)
{
    const QStringList args = s.cl.arguments();
    if (args.value(0) == QLatin1String("get") && args.size() <= 2)
        get(s, args);
    else if (args.value(0) == QLatin1String("set") && args.size() == 2)
        set(s, args);
    else
        usage(QStringLiteral("usage: zorvctl params get [FILE] | set FILE [--verify]"));
    co_return;
}
