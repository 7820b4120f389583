#pragma once
// The error and controller status words as zorvctl shows them: named flags
// in text and JSON.
#include <QJsonObject>
#include <QString>

#include <cstdint>

class StatusWords {
public:
    // {"node", "ok": true, "error_status", "controller_status", "error_flags", "controller_flags"}
    static QJsonObject result(int node, std::uint16_t error, std::uint16_t control);
    static QString hex_word(std::uint16_t word);
    // The flags set, by name, or "-".
    static QString error_text(std::uint16_t error);
    static QString controller_text(std::uint16_t control);
};
