/*
 * Reads a decimal whole number in one pass over the trimmed text, checking the range before each
 * digit is added.
 */
#include "model/decimal.h"

#include <limits>

std::optional<std::int64_t> parse_decimal(QStringView text)
{
    const QStringView t = text.trimmed();
    qsizetype i = 0;
    const bool negative = i < t.size() && t[i] == u'-';
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+'))
        ++i;
    if (i == t.size())
        return std::nullopt;
    // The magnitude is gathered unsigned, so that the lowest value, one beyond
    // the highest in size, is read too.
    const std::uint64_t limit =
        negative ? std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1 : std::numeric_limits<std::int64_t>::max();
    std::uint64_t magnitude = 0;
    for (; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const unsigned digit = c - u'0';
        // Tested before multiplying, so nothing wraps. After 922337203685477580 a digit 8 is
        // refused for a positive number but accepted for a negative one.
        if (magnitude > (limit - digit) / 10)
            return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    // The lowest value has no positive counterpart to negate, so it is returned directly.
    if (negative)
        return magnitude == limit ? std::numeric_limits<std::int64_t>::min() : -std::int64_t(magnitude);
    return std::int64_t(magnitude);
}
