/*
 * Strips leading stamps from a copy of the collected lines, leaving the stored ones unchanged.
 */
#include "support/trace_collector.h"

#include <QRegularExpression>

QStringList TraceCollector::untimed() const
{
    static const QRegularExpression stamp(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} "));
    QStringList out;
    for (QString line : lines())
        out << line.remove(stamp);
    return out;
}
