/*
 * Converts between register words and numbers or text, as the register table types each address.
 * of() copies what a row says into a RegisterFormat; decode() and encode() then work from that
 * copy alone.
 */
#include "device/register_format.h"

#include "device/register_table.h"

std::optional<RegisterFormat> RegisterFormat::of(std::uint16_t address)
{
    const RegisterRow *row = register_table::find(address);
    if (!row || !row->used())
        return std::nullopt;
    RegisterFormat f;
    f.words = row->words;
    f.is_signed = row->is_signed();
    f.text = row->is_text();
    f.readable = row->readable;
    f.flag = row->is_flag();
    f.lowest = row->min;
    f.highest = row->max;
    return f;
}

QString RegisterFormat::describe() const
{
    if (text)
        return QStringLiteral("text of %1 bytes").arg(2 * words);
    return QStringLiteral("%1 %2-bit").arg(is_signed ? QStringLiteral("signed") : QStringLiteral("unsigned")).arg(16 * words);
}

std::int64_t RegisterFormat::decode(const std::uint16_t *w) const
{
    std::uint64_t raw = 0;
    for (int i = 0; i < words; ++i)
        raw = (raw << 16) | w[i];
    // The top bit set means negative: one word 0xFFFE is 65534, bit 15 is set, and 65534 - 65536
    // gives -2.
    if (is_signed && (raw >> (16 * words - 1)) & 1)
        return static_cast<std::int64_t>(raw) - (std::int64_t(1) << (16 * words));
    return static_cast<std::int64_t>(raw);
}

std::optional<std::int64_t> RegisterFormat::decode(const QByteArray &data) const
{
    if (text || words > 2 || data.size() != 2 * words)
        return std::nullopt;
    std::uint16_t w[2] = {};
    for (int i = 0; i < words; ++i)
        w[i] = static_cast<std::uint16_t>((static_cast<std::uint8_t>(data.at(2 * i)) << 8) |
                                          static_cast<std::uint8_t>(data.at(2 * i + 1)));
    return decode(w);
}

QString RegisterFormat::text_of(const QByteArray &data)
{
    QByteArray bytes = data;
    while (bytes.endsWith('\0'))
        bytes.chop(1);
    return QString::fromUtf8(bytes);
}

std::optional<std::vector<std::uint16_t>> RegisterFormat::encode(std::int64_t value) const
{
    if (text || value < min() || value > max())
        return std::nullopt;
    // The range check has passed, so the cast only drops repeated sign bits: -2 becomes 0xFFFFFFFE
    // and is split into 0xFFFF and 0xFFFE.
    const auto raw = static_cast<std::uint32_t>(value);
    // A flag held in two words goes the same way: 1 becomes 0 and 1.
    if (words == 2)
        return std::vector<std::uint16_t>{static_cast<std::uint16_t>(raw >> 16), static_cast<std::uint16_t>(raw & 0xFFFF)};
    return std::vector<std::uint16_t>{static_cast<std::uint16_t>(raw)};
}
