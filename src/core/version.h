#pragma once
// Build constants.
struct Version {
    static constexpr const char *version = "V2.0.4";
    static constexpr const char *lang_code = "en_US";
    // The release alone, "2.0.4": what each of the three programs' --version
    // prints after its name ("zorvctl 2.0.4"), as the package is numbered.
    static constexpr const char *number = version + 1;
};
