/*
 * Turns a watched register between its forms: reply bytes to a number, a number to hex, typed text
 * to an address, and an entry to its saved text and back. The format decides the width, and
 * register_count passes that width on to decode and hex. The parsing functions return nullopt for
 * input they cannot use, so callers must check before taking a value. format_name supplies the
 * spelling for both saving and parsing, so changing it makes saved lists unreadable.
 */
#include "model/watch_entry.h"

#include "device/register_format.h"
#include "device/register_names.h"

#include <QStringList>

namespace {

bool is_32bit(WatchFormat f) { return f == WatchFormat::U32 || f == WatchFormat::I32; }
} // namespace

int WatchEntry::register_count() const { return is_32bit(format) ? 2 : 1; }

std::optional<std::int64_t> WatchEntry::decode(const QByteArray &data) const
{
    if (data.size() != 2 * register_count())
        return std::nullopt;
    std::uint32_t raw = 0;
    // The first byte ends up highest: 00 01 00 00 gives 0x00010000, which is 65536. The cast to an
    // unsigned byte keeps a char such as 0xFF from spreading its sign over the higher bits.
    for (char byte : data)
        raw = (raw << 8) | static_cast<std::uint8_t>(byte);
    switch (format) {
    case WatchFormat::U16:
        return static_cast<std::uint16_t>(raw);
    case WatchFormat::I16:
        // Narrowing to 16 bits first puts the sign bit in place: 0xFFFF becomes -1, not 65535.
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(raw));
    case WatchFormat::U32:
        return raw;
    case WatchFormat::I32:
        return static_cast<std::int32_t>(raw);
    }
    return std::nullopt;
}

QString WatchEntry::hex(std::int64_t value) const
{
    const int digits = 4 * register_count();
    // A negative value fills all 64 bits with its sign, so the mask cuts it back to the entry's
    // width.
    const std::uint64_t mask = digits == 4 ? 0xFFFFu : 0xFFFFFFFFu;
    const auto bits = static_cast<qulonglong>(static_cast<std::uint64_t>(value) & mask);
    return QStringLiteral("0x") + QStringLiteral("%1").arg(bits, digits, 16, QLatin1Char('0')).toUpper();
}

QString WatchEntry::name() const
{
    const QString known = register_name(address);
    return known.isEmpty() ? QString::number(address) : known;
}

QString format_name(WatchFormat format)
{
    switch (format) {
    case WatchFormat::U16:
        return QStringLiteral("u16");
    case WatchFormat::I16:
        return QStringLiteral("i16");
    case WatchFormat::U32:
        return QStringLiteral("u32");
    case WatchFormat::I32:
        return QStringLiteral("i32");
    }
    return {};
}

std::optional<WatchFormat> format_by_name(const QString &name)
{
    for (WatchFormat f : {WatchFormat::U16, WatchFormat::I16, WatchFormat::U32, WatchFormat::I32})
        if (name.trimmed().compare(format_name(f), Qt::CaseInsensitive) == 0)
            return f;
    return std::nullopt;
}

WatchFormat map_format(std::uint16_t address)
{
    // The register map's width and signedness; off the map, a word.
    const auto f = RegisterFormat::of(address);
    // Text registers and widths other than two words also fall back to u16.
    if (!f || f->text || f->words != 2)
        return WatchFormat::U16;
    return f->is_signed ? WatchFormat::I32 : WatchFormat::U32;
}

std::optional<std::uint16_t> parse_register(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // The name is tried before the number, so a map name wins over a numeric reading.
    if (const auto by_name = register_by_name(t))
        return value(*by_name);
    bool ok = false;
    // Hex needs the prefix: "0x600E" and "24590" give the same address, while "600E" is refused as
    // a number.
    const uint number = t.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive) ? t.mid(2).toUInt(&ok, 16)
                                                                                 : t.toUInt(&ok, 10);
    if (!ok || number > 0xFFFF)
        return std::nullopt;
    return static_cast<std::uint16_t>(number);
}

QString to_setting(const WatchEntry &entry)
{
    QString text = QString::number(entry.address) + u':' + format_name(entry.format);
    if (entry.plotted)
        text += QStringLiteral(":plot");
    return text;
}

std::optional<WatchEntry> from_setting(const QString &text)
{
    const QStringList parts = text.split(u':');
    if (parts.size() < 2 || parts.size() > 3 || (parts.size() == 3 && parts[2] != QStringLiteral("plot")))
        return std::nullopt;
    bool ok = false;
    const uint address = parts[0].toUInt(&ok);
    const auto format = format_by_name(parts[1]);
    if (!ok || address > 0xFFFF || !format)
        return std::nullopt;
    // A third part can only be "plot" here, so its presence alone sets the flag.
    return WatchEntry{static_cast<std::uint16_t>(address), *format, parts.size() == 3};
}
