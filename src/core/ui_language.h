#pragma once
// The language of the user interface for this run. The texts are written in
// Chinese in the code; English comes from the translation file. The choice
// is made once at start-up (the --lang option, else the system's language)
// and read by whatever loads language-dependent files.
#include <QLocale>
#include <QString>

#include <optional>

namespace UiLanguage {
// The language code of the Chinese source texts and of the English translation.
inline constexpr const char *chinese = "zh_CN";
inline constexpr const char *english = "en_US";

// The language code for a --lang value ("zh" or "en", also a full code such
// as "zh_CN"), or none for an unknown one.
std::optional<QString> from_option(const QString &value);
// The system's language where the program has it, else English.
QString from_locale(const QLocale &locale);

// The language of this run; English until set.
QString code();
void set_code(const QString &code);
// Whether the run shows the Chinese source texts (no translation is loaded).
bool is_source_language();
} // namespace UiLanguage
