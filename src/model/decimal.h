#pragma once
// Whole numbers typed by the user or written in a file, in decimal.
#include <QStringView>

#include <cstdint>
#include <optional>

// The value of a decimal whole number: blanks around it, an optional "+" or
// "-", then one or more of the digits 0 to 9 and nothing else. No result for
// anything else (an empty text, a lone sign, letters, blanks inside, other
// scripts' digits) or for a value beyond the signed 64-bit range.
std::optional<std::int64_t> parse_decimal(QStringView text);
