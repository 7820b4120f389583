#include "trace_printer.h"

#include "model/frame_decoder.h"
#include "modbus/trace_frame.h"

#include <cstdio>

void TracePrinter::log_message(const QString &message)
{
    if (!print_)
        return;
    // One call per line: lines from the worker and the main thread never mix.
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
}

void TracePrinter::log_frame(const TraceFrame &frame)
{
    if (dry_run_) {
        // The echoes a dry run makes up are never shown.
        if (!frame.sent)
            return;
        const QString line = frame.text();
        const QString meaning = FrameDecoder::decode(frame);
        if (keep_) {
            std::lock_guard lock(mutex_);
            requests_ << line;
            decoded_ << meaning;
        } else {
            std::fprintf(stdout, "%s  %s\n", line.toLocal8Bit().constData(), meaning.toLocal8Bit().constData());
            std::fflush(stdout);
        }
        return;
    }
    // The text is made only when it is printed.
    if (print_)
        log_message(frame.text());
}

QStringList TracePrinter::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

QStringList TracePrinter::decoded_requests() const
{
    std::lock_guard lock(mutex_);
    return decoded_;
}
