#pragma once
// How the register map types a holding register: its width in registers,
// whether its value is signed, whether it holds text. A 32-bit value fills two
// registers, high word first; signed values are two's complement. Registers
// the system does not use have no format: they are plain 16-bit words.
#include <QString>

#include <cstdint>
#include <optional>

struct RegisterFormat {
    int words = 1;          // 1 or 2 for a number; the register count for text
    bool is_signed = false;
    bool text = false;      // UTF-8 bytes, trailing NULs dropped
    bool readable = true;   // false: the controller does not give it back

    std::int64_t min() const;
    std::int64_t max() const;
    // "signed 32-bit", "unsigned 16-bit", "text of 16 bytes".
    QString describe() const;
    // The value of the register's words (high word first), signed where it is.
    std::int64_t decode(const std::uint16_t *words_in) const;

    // The format of the register at this address, or none.
    static std::optional<RegisterFormat> of(std::uint16_t address);
};
