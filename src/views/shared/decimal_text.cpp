/*
 * Hands the text to parse_decimal and turns a missing result into an InputError quoting field and
 * text.
 */
#include "views/shared/decimal_text.h"

#include "core/errors.h"
#include "model/decimal.h"

std::int64_t DecimalText::to_integer(const QString &text, const QString &field)
{
    const std::optional<std::int64_t> value = parse_decimal(text);
    if (!value)
        throw InputError(tr("%1: \"%2\" 不是十进制整数").arg(field, text).toStdString());
    return *value;
}
