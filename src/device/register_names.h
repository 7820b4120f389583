#pragma once
// The names of the controller's holding registers, as the register map spells
// them: for trace decoding, the command line and the register watch.
#include "device/xqt518nw_address.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// "WORK_MODE" for 24583; empty for an address that is not in the map.
QString register_name(std::uint16_t address);
// The address of a register by its name (case-insensitive), or none.
std::optional<Xqt518Nw_Address> register_by_name(const QString &name);
// Every name of the map, in declaration order.
QStringList all_register_names();
