#pragma once
// The parameter file (.xqtparams): a readable, versioned JSON document with a
// controller's whole-parameter record and where it came from.
//
//   {
//     "format": "xqtparams", "format_version": 1,
//     "program_version": "V2.0.4", "date": "2024-03-05T14:07:09+01:00",
//     "source": { "node": 1, "name": "XQT518NW-1", "hardware_version": "V1.2",
//                 "software_version": "V2.0", "device_type": 1 },
//     "motor":   { "group_id": 0, "motor_position": -200, ... },
//     "normal_mode": { "accel_coef": 10, "decel_coef": 10, "max_speed": 1000 },
//     "pp_pv_mode":  { "start_speed": 100, ... }
//   }
//
// Values are in the register's own units, signed where the register is
// signed; flags are 0 or 1. A key this program does not know, in any group,
// a key given twice (compared as JSON reads it: "max_curr\u0065nt" is
// "max_current"), a value that is not a whole number (null included) or a
// file over 1 MiB refuses the whole file: what another program wants to
// carry goes under "extra", an object kept as it is when the file is saved
// again and never applied. A field without a key holds no value and is not
// written on apply.
#include "device/controller_flags.h"
#include "device/motor_param.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// One field of the record as the file names it, with the limits of its register.
struct ParamField {
    const char *group;   // "motor", "normal_mode" or "pp_pv_mode"
    const char *name;    // the record's field name
    std::int64_t min;
    std::int64_t max;
    bool closed_loop;    // only on device types other than 0
    bool position_keeping; // only on device types other than 0 and 3
};

class ParamFile {
    Q_DECLARE_TR_FUNCTIONS(ParamFile)
public:
    static constexpr int format_version = 1;
    static constexpr char format_name[] = "xqtparams";
    static constexpr char suffix[] = ".xqtparams";
    // The largest file read: a longer one is refused by its size before a
    // byte of it is parsed (a whole record is a few kilobytes).
    static constexpr qint64 max_file_size = 1024 * 1024;

    std::optional<int> source_node;
    QString name;
    QString hardware_version;
    QString software_version;
    DeviceType device_type;
    QString program_version; // of the program that wrote the file
    QDateTime date;          // when the file was written

    MotorParam motor;
    NormalModeParam normal;
    PP_PVModeParam pp_pv;

    // Every field the file format knows, in the records' order.
    static const std::vector<ParamField> &fields();

    // The file's bytes; program version and date are this program's and now
    // unless set. The "extra" object of a loaded file is written back unchanged.
    QByteArray to_json() const;
    // Throws FileFormatError naming `name` (the file) and the reason: not JSON,
    // another format, a newer format version, a value that is not a whole
    // number (null included), a key it does not know or one given twice.
    // Linear in the size of the bytes. `cancelled` is asked as the check goes
    // (every 64 KiB); when it says so the check ends with CancelledError.
    static ParamFile from_json(const QByteArray &bytes, const QString &name = {},
                               const std::function<bool()> &cancelled = {});

    // Reads a file and checks it whole, as from_json: a file over
    // max_file_size is refused by its size before anything is parsed. Throws
    // FileFormatError (the file), AppError (it cannot be opened) or
    // CancelledError. Touches nothing shared: it may run on any thread, so
    // that a window loads a file away from its GUI thread.
    static ParamFile load(const QString &path, const std::function<bool()> &cancelled = {});
    // Writes the file; throws AppError with the reason. A save goes through a
    // temporary file, so a failed save (a full disk, a file size limit)
    // leaves the old one.
    void save(const QString &path) const;

    // The fields whose values do not fit their registers, as "field: value
    // (min..max)"; empty when everything fits.
    QStringList range_problems() const;
    // The assigned motor fields that a node of this type does not have.
    QStringList fields_missing_on(DeviceType type) const;

    // The assigned fields of the motion pages (normal_mode, pp_pv_mode), as
    // "group.field": inputs of the mode pages, never written on apply.
    QStringList motion_inputs() const;

    // The file's motor values over `current`: an assigned field replaces the
    // current value, an absent one keeps it.
    MotorParam merged_over(const MotorParam &current) const;
    // The assigned motor fields whose value differs in `actual`, as
    // "field: file value, controller value" triples.
    struct Difference {
        QString field;
        std::int64_t expected = 0;
        std::optional<std::int64_t> actual;
    };
    std::vector<Difference> motor_differences(const MotorParam &actual, DeviceType type) const;

    // The value of a field by group and name (none when unassigned or unknown).
    std::optional<std::int64_t> value(const QString &group, const QString &field) const;
    bool set_value(const QString &group, const QString &field, std::optional<std::int64_t> v);

private:
    QJsonObject extra_; // the file's "extra" object, kept for other programs
};
