#pragma once
// One frame of the wire trace: sent (a request) or received (what came back,
// possibly nothing), its bytes and when it crossed the line. The driver hands
// frames to its trace sink; text is made only where a frame is shown or saved.
#include "modbus/trace_origin.h"

#include <QByteArray>
#include <QString>
#include <QTime>

#include <chrono>

struct TraceFrame {
    bool sent = false; // ">>>" (a request), otherwise "<<<" (what came back)
    QByteArray bytes;
    std::chrono::system_clock::time_point time{};
    TraceOrigin origin = TraceOrigin::User;

    // "HH:mm:ss.zzz >>> 01 03 20 28 00 01 0F C2" (the prefix and one space
    // when nothing came back).
    QString text() const;

    // The trace line for bytes at a given time of day.
    static QString line(const QTime &time, const QString &prefix, const QByteArray &bytes);
    // The local time of day of a clock reading, milliseconds truncated (never rounded).
    static QTime time_of_day(std::chrono::system_clock::time_point when);
};
