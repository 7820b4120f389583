#include "status_words.h"

#include "device/controller_flags.h"

#include <QStringList>

namespace {

struct Flag {
    const char *name;
    std::uint16_t bit;
};
constexpr Flag error_flags[] = {
    {"overheat", error_status::overheat},         {"a_overcurrent", error_status::a_overcurrent},
    {"b_overcurrent", error_status::b_overcurrent}, {"a_error", error_status::a_error},
    {"b_error", error_status::b_error},           {"undervoltage", error_status::undervoltage},
};
constexpr Flag controller_flags[] = {
    {"ext_stop_1", controller_status::ext_stop_1}, {"ext_stop_2", controller_status::ext_stop_2},
    {"stall", controller_status::stall},           {"busy", controller_status::busy},
    {"ext_stop_3", controller_status::ext_stop_3},
};

template<std::size_t N>
QJsonObject flag_object(std::uint16_t word, const Flag (&flags)[N])
{
    QJsonObject o;
    for (const Flag &f : flags)
        o[QLatin1String(f.name)] = (word & f.bit) != 0;
    return o;
}

template<std::size_t N>
QString flag_text(std::uint16_t word, const Flag (&flags)[N])
{
    QStringList set;
    for (const Flag &f : flags)
        if (word & f.bit)
            set << QLatin1String(f.name);
    return set.isEmpty() ? QStringLiteral("-") : set.join(u' ');
}

} // namespace

QString StatusWords::hex_word(std::uint16_t word)
{
    return QStringLiteral("0x%1").arg(word, 4, 16, QLatin1Char('0'));
}

QString StatusWords::error_text(std::uint16_t error)
{
    return flag_text(error, error_flags);
}

QString StatusWords::controller_text(std::uint16_t control)
{
    return flag_text(control, controller_flags);
}

QJsonObject StatusWords::result(int node, std::uint16_t error, std::uint16_t control)
{
    return QJsonObject{
        {"node", node},
        {"ok", true},
        {"error_status", error},
        {"controller_status", control},
        {"error_flags", flag_object(error, error_flags)},
        {"controller_flags", flag_object(control, controller_flags)},
    };
}
