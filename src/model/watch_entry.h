#pragma once
// One register on the watch list: its address, how its words are read (width
// and sign) and its decoded value. Qt Core only.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

enum class WatchFormat { U16, I16, U32, I32 };

struct WatchEntry {
    std::uint16_t address = 0;
    WatchFormat format = WatchFormat::U16;
    bool plotted = false;

    // The registers one read takes: 1, or 2 for a 32-bit value.
    int register_count() const;
    // The value of a read reply's data bytes (big-endian words, high word
    // first); none when the data has another length.
    std::optional<std::int64_t> decode(const QByteArray &data) const;
    // The bits of the value at its width, in hex: 0xFFFF for -1 as i16,
    // 0x00010000 for 65536 as u32.
    QString hex(std::int64_t value) const;
    // "MOTOR_POSITION" or, off the map, the decimal address.
    QString name() const;

    bool operator==(const WatchEntry &) const = default;
};

QString format_name(WatchFormat format); // "u16", "i16", "u32", "i32"
std::optional<WatchFormat> format_by_name(const QString &name);
// The width and sign the register map gives a register; u16 for the rest.
WatchFormat map_format(std::uint16_t address);
// A register by its map name (any case) or by number, decimal or 0x-hex;
// none for an unknown name or a number outside 0..65535.
std::optional<std::uint16_t> parse_register(const QString &text);

// "24590:i32" and back (the plotted flag as a trailing ":plot"), for the
// saved watch list.
QString to_setting(const WatchEntry &entry);
std::optional<WatchEntry> from_setting(const QString &text);
