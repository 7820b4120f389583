#pragma once
// How the register map types a holding register: its width in registers,
// whether its value is signed, whether it holds text, the values a write may
// take. A 32-bit value fills two registers, high word first; signed values
// are two's complement. Registers the system does not use have no format:
// they are plain 16-bit words. Taken from the register table.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

struct RegisterFormat {
    int words = 1;          // 1 or 2 for a number; the register count for text
    bool is_signed = false;
    bool text = false;      // UTF-8 bytes, trailing NULs dropped
    bool readable = true;   // false: the controller does not give it back
    bool flag = false;      // 0 or 1
    std::int64_t lowest = 0;
    std::int64_t highest = 0xFFFF;

    std::int64_t min() const { return lowest; }
    std::int64_t max() const { return highest; }
    // "signed 32-bit", "unsigned 16-bit", "text of 16 bytes".
    QString describe() const;
    // The value of the register's words (high word first), signed where it is.
    std::int64_t decode(const std::uint16_t *words_in) const;
    // The value of a read's data bytes (2 a word), or none for another length.
    std::optional<std::int64_t> decode(const QByteArray &data) const;
    // The text of a text register's data bytes.
    static QString text_of(const QByteArray &data);
    // The words that carry a value, high word first; none when the value is
    // outside min()..max().
    std::optional<std::vector<std::uint16_t>> encode(std::int64_t value) const;

    // The format of the register at this address, or none.
    static std::optional<RegisterFormat> of(std::uint16_t address);
};
