#pragma once
// The trace sink of the command line. With --trace every frame and status
// line the driver and the services log goes to standard error as the log
// view would show it; without it nothing is printed. In a dry run the
// requests (what would be sent) are the command's output: printed on
// standard output in the same format with the log's decoding beside each
// ("...  01 M MAX_SPEED = 5000"), or kept for the JSON document. Nothing
// is learned from these lines: what a controller acknowledged comes from the
// operations' outcomes.
#include "modbus/trace_sink.h"

#include <QStringList>

#include <mutex>

class TracePrinter : public TraceSink {
public:
    TracePrinter(bool print, bool dry_run, bool keep) : print_(print), dry_run_(dry_run), keep_(keep) {}

    void log_message(const QString &message) override;
    void log_frame(const TraceFrame &frame) override;

    // The requests of a dry run, when they were kept, and what each means.
    QStringList requests() const;
    QStringList decoded_requests() const;

private:
    const bool print_;
    const bool dry_run_;
    const bool keep_;
    mutable std::mutex mutex_;
    QStringList requests_;
    QStringList decoded_;
};
