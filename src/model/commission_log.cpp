/*
 * Grows a record file by rewriting it whole: append reads the old bytes, adds one line in the
 * format the path's suffix selects, and hands everything to write_whole_file. problem looks at the
 * same path beforehand and writes nothing. append does not repeat the header check, so problem has
 * to be asked first.
 */
#include "model/commission_log.h"

#include "core/whole_file.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>

bool CommissionLog::json_lines() const
{
    return path_.endsWith(QLatin1String(".jsonl"), Qt::CaseInsensitive);
}

QString CommissionLog::problem() const
{
    if (path_.trimmed().isEmpty())
        return tr("没有选择记录文件");
    const QFileInfo info(path_);
    if (info.exists() && !info.isFile())
        return tr("%1 不是文件").arg(path_);
    if (!info.absoluteDir().exists())
        return tr("文件夹 %1 不存在").arg(info.absolutePath());
    // A file not there yet gets its header from append, and JSON lines have no header to compare.
    if (!info.exists() || json_lines())
        return {};
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly))
        return tr("无法读取 %1: %2").arg(path_, file.errorString());
    // Trimming drops the line end, CR LF included, before the comparison.
    const QString first = QString::fromUtf8(file.readLine()).trimmed();
    if (!first.isEmpty() && first != CommissionRecord::csv_header())
        return tr("%1 不是调试记录文件 (第一行应为 %2), 不会写入").arg(path_, CommissionRecord::csv_header());
    return {};
}

QString CommissionLog::append(const CommissionRecord &record, const QJsonObject &json) const
{
    QByteArray bytes;
    QFile file(path_);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            return tr("无法读取 %1: %2").arg(path_, file.errorString());
        bytes = file.readAll();
        file.close();
    }
    // Without this, a last line lacking its line end would run together with the new record.
    if (!bytes.isEmpty() && !bytes.endsWith('\n'))
        bytes += '\n';
    if (json_lines()) {
        bytes += QJsonDocument(json.isEmpty() ? record.json() : json).toJson(QJsonDocument::Compact) + '\n';
    } else {
        if (bytes.isEmpty())
            bytes += CommissionRecord::csv_header().toUtf8() + '\n';
        bytes += record.csv_line().toUtf8() + '\n';
    }
    return write_whole_file(path_, bytes);
}
