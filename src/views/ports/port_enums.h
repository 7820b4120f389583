#pragma once
// The entries of the port selectors. A selector lists the member names, in
// value order, so that an entry's index is the member's value and the value
// written to the controller.
#include <QString>
#include <QStringList>

#include <optional>

enum class PortDirectionEnum { INPUT = 0, OUTPUT = 1 };

enum class PortConfigInputEnum {
    FLOATING = 0, // floating input
    IPU = 1,      // input with pull-up
    IPD = 2,      // input with pull-down
    AIN = 3,      // analogue input
};

enum class PortConfigOutputEnum {
    OD = 0, // open-drain output
    PP = 1, // push-pull output
};

// Member names in value order: the entry texts of a selector (never translated).
template<typename E>
QStringList port_enum_names();

template<>
inline QStringList port_enum_names<PortDirectionEnum>()
{
    return {QStringLiteral("INPUT"), QStringLiteral("OUTPUT")};
}

template<>
inline QStringList port_enum_names<PortConfigInputEnum>()
{
    return {QStringLiteral("FLOATING"), QStringLiteral("IPU"), QStringLiteral("IPD"), QStringLiteral("AIN")};
}

template<>
inline QStringList port_enum_names<PortConfigOutputEnum>()
{
    return {QStringLiteral("OD"), QStringLiteral("PP")};
}

// The name of a value, or none when the enumeration has no member of that value.
template<typename E>
std::optional<QString> port_enum_name(int value)
{
    const QStringList names = port_enum_names<E>();
    if (value < 0 || value >= names.size())
        return std::nullopt;
    return names.at(value);
}
