#pragma once
// The trace sink of the command line. With --trace every frame and status
// line the driver and the services log goes to standard error as the log
// view would show it; without it nothing is printed. Nothing is learned from
// these lines: what a controller acknowledged comes from the operations'
// outcomes.
#include "services/trace_sink.h"

class TracePrinter : public TraceSink {
public:
    explicit TracePrinter(bool print) : print_(print) {}

    void log_message(const QString &message) override;
    void log_frame(const TraceFrame &frame) override;

private:
    const bool print_;
};
