#pragma once
// The holding registers of the XQT518NW as data: for each member of the map
// its address, its name, its width, how its value is encoded, the record
// field it fills, the values it takes and the device types that have it.
// Everything that reads, writes, checks or shows a register's value takes
// these facts from here: the driver's sequences, the parameter file, the log's
// decoder, the monitor, the watch, zorvctl's typed reads and writes and the
// windows' field checks.
#include "device/controller_flags.h"
#include "device/xqt518nw_address.h"

#include <QString>

#include <cstdint>
#include <span>

// How the system encodes a register's value.
enum class RegisterEncoding : std::uint8_t {
    Unused,   // no operation uses it: a plain 16-bit word
    Unsigned, // a number, a bit field or a command value
    Signed,   // two's complement
    Flag,     // 0 or 1; a write of any other value sends 1
    Text,     // UTF-8 bytes, trailing NULs dropped
};

// Which device types have the register.
enum class RegisterPresence : std::uint8_t {
    All,
    ClosedLoop,    // every type but 0
    KeepsPosition, // every type but 0 and 3
};

struct RegisterRow {
    Xqt518Nw_Address address;
    const char *name;
    int words; // 1 or 2 for a number; the register count for text
    RegisterEncoding encoding;
    bool readable; // false: the controller does not give it back
    // The record and field it fills ("motor", "max_current"), or none.
    const char *group;
    const char *field;
    // The values a write may take (a flag: 0..1).
    std::int64_t min;
    std::int64_t max;
    RegisterPresence presence;

    bool used() const { return encoding != RegisterEncoding::Unused; }
    bool is_signed() const { return encoding == RegisterEncoding::Signed; }
    bool is_flag() const { return encoding == RegisterEncoding::Flag; }
    bool is_text() const { return encoding == RegisterEncoding::Text; }
    bool present_on(DeviceType type) const;
};

namespace register_table {
// Every member of the map, in declaration order.
std::span<const RegisterRow> rows();
// The row of an address, or none for an address off the map.
const RegisterRow *find(std::uint16_t address);
// The row of a member (every member has one).
const RegisterRow &row(Xqt518Nw_Address address);
// The row by its name (any case), or none.
const RegisterRow *by_name(const QString &name);
// The row that fills a record's field ("motor", "max_current"), or none.
const RegisterRow *by_field(const QString &group, const QString &field);
} // namespace register_table
