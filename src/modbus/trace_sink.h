#pragma once
// Where the driver and the services write what the log view shows: frames of
// the wire trace and status lines. Both may be called from any thread and must
// not block. A sink that keeps only text gets each frame as its trace line.
#include "modbus/trace_frame.h"

#include <QString>

class TraceSink {
public:
    virtual ~TraceSink() = default;
    virtual void log_message(const QString &message) = 0;
    virtual void log_frame(const TraceFrame &frame) { log_message(frame.text()); }
};
