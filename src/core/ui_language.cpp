/*
 * Reduces option texts and locales to one of two language codes and keeps the run's choice in a
 * string guarded by a mutex, so it can be read from any thread.
 */
#include "core/ui_language.h"

#include <mutex>

namespace {
std::mutex code_mutex;
QString current_code = QLatin1String(UiLanguage::english);
} // namespace

namespace UiLanguage {

std::optional<QString> from_option(const QString &value)
{
    const QString lower = value.trimmed().toLower();
    // The separator is part of the test: " ZH-tw " passes, "zho" does not.
    if (lower == QLatin1String("zh") || lower.startsWith(QLatin1String("zh_")) || lower.startsWith(QLatin1String("zh-")))
        return QString::fromLatin1(chinese);
    if (lower == QLatin1String("en") || lower.startsWith(QLatin1String("en_")) || lower.startsWith(QLatin1String("en-")))
        return QString::fromLatin1(english);
    return std::nullopt;
}

QString from_locale(const QLocale &locale)
{
    return QString::fromLatin1(locale.language() == QLocale::Chinese ? chinese : english);
}

QString code()
{
    std::lock_guard lock(code_mutex);
    // The copy is made before the lock is released, so a later set_code() cannot disturb it.
    return current_code;
}

void set_code(const QString &code)
{
    std::lock_guard lock(code_mutex);
    current_code = code;
}

bool is_source_language() { return code() == QLatin1String(chinese); }

} // namespace UiLanguage
