/*
 * Looks names and addresses up in the register table and keeps no list of its own, so a row added
 * there is known to these functions without a change here.
 */
#include "device/register_names.h"

#include "device/register_table.h"

QString register_name(std::uint16_t address)
{
    const RegisterRow *row = register_table::find(address);
    return row ? QString::fromLatin1(row->name) : QString();
}

std::optional<Xqt518Nw_Address> register_by_name(const QString &name)
{
    const RegisterRow *row = register_table::by_name(name);
    return row ? std::optional(row->address) : std::nullopt;
}

QStringList all_register_names()
{
    QStringList out;
    for (const RegisterRow &row : register_table::rows())
        out << QString::fromLatin1(row.name);
    return out;
}
