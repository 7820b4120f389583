#include "modbus/trace_frame.h"

#include <QDateTime>

#include <algorithm>
#include <cstdint>
#include <ctime>

QString TraceFrame::text() const
{
    return line(time_of_day(time), sent ? QStringLiteral(">>>") : QStringLiteral("<<<"), bytes);
}

QTime TraceFrame::time_of_day(std::chrono::system_clock::time_point when)
{
    // localtime_r rather than QDateTime: a QDateTime in local time looks the
    // time zone up again for each call, and this runs for every trace line.
    const auto ms = std::chrono::floor<std::chrono::milliseconds>(when.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(std::chrono::floor<std::chrono::seconds>(when.time_since_epoch()).count());
    std::tm local{};
    if (!localtime_r(&seconds, &local))
        return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime).time();
    const int milliseconds = static_cast<int>(ms - static_cast<std::int64_t>(seconds) * 1000);
    return QTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), milliseconds); // 60: a leap second
}

QString TraceFrame::line(const QTime &time, const QString &prefix, const QByteArray &bytes)
{
    return time.toString(QStringLiteral("HH:mm:ss.zzz")) + u' ' + prefix + u' ' +
           QString::fromLatin1(bytes.toHex(' ').toUpper());
}
