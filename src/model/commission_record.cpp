/*
 * Turns one commissioning result into a CSV row or a JSON object; on success both write "ok"
 * whatever outcome holds. CommissionLog compares a file's first line with csv_header, so changing
 * the header makes it refuse existing CSV files.
 */
#include "model/commission_record.h"

#include "core/csv_field.h"

#include <QStringList>

QString CommissionRecord::csv_header()
{
    return QStringLiteral("time,id,baud,name,hardware_version,software_version,outcome");
}

QString CommissionRecord::csv_line() const
{
    // The order must match csv_header by hand. The factory id and failure kind appear only in the
    // JSON.
    const QStringList fields{time.toString(Qt::ISODate), QString::number(id), QString::number(baud), name,
                             hardware_version, software_version, ok ? QStringLiteral("ok") : outcome};
    QStringList quoted;
    for (const QString &f : fields)
        quoted << csv_field(f);
    return quoted.join(u',');
}

QJsonObject CommissionRecord::json() const
{
    QJsonObject o{{"node", id},
                  {"ok", ok},
                  {"factory_id", factory_id},
                  {"time", time.toString(Qt::ISODate)},
                  {"baud", baud},
                  {"name", name},
                  {"hardware_version", hardware_version},
                  {"software_version", software_version},
                  {"outcome", ok ? QStringLiteral("ok") : outcome}};
    // The three empty values are written as JSON nulls, so the keys are present in each error
    // object.
    if (!ok)
        o["error"] = QJsonObject{{"kind", failure_kind.isEmpty() ? QStringLiteral("error") : failure_kind},
                                 {"step", QJsonValue()},
                                 {"register", QJsonValue()},
                                 {"exception", QJsonValue()},
                                 {"message", outcome}};
    return o;
}
