/*
 * Holds the program's version text and language code as compile-time strings.
 */
#pragma once
// Build constants.
struct Version {
    static constexpr const char *version = "V2.0.4";
    static constexpr const char *lang_code = "en_US";
};
