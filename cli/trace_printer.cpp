#include "trace_printer.h"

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
    // The text is made only when it is printed.
    if (print_)
        log_message(frame.text());
}
