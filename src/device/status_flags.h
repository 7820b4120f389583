#pragma once
// The named flags of the controller's two status words (ERROR_STATUS and
// CONTROLLER_STATUS): for each its word, its bit, the key scripts see and the
// text a status light shows. The window's lights and zorvctl's status take
// them from here.
#include <QString>

#include <cstdint>
#include <span>

enum class StatusWord : std::uint8_t { Error, Controller };

struct StatusFlag {
    StatusWord word;
    std::uint16_t bit;
    const char *key;   // "overheat"
    const char *label; // the light's text, source text of the context "StatusFlag"
};

// Every flag: the error word's, then the controller word's, each by bit.
std::span<const StatusFlag> status_flags();
// The flag of a word at a bit (it must be one of the table's).
const StatusFlag &status_flag(StatusWord word, std::uint16_t bit);
// The light's text, translated.
QString status_flag_label(const StatusFlag &flag);
