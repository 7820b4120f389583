#pragma once
// Where the driver and the services write their lines for the log view.
// log_message may be called from any thread and must not block.
#include <QString>

class TraceSink {
public:
    virtual ~TraceSink() = default;
    virtual void log_message(const QString &message) = 0;
};
