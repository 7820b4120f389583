/*
 * Escapes one text for a CSV row: a"b becomes "a""b", outer quotes included.
 */
#include "core/csv_field.h"

QString csv_field(const QString &text)
{
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n'))
        return text;
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}
