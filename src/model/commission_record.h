#pragma once
// One controller addressed during commissioning: when, the id and line speed
// it was given, who it says it is, and how it went. Kept in the
// commissioning record (commission_log) as a CSV row or a JSON line.
#include <QDateTime>
#include <QJsonObject>
#include <QString>

struct CommissionRecord {
    QDateTime time;
    int factory_id = 1;
    int id = 0; // the id it answers at now: the new one, or the factory id when the change failed
    int baud = 0;
    QString name;
    QString hardware_version;
    QString software_version;
    bool ok = false;
    // How it went: "ok", or why the unit is not done ("no_reply", ...) and the
    // words for it.
    QString failure_kind;
    QString outcome;

    // The CSV header line's fields, in order.
    static QString csv_header();
    // One CSV line, without its line end.
    QString csv_line() const;
    // {"node", "ok", "factory_id", "time", "baud", "name", "hardware_version",
    //  "software_version", "outcome"} and "error" when it failed.
    QJsonObject json() const;
};
