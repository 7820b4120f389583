/*
 * Reads a decimal 64-bit integer from text, throwing InputError for anything else, empty or
 * overflowing text included.
 */
#include "views/decimal_text.h"

#include "core/errors.h"

std::int64_t DecimalText::to_integer(const QString &text, const QString &field)
{
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok, 10);
    if (!ok)
        throw InputError(tr("%1: \"%2\" 不是十进制整数").arg(field, text).toStdString());
    return value;
}
