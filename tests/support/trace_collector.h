#pragma once
// A trace sink that keeps every line, from any thread.
#include "modbus/trace_sink.h"

#include <QStringList>

#include <mutex>

class TraceCollector : public TraceSink {
public:
    void log_message(const QString &message) override
    {
        std::lock_guard lock(mutex_);
        lines_ << message;
    }
    QStringList lines() const
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    void clear()
    {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }
    // The lines without their time stamps ("HH:MM:SS.mmm "), for comparing.
    QStringList untimed() const;

private:
    mutable std::mutex mutex_;
    QStringList lines_;
};
