/*
 * Checks numbers and field texts against a register's bounds. Text is parsed first and then takes
 * the same path as a plain number through checked(), so both are refused with the same RangeError.
 */
#include "views/shared/register_range.h"

#include "core/errors.h"
#include "device/register_table.h"
#include "views/shared/decimal_text.h"

#include <QIntValidator>

RegisterRange RegisterRange::of(Xqt518Nw_Address address)
{
    const RegisterRow &row = register_table::row(address);
    return {row.min, row.max};
}

std::int64_t RegisterRange::checked(std::int64_t value, const QString &field) const
{
    // Both bounds are allowed: with 0..65535, 65535 passes and 65536 throws.
    if (value < minimum_ || value > maximum_)
        throw RangeError(
            tr("%1 %2 超出范围 %3..%4").arg(field).arg(value).arg(minimum_).arg(maximum_).toStdString());
    return value;
}

std::int64_t RegisterRange::value_of(const QString &text, const QString &field) const
{
    return checked(DecimalText::to_integer(text, field), field);
}

QIntValidator *RegisterRange::validator(QObject *parent) const
{
    // QIntValidator takes int bounds, so the range must fit in 32 bits, as signed32() just does.
    return new QIntValidator(static_cast<int>(minimum_), static_cast<int>(maximum_), parent);
}

QString RegisterRange::field_name(const QString &label)
{
    QString name = label.trimmed();
    while (name.endsWith(u'：') || name.endsWith(u':'))
        name.chop(1);
    // Trims again for a blank that stood before the colon.
    return name.trimmed();
}
