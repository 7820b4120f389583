#pragma once
// The commissioning record: a file to which every controller addressed is
// added as it is done. CSV with a header line, or, for a name ending in
// ".jsonl", one JSON object per line. The file is replaced whole at each
// record (the records before it and the new one) or left as it was, with
// the reason; an existing file is added to, never emptied.
#include "model/commission_record.h"

#include <QCoreApplication>
#include <QString>

class CommissionLog {
    Q_DECLARE_TR_FUNCTIONS(CommissionLog)
public:
    explicit CommissionLog(QString path) : path_(std::move(path)) {}

    const QString &path() const { return path_; }
    bool json_lines() const;
    // Why records cannot be added to the file (an existing CSV file with
    // another header, a folder that does not exist), or an empty text.
    // Checked before the first controller is touched.
    QString problem() const;
    // Adds the record: CSV, or the JSON object given (the record's own when
    // empty). Empty on success, else the reason; the file is then as it was.
    QString append(const CommissionRecord &record, const QJsonObject &json = {}) const;

private:
    QString path_;
};
