// Time of one exchange of the driver against the simulated bus on a
// pseudo-terminal, through the real SerialPort: a one-register read, a
// single-register write and a 32-bit write, each repeated. The floor of an
// exchange is the driver's 10 ms pause (the line time of a pseudo-terminal is
// nearly zero).
#include "services/serial_port.h"
#include "services/xqt518nw.h"
#include "sim_bus.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {
struct NullSink : TraceSink {
    void log_message(const QString &) override {}
};
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
    SimBus bus;
    bus.start();
    bus.add_node(1, 1);
    SerialPort port(bus.port_name(), 115200, QStringLiteral("N"), 8, 1.0);
    NullSink sink;
    XQT518NW driver(&port, &sink);
    const double floor_ms = 10.0;

    auto measure = [&](const char *what, int exchanges, auto &&exchange) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < rounds; ++i)
            exchange(i);
        const double per = double(timer.nsecsElapsed()) / 1e6 / rounds;
        const double floor = floor_ms * exchanges;
        std::printf("%-28s %8.3f ms per call  (floor %.1f ms, ratio %.2f)\n", what, per, floor, per / floor);
    };
    measure("read 1 register", 1, [&](int) {
        if (!driver.read_data(1, Xqt518Nw_Address::GROUP_ID, 1))
            std::abort();
    });
    measure("read 8 registers", 1, [&](int) {
        if (!driver.read_data(1, Xqt518Nw_Address::DEVICE_NAME, 8))
            std::abort();
    });
    measure("write 1 register", 1, [&](int i) { driver.write_data(1, Xqt518Nw_Address::GROUP_ID, i & 0xFF); });
    measure("write 2 registers", 1, [&](int i) {
        driver.write_data_many(1, Xqt518Nw_Address::MAX_SPEED, 2, QByteArray("\0\0\x03", 3) + char(i));
    });
    measure("read_all_param (32 reads)", 32, [&](int) { driver.read_all_param(1, 1); });
    return 0;
}
