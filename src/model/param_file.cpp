/*
 * Turns a controller's parameter record into JSON text and back, and answers questions about the
 * values a file assigns. One table, entries(), ties each JSON key to a record member and its
 * register's limits; writing, reading, range checks, comparison and access by name all walk it, so
 * they agree on the fields. load() bounds the size and hands the bytes to from_json(), which
 * checks the keys before it fills a record and throws instead of returning part of one. save()
 * writes what to_json() builds. A field without a value gets no key and reads back without a
 * value.
 */
#include "model/param_file.h"

#include "core/errors.h"
#include "core/whole_file.h"
#include "device/register_table.h"
#include "model/json_keys.h"
#include "core/version.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace {

// These strings serve both as JSON group names and as lookup keys for the register table, and
// top_level_keys() spells them out again, so a renamed group must change in both places.
constexpr char motor_group[] = "motor";
constexpr char normal_group[] = "normal_mode";
constexpr char pp_pv_group[] = "pp_pv_mode";

// A field of the table and where it lives in the records.
struct Entry {
    ParamField field;
    // Exactly one of the three member pointers is set, by m(), n() or p(). slot() and the tests on
    // e.motor depend on that. A pointer to a record's first member still compares unequal to null,
    // so the tests work for it as well.
    ParamInt MotorParam::*motor = nullptr;
    ParamInt NormalModeParam::*normal = nullptr;
    ParamInt PP_PVModeParam::*pp_pv = nullptr;
};

// A field with the limits and the device types of the register it fills.
ParamField field_of(const char *group, const char *name)
{
    // The row is dereferenced without a test, so each group and name listed in entries() needs a
    // row in the register table.
    const RegisterRow &r = *register_table::by_field(QLatin1String(group), QLatin1String(name));
    // A register for position-keeping types sets both flags, since its presence also differs from
    // All. present_on() therefore has to look at position_keeping first.
    return {group, name, r.min, r.max, r.presence != RegisterPresence::All,
            r.presence == RegisterPresence::KeepsPosition};
}
Entry m(const char *name, ParamInt MotorParam::*member)
{
    return Entry{field_of(motor_group, name), member, nullptr, nullptr};
}
Entry n(const char *name, ParamInt NormalModeParam::*member)
{
    return Entry{field_of(normal_group, name), nullptr, member, nullptr};
}
Entry p(const char *name, ParamInt PP_PVModeParam::*member)
{
    return Entry{field_of(pp_pv_group, name), nullptr, nullptr, member};
}

// The fields of the whole-parameter read, in its order.
const std::vector<Entry> &entries()
{
    // Built on first use and constant afterwards. The language makes that first initialisation
    // thread-safe, which matters because files may be loaded away from the GUI thread. A field
    // added here is at once written, read, range-checked and accepted as a key.
    static const std::vector<Entry> table{
        m("group_id", &MotorParam::group_id),
        m("motor_enable", &MotorParam::motor_enable),
        m("motor_position", &MotorParam::motor_position),
        m("solenoid_valve", &MotorParam::solenoid_valve),
        m("subdivision", &MotorParam::subdivision),
        m("max_current", &MotorParam::max_current),
        m("start_speed", &MotorParam::start_speed),
        m("end_speed", &MotorParam::end_speed),
        m("current_decay", &MotorParam::current_decay),
        m("shake_delay", &MotorParam::shake_delay),
        m("ext_stop", &MotorParam::ext_stop),
        m("ext_mode", &MotorParam::ext_mode),
        m("blockage_threshold", &MotorParam::blockage_threshold),
        m("blockage_threshold_mode", &MotorParam::blockage_threshold_mode),
        m("blockage_len", &MotorParam::blockage_len),
        m("cpr", &MotorParam::cpr),
        m("power_save_pos", &MotorParam::power_save_pos),
        m("torque_loop", &MotorParam::torque_loop),
        m("pre_filter", &MotorParam::pre_filter),
        m("post_filter", &MotorParam::post_filter),
        m("kp", &MotorParam::kp),
        m("ki", &MotorParam::ki),
        m("kd", &MotorParam::kd),
        m("enable_open_loop", &MotorParam::enable_open_loop),
        n("accel_coef", &NormalModeParam::accel_coef),
        n("decel_coef", &NormalModeParam::decel_coef),
        n("max_speed", &NormalModeParam::max_speed),
        p("start_speed", &PP_PVModeParam::start_speed),
        p("stop_speed", &PP_PVModeParam::stop_speed),
        p("accel", &PP_PVModeParam::accel),
        p("decel", &PP_PVModeParam::decel),
        p("run_speed", &PP_PVModeParam::run_speed),
    };
    return table;
}

const ParamInt &slot(const ParamFile &file, const Entry &e)
{
    if (e.motor)
        return file.motor.*e.motor;
    if (e.normal)
        return file.normal.*e.normal;
    // Reached only when the other two pointers are null, so pp_pv must be set here.
    return file.pp_pv.*e.pp_pv;
}
ParamInt &slot(ParamFile &file, const Entry &e)
{
    // Dropping const is allowed because the file passed in is itself not const; the choice of
    // record stays in one place.
    return const_cast<ParamInt &>(slot(static_cast<const ParamFile &>(file), e));
}

// Both names are needed for a match: "start_speed" exists in "motor" and in "pp_pv_mode". Null
// means that no such field is in the table.
const Entry *find(const QString &group, const QString &field)
{
    for (const Entry &e : entries())
        if (group == QLatin1String(e.field.group) && field == QLatin1String(e.field.name))
            return &e;
    return nullptr;
}

bool present_on(const ParamField &f, DeviceType type)
{
    // The narrower condition comes first. Such a field has closed_loop set too, and testing that
    // first would report it present on a type that has a closed loop but does not keep its
    // position.
    if (f.position_keeping)
        return keeps_position_at_power_down(type);
    if (f.closed_loop)
        return has_closed_loop(type);
    return true;
}

// Never returns, so callers may dereference an optional right after the check that calls this.
[[noreturn]] void format_error(const QString &name, const QString &reason)
{
    throw FileFormatError(ParamFile::tr("参数文件 %1 无法读取: %2").arg(name, reason).toStdString());
}

// A whole number in the JSON value, or the reason it is not one.
std::optional<std::int64_t> whole_number(const QJsonValue &v)
{
    if (!v.isDouble())
        return std::nullopt;
    // JSON numbers arrive as doubles, so 3.0 is accepted as 3 and 2.5 is refused. The size limit
    // also keeps the cast below defined: a value such as 1e300 does not fit 64 bits.
    const double d = v.toDouble();
    // Register values fit well inside the doubles' exact integers.
    if (!std::isfinite(d) || std::floor(d) != d || std::fabs(d) > 9007199254740992.0)
        return std::nullopt;
    return static_cast<std::int64_t>(d);
}

// The keys a group may hold.
QStringList known_keys(const char *group)
{
    // Taken from the table, so the accepted keys of a group cannot drift from the fields that are
    // read.
    QStringList keys;
    for (const Entry &e : entries())
        if (qstrcmp(e.field.group, group) == 0)
            keys << QLatin1String(e.field.name);
    return keys;
}

const QStringList &top_level_keys()
{
    // Kept by hand: a key that to_json() starts to write must be added here, or from_json()
    // refuses the program's own files as holding an unknown key. The same goes for source_keys()
    // and the "source" object.
    static const QStringList keys{"format", "format_version", "program_version", "date", "source",
                                  "motor", "normal_mode", "pp_pv_mode", "extra"};
    return keys;
}

const QStringList &source_keys()
{
    static const QStringList keys{"node", "name", "hardware_version", "software_version", "device_type"};
    return keys;
}

// The keys of the objects looked at that are not among their known ones:
// the first few by name (path.key), all of them by count.
class UnknownKeys {
public:
    void collect(const QJsonObject &object, const QStringList &known, const QString &path)
    {
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (known.contains(it.key()))
                continue;
            // The count goes up for each unknown key, but only the first eight names are stored,
            // so a file full of foreign keys still gives a short message.
            if (++count_ <= shown)
                first_ << (path.isEmpty() ? it.key() : path + u'.' + it.key());
        }
    }
    bool empty() const { return count_ == 0; }
    QString text() const
    {
        // With 3 unknown keys the text is the three names; with 10 it is the first eight followed
        // by the total, 10.
        if (count_ <= shown)
            return first_.join(QStringLiteral(", "));
        return ParamFile::tr("%1 等 %2 个").arg(first_.join(QStringLiteral(", "))).arg(count_);
    }

private:
    static constexpr qsizetype shown = 8;
    QStringList first_;
    qsizetype count_ = 0;
};

} // namespace

const std::vector<ParamField> &ParamFile::fields()
{
    // Copied once from entries() in the same order, so the returned reference stays valid for the
    // life of the program.
    static const std::vector<ParamField> list = [] {
        std::vector<ParamField> out;
        for (const Entry &e : entries())
            out.push_back(e.field);
        return out;
    }();
    return list;
}

QByteArray ParamFile::to_json() const
{
    // QJsonObject keeps its keys sorted by name, so the order of the assignments below does not
    // decide the order in the file.
    QJsonObject doc;
    if (!extra_.isEmpty())
        doc[QStringLiteral("extra")] = extra_;
    doc[QStringLiteral("format")] = QLatin1String(format_name);
    doc[QStringLiteral("format_version")] = format_version;
    doc[QStringLiteral("program_version")] =
        program_version.isEmpty() ? QString::fromLatin1(Version::version) : program_version;
    // An unset date, or one that from_json() could not parse, is replaced by the present time.
    const QDateTime when = date.isValid() ? date : QDateTime::currentDateTime();
    // A local time would be written without its offset. Fixing the offset first puts it in the
    // text, as in "+01:00", so the moment reads the same in another time zone.
    doc[QStringLiteral("date")] = when.toOffsetFromUtc(when.offsetFromUtc()).toString(Qt::ISODate);

    QJsonObject source;
    auto put_text = [&source](const char *key, const QString &text) { source[QLatin1String(key)] = text; };
    if (source_node)
        source[QStringLiteral("node")] = *source_node;
    else
        source.remove(QStringLiteral("node"));
    put_text("name", name);
    put_text("hardware_version", hardware_version);
    put_text("software_version", software_version);
    // An unknown type is written as null, not left out; from_json() takes null here as no type.
    source[QStringLiteral("device_type")] = device_type ? QJsonValue(*device_type) : QJsonValue(QJsonValue::Null);
    doc[QStringLiteral("source")] = source;

    for (const char *group : {motor_group, normal_group, pp_pv_group}) {
        QJsonObject values;
        for (const Entry &e : entries()) {
            if (qstrcmp(e.field.group, group) != 0)
                continue;
            const ParamInt &v = slot(*this, e);
            // The conversion to double is exact for values up to 2 to the 53rd, the same bound
            // that whole_number() sets on reading.
            if (v)
                values[QLatin1String(e.field.name)] = static_cast<double>(*v);
            else
                values.remove(QLatin1String(e.field.name));
        }
        // The group is written even when none of its fields has a value, as an empty object, which
        // reads back as nothing assigned.
        doc[QLatin1String(group)] = values;
    }
    return QJsonDocument(doc).toJson(QJsonDocument::Indented);
}

ParamFile ParamFile::from_json(const QByteArray &bytes, const QString &name, const std::function<bool()> &cancelled)
{
    // Ends the work by exception once the caller asks for it. An empty function means that the
    // check cannot be cancelled.
    const auto checkpoint = [&] {
        if (cancelled && cancelled())
            throw CancelledError(tr("参数文件 %1 的检查已中止").arg(name).toStdString());
    };
    QJsonParseError parse_error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parse_error);
    // The parse itself cannot be interrupted, so the question is asked as soon as it is over.
    checkpoint();
    if (parse_error.error != QJsonParseError::NoError)
        format_error(name, tr("不是 JSON (位置 %1: %2)").arg(parse_error.offset).arg(parse_error.errorString()));
    if (!document.isObject())
        format_error(name, tr("不是 JSON 对象"));
    const QJsonObject doc = document.object();
    // A missing or non-text "format" yields an empty string here and is refused like a wrong one.
    if (doc.value(QStringLiteral("format")).toString() != QLatin1String(format_name))
        format_error(name, tr("不是参数文件 (缺少 \"format\": \"%1\")").arg(QLatin1String(format_name)));
    const std::optional<std::int64_t> version = whole_number(doc.value(QStringLiteral("format_version")));
    if (!version || *version < 1)
        format_error(name, tr("\"format_version\" 无效"));
    // Older versions pass and newer ones are refused. The version is settled before the keys are
    // looked at, so a newer file is reported as newer and not as one with unknown keys.
    if (*version > format_version)
        format_error(name, tr("格式版本 %1 比本程序支持的版本 %2 新").arg(*version).arg(format_version));

    // Every key must be one this program knows: a misspelt name would
    // otherwise be passed over and the old value stay on the controller
    // while the file's was meant. What another program wants to carry goes
    // under "extra", which is kept and never applied. The JSON reader keeps
    // the last of two equal keys: a key given twice, however it is spelt
    // with escapes, refuses the file.
    if (const auto twice = JsonKeys::first_duplicate(bytes, checkpoint))
        format_error(name, tr("键 \"%1\" 出现了两次").arg(*twice));
    checkpoint();
    UnknownKeys unknown;
    unknown.collect(doc, top_level_keys(), {});
    // toObject() gives an empty object for a value of another type, so nothing is collected for it
    // here; the checks further down refuse it by type.
    unknown.collect(doc.value(QStringLiteral("source")).toObject(), source_keys(), QStringLiteral("source"));
    for (const char *group : {motor_group, normal_group, pp_pv_group})
        unknown.collect(doc.value(QLatin1String(group)).toObject(), known_keys(group), QLatin1String(group));
    // Reported after all groups have been looked at, so one message covers the unknown keys of the
    // whole document. What lies inside "extra" is not collected.
    if (!unknown.empty())
        format_error(name, tr("未知的键: %1 (其他程序的数据请放在 \"extra\" 中)").arg(unknown.text()));
    const QJsonValue extra = doc.value(QStringLiteral("extra"));
    if (!extra.isUndefined() && !extra.isObject())
        format_error(name, tr("\"extra\" 不是对象"));

    // Filled locally and returned only at the end: a throw below leaves the caller without a
    // half-read record.
    ParamFile file;
    file.extra_ = extra.toObject();
    file.program_version = doc.value(QStringLiteral("program_version")).toString();
    // A missing or malformed date does not refuse the file; it leaves the date invalid.
    file.date = QDateTime::fromString(doc.value(QStringLiteral("date")).toString(), Qt::ISODate);

    const QJsonValue source_value = doc.value(QStringLiteral("source"));
    if (!source_value.isUndefined() && !source_value.isObject())
        format_error(name, tr("\"source\" 不是对象"));
    const QJsonObject source = source_value.toObject();
    file.name = source.value(QStringLiteral("name")).toString();
    file.hardware_version = source.value(QStringLiteral("hardware_version")).toString();
    file.software_version = source.value(QStringLiteral("software_version")).toString();
    // Absent and null both mean that the node is not known. Anything else must be a whole number
    // from 0 to 255.
    if (const QJsonValue node = source.value(QStringLiteral("node")); !node.isUndefined() && !node.isNull()) {
        const auto id = whole_number(node);
        if (!id || *id < 0 || *id > 255)
            format_error(name, tr("\"source.node\" 不是节点号"));
        file.source_node = static_cast<int>(*id);
    }
    if (const QJsonValue type = source.value(QStringLiteral("device_type")); !type.isUndefined() && !type.isNull()) {
        const auto t = whole_number(type);
        if (!t || *t < 0 || *t > 15)
            format_error(name, tr("\"source.device_type\" 不是 0 到 15 的设备类型"));
        file.device_type = static_cast<int>(*t);
    }

    for (const char *group : {motor_group, normal_group, pp_pv_group}) {
        const QJsonValue group_value = doc.value(QLatin1String(group));
        // A missing group leaves all its fields unassigned. A null group is not undefined and is
        // refused by the next check.
        if (group_value.isUndefined())
            continue;
        if (!group_value.isObject())
            format_error(name, tr("\"%1\" 不是对象").arg(QLatin1String(group)));
        const QJsonObject values = group_value.toObject();
        for (const Entry &e : entries()) {
            if (qstrcmp(e.field.group, group) != 0)
                continue;
            // An absent key holds no value; null is a value of the wrong
            // type, refused like text: it would otherwise pass unwritten and
            // unnamed.
            const QJsonValue v = values.value(QLatin1String(e.field.name));
            if (v.isUndefined())
                continue;
            const auto number = whole_number(v);
            if (!number)
                format_error(name, tr("\"%1.%2\" 不是整数").arg(QLatin1String(group), QLatin1String(e.field.name)));
            // Only the form of the value has been checked. One outside its register's limits is
            // stored as it is, and range_problems() reports it.
            slot(file, e) = *number;
        }
    }
    return file;
}

ParamFile ParamFile::load(const QString &path, const std::function<bool()> &cancelled)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(tr("无法打开参数文件 %1: %2").arg(path, f.errorString()).toStdString());
    const QString name = QFileInfo(path).fileName();
    // Refused by its size before a byte is parsed. A device or a pipe has
    // no size to ask: no more than one byte over the limit is read from it.
    if (f.size() > max_file_size)
        format_error(name, tr("文件有 %1 字节, 参数文件最多 %2 字节 (1 MiB)").arg(f.size()).arg(max_file_size));
    // The extra byte tells a full file from one that is too long: 1048576 bytes pass, 1048577 are
    // refused.
    const QByteArray bytes = f.read(max_file_size + 1);
    if (bytes.size() > max_file_size)
        format_error(name, tr("文件超过 %1 字节, 参数文件最多 %1 字节 (1 MiB)").arg(max_file_size));
    return from_json(bytes, name, cancelled);
}

void ParamFile::save(const QString &path) const
{
    // write_whole_file() reports failure by a non-empty reason, which becomes the text of the
    // exception.
    if (const QString reason = write_whole_file(path, to_json()); !reason.isEmpty())
        throw AppError(tr("无法保存参数文件 %1: %2").arg(path, reason).toStdString());
}

QStringList ParamFile::range_problems() const
{
    QStringList problems;
    for (const Entry &e : entries()) {
        const ParamInt &v = slot(*this, e);
        // Both limits are allowed values. With limits 0 and 100, a value of 100 passes and 101 is
        // listed as "group.field: 101 (0..100)". Unassigned fields are passed over.
        if (v && (*v < e.field.min || *v > e.field.max))
            problems << QStringLiteral("%1.%2: %3 (%4..%5)")
                            .arg(QLatin1String(e.field.group), QLatin1String(e.field.name))
                            .arg(*v)
                            .arg(e.field.min)
                            .arg(e.field.max);
    }
    return problems;
}

QStringList ParamFile::fields_missing_on(DeviceType type) const
{
    QStringList missing;
    for (const Entry &e : entries())
        if (e.motor && slot(*this, e) && !present_on(e.field, type))
            missing << QLatin1String(e.field.name);
    return missing;
}

QStringList ParamFile::motion_inputs() const
{
    QStringList inputs;
    // An entry without a motor pointer belongs to one of the two motion groups. The group goes
    // into the text because a bare "start_speed" would not say which record it is from.
    for (const Entry &e : entries())
        if (!e.motor && slot(*this, e))
            inputs << QStringLiteral("%1.%2").arg(QLatin1String(e.field.group), QLatin1String(e.field.name));
    return inputs;
}

MotorParam ParamFile::merged_over(const MotorParam &current) const
{
    // Starts from the full current record, so members that the table does not list are kept too.
    MotorParam merged = current;
    for (const Entry &e : entries())
        if (e.motor && motor.*e.motor)
            merged.*e.motor = motor.*e.motor;
    return merged;
}

std::vector<ParamFile::Difference> ParamFile::motor_differences(const MotorParam &actual, DeviceType type) const
{
    std::vector<Difference> differences;
    for (const Entry &e : entries()) {
        // A field that the device type lacks is skipped, since it would otherwise count as a
        // difference on such a node.
        if (!e.motor || !present_on(e.field, type))
            continue;
        const ParamInt &expected = motor.*e.motor;
        if (!expected)
            continue;
        const ParamInt &got = actual.*e.motor;
        // These are optionals: a field that the file assigns but the controller's record leaves
        // empty counts as different and is listed with an empty actual value.
        if (got != expected)
            differences.push_back({QLatin1String(e.field.name), *expected, got});
    }
    return differences;
}

std::optional<std::int64_t> ParamFile::value(const QString &group, const QString &field) const
{
    const Entry *e = find(group, field);
    // An unknown name and an unassigned field give the same empty result; set_value() does tell an
    // unknown name apart, by returning false.
    return e ? slot(*this, *e) : std::nullopt;
}

bool ParamFile::set_value(const QString &group, const QString &field, std::optional<std::int64_t> v)
{
    const Entry *e = find(group, field);
    if (!e)
        return false;
    // Passing no value clears the field. The limits are not checked here.
    slot(*this, *e) = v;
    return true;
}
