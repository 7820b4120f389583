// One-register reads against the simulated bus: 1,000 through the driver's
// read transaction, and the same number by mbpoll as a peer reference. Prints
// the mean time per transaction and its ratio to the floor of 10 ms (the pause
// after each request; the line time on a pseudo-terminal is near zero).
#include "sim_bus.h"
#include "services/serial_port.h"
#include "services/xqt518nw.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>

namespace {

constexpr int READS = 1000;
constexpr double FLOOR_MS = 10.0;

struct NullSink : TraceSink {
    void log_message(const QString &) override {}
};

void report(const char *who, double total_ms, int reads)
{
    const double mean = total_ms / reads;
    std::printf("%-8s %d reads  %8.1f ms  mean %6.3f ms per transaction  ratio to 10 ms floor %.3f\n", who, reads,
                total_ms, mean, mean / FLOOR_MS);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    SimBus bus;
    bus.add_node(1, 1);
    bus.start();

    try {
        NullSink sink;
        SerialPort port(bus.port_name(), 115200, QStringLiteral("N"), 8, 1.0, 200);
        XQT518NW driver(&port, &sink);
        int failed = 0;
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < READS; ++i)
            if (!driver.read_data(1, Xqt518Nw_Address::MODBUS_SLAVE_ADDRESS, 1))
                ++failed;
        report("driver", timer.nsecsElapsed() / 1e6, READS);
        if (failed)
            std::printf("driver: %d reads without a valid reply\n", failed);
    } catch (const std::exception &e) {
        std::printf("driver: failed: %s\n", e.what());
    }

    if (QStandardPaths::findExecutable(QStringLiteral("mbpoll")).isEmpty()) {
        std::printf("mbpoll: not installed, no peer figure\n");
        return 0;
    }
    // mbpoll polls until stopped, waiting its poll rate (at least 10 ms) after
    // each reply; the bus's receive times give the pace of its transactions.
    bus.clear_frames();
    QProcess mbpoll;
    mbpoll.setStandardOutputFile(QProcess::nullDevice());
    mbpoll.start(QStringLiteral("mbpoll"), {"-m", "rtu", "-b", "115200", "-P", "none", "-0", "-t", "4", "-a", "1", "-r",
                                            "8232", "-c", "1", "-l", "10", bus.port_name()});
    const bool done = bus.wait_for_frames(READS + 1, 60000);
    mbpoll.kill();
    mbpoll.waitForFinished();
    if (!done) {
        std::printf("mbpoll: only %d reads within 60 s\n", bus.frame_count());
        return 1;
    }
    const auto frames = bus.frames();
    const double total_ms =
        std::chrono::duration<double, std::milli>(frames[READS].received_at - frames[0].received_at).count();
    report("mbpoll", total_ms, READS);
    return 0;
}
