/*
 * Turns the two 16-bit status words into text and JSON by walking the table from status_flags(),
 * whose entries give a flag's key, its bit and the word it belongs to. Both helpers filter this
 * one table by word, so text and JSON use the same names.
 */
#include "status_words.h"

#include "device/status_flags.h"

#include <QStringList>

namespace {

QJsonObject flag_object(std::uint16_t word_value, StatusWord word)
{
    QJsonObject o;
    // Clear flags are written as false, so the object has the same keys whatever the word's value.
    for (const StatusFlag &f : status_flags())
        if (f.word == word)
            o[QLatin1String(f.key)] = (word_value & f.bit) != 0;
    return o;
}

QString flag_text(std::uint16_t word_value, StatusWord word)
{
    QStringList set;
    for (const StatusFlag &f : status_flags())
        if (f.word == word && (word_value & f.bit))
            set << QLatin1String(f.key);
    return set.isEmpty() ? QStringLiteral("-") : set.join(u' ');
}

} // namespace

QString StatusWords::hex_word(std::uint16_t word)
{
    // Pads to four digits, so 42 becomes 0x002a.
    return QStringLiteral("0x%1").arg(word, 4, 16, QLatin1Char('0'));
}

QString StatusWords::error_text(std::uint16_t error)
{
    return flag_text(error, StatusWord::Error);
}

QString StatusWords::controller_text(std::uint16_t control)
{
    return flag_text(control, StatusWord::Controller);
}

QJsonObject StatusWords::result(int node, std::uint16_t error, std::uint16_t control)
{
    return QJsonObject{
        {"node", node},
        {"ok", true},
        {"error_status", error},
        {"controller_status", control},
        {"error_flags", flag_object(error, StatusWord::Error)},
        {"controller_flags", flag_object(control, StatusWord::Controller)},
    };
}
