// read_all_param for a type 1 controller against the simulated bus, through
// the real serial port: prints the time of one whole-parameter read and its
// ratio to the floor of 32 transactions x 10 ms (the pause of each one; the
// bytes' time on a pseudo-terminal is nearly zero).
//
// Usage: bench_read_all_param [runs]   (default 20)
#include "core/task_loop.h"
#include "core/thread_call.h"
#include "services/request_service.h"
#include "services/trace_sink.h"
#include "sim_bus.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
class NullSink : public TraceSink {
public:
    void log_message(const QString &) override {}
};
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 20;

    SimBus bus;
    bus.start();
    bus.add_node({1, 1, "XQT518NW"});

    // The port is opened and used on the I/O worker, as in the program.
    TaskLoop loop;
    start_event_loop(&loop);
    NullSink sink;
    RequestService service(&sink);
    const QString port = bus.port_name();
    call_on_thread_of(&loop, [&] { service.connect_serial(port, 115200, "N", 8, 1); });

    std::vector<double> times;
    for (int i = 0; i < runs + 1; ++i) {
        const double ms = call_on_thread_of(&loop, [&] {
            QElapsedTimer timer;
            timer.start();
            service.read_all_param(1, 1);
            return timer.nsecsElapsed() / 1e6;
        });
        if (i > 0) // the first run warms the port up
            times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    const double floor_ms = 32 * 10.0;
    const double median = times[times.size() / 2];
    const double best = times.front();
    const double worst = times.back();
    std::printf("read_all_param, type 1, %d runs: median %.1f ms, best %.1f ms, worst %.1f ms\n", runs, median,
                best, worst);
    std::printf("floor 32 x 10 ms = %.0f ms; ratio median %.3f, best %.3f, worst %.3f (target < 1.15)\n", floor_ms,
                median / floor_ms, best / floor_ms, worst / floor_ms);
    std::printf("frames received by the bus: %d\n", bus.frame_count());
    bus.stop();
    std::fflush(stdout);
    std::_Exit(0); // the worker thread is never joined
}
