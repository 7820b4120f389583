// The bus monitor's figures:
//  - the ceiling: bytes a second the framer alone, and the framer with the
//    pairing, decoding and counting (BusMonitor fed directly), take in from a
//    realistic mix of traffic (target: at least 1 MB/s, about 100 times what a
//    fully loaded 115200-baud line carries);
//  - CPU of `zorvctl monitor` listening on the tap of xqt518nw-sim while a
//    master keeps the simulated bus at about 10,000 bytes a second, as a
//    saturated 115200-baud line would (target: under 5 % of a core);
//  - memory after an hour of such traffic, the hour compressed in time (36 MB
//    fed with the time stamps of an hour) through the monitor and the window's
//    ring-bounded transaction table, against the memory after its first minute.
//
//   bench_monitor [CPU_SECONDS]
#include "bench_support.h"

#include "modbus/modbus_rtu.h"
#include "modbus/rtu_framer.h"
#include "model/xqt518nw_address.h"
#include "services/bus_monitor.h"
#include "views/monitor/transaction_model.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <termios.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <random>

using namespace bench;
namespace rtu = modbus_rtu;
using A = Xqt518Nw_Address;

namespace {

// A mix of transactions as a PLC makes them: status reads, 32-bit position
// reads, writes of one and two registers, now and then an exception.
QByteArray traffic(qsizetype bytes)
{
    std::mt19937 random(7);
    QByteArray out;
    out.reserve(bytes + 64);
    while (out.size() < bytes) {
        const int node = 1 + int(random() % 8);
        switch (random() % 5) {
        case 0:
        case 1: {
            const QByteArray q = rtu::read_request(node, value(A::MOTOR_POSITION), 2);
            out += q + rtu::read_reply(node, rtu::u32_bytes(random()));
            break;
        }
        case 2: {
            const QByteArray q = rtu::write_single_request(node, value(A::WORK_MODE), random() % 4);
            out += q + rtu::write_reply(q);
            break;
        }
        case 3: {
            const QByteArray q = rtu::write_many_request(node, value(A::MAX_SPEED), 2, rtu::u32_bytes(random() % 5000));
            out += q + rtu::write_reply(q);
            break;
        }
        default: {
            const QByteArray q = rtu::read_request(node, value(A::ERROR_STATUS), 2);
            out += q + ((random() % 10) ? rtu::read_reply(node, rtu::u32_bytes(0)) : rtu::exception_reply(node, 3, 2));
            break;
        }
        }
    }
    return out;
}

double framer_rate(const QByteArray &data)
{
    std::vector<double> rates;
    for (int run = 0; run < 5; ++run) {
        RtuFramer framer(115200);
        std::vector<RtuFrame> out;
        QElapsedTimer t;
        t.start();
        std::int64_t us = 0;
        for (qsizetype at = 0; at < data.size(); at += 64) {
            framer.feed(data.constData() + at, std::min<qsizetype>(64, data.size() - at), us += 5600, out);
            out.clear();
        }
        framer.finish(out);
        rates.push_back(double(data.size()) / (double(t.nsecsElapsed()) / 1e9));
    }
    return median(rates);
}

double monitor_rate(const QByteArray &data)
{
    std::vector<double> rates;
    for (int run = 0; run < 5; ++run) {
        BusMonitor monitor;
        QElapsedTimer t;
        t.start();
        std::int64_t us = 0;
        for (qsizetype at = 0; at < data.size(); at += 64)
            monitor.take_bytes(data.constData() + at, std::min<qsizetype>(64, data.size() - at), us += 5600);
        monitor.finish();
        rates.push_back(double(data.size()) / (double(t.nsecsElapsed()) / 1e9));
        if (run == 0)
            detail("monitor ceiling run: %llu transactions, %llu unframed bytes", (unsigned long long)monitor.counts().transactions,
                   (unsigned long long)monitor.counts().framer.unframed_bytes);
    }
    return median(rates);
}

int open_raw(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY);
    if (fd < 0)
        throw std::runtime_error("cannot open " + path.toStdString());
    termios tio{};
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    tcsetattr(fd, TCSANOW, &tio);
    return fd;
}

// zorvctl monitor on the tap while this process keeps the bus at `rate` bytes a second.
void cpu_at_saturated_bus(int seconds)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/..");
    QTemporaryDir tmp;
    const QString link = tmp.filePath(QStringLiteral("bus")), tap = tmp.filePath(QStringLiteral("tap"));
    QProcess sim;
    sim.start(dir + QStringLiteral("/xqt518nw-sim"), {"--nodes", "1,2,3", "--link", link, "--tap", tap});
    if (!sim.waitForReadyRead(5000))
        throw std::runtime_error("xqt518nw-sim did not start");
    QProcess ctl;
    ctl.setStandardOutputFile(QProcess::nullDevice());
    ctl.start(dir + QStringLiteral("/zorvctl"), {"monitor", "--port", tap, "--baud", "115200"});
    if (!ctl.waitForStarted())
        throw std::runtime_error("zorvctl did not start");
    QThread::msleep(500);
    const int fd = open_raw(link);
    const double rate = 10000; // bytes a second on a saturated 115200-baud line
    const double cpu_before = cpu_seconds_of(ctl.processId());
    const auto start = std::chrono::steady_clock::now();
    std::uint64_t sent = 0;
    int node = 1;
    char reply[64];
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(seconds)) {
        const QByteArray q = rtu::read_request(node, value(A::MOTOR_POSITION), 2);
        node = node % 3 + 1;
        if (::write(fd, q.constData(), q.size()) != q.size())
            break;
        int got = 0;
        while (got < 9) {
            const ssize_t n = ::read(fd, reply + got, sizeof reply - got);
            if (n <= 0)
                break;
            got += int(n);
        }
        sent += q.size() + got;
        // Pace to the rate.
        const auto due = start + std::chrono::microseconds(std::int64_t(double(sent) / rate * 1e6));
        std::this_thread::sleep_until(due);
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = cpu_seconds_of(ctl.processId()) - cpu_before;
    ::close(fd);
    ::kill(pid_t(ctl.processId()), SIGINT);
    ctl.waitForFinished(5000);
    sim.terminate();
    sim.waitForFinished(5000);
    const double share = 100.0 * cpu / elapsed;
    detail("monitor CPU: %.3f s of CPU in %.1f s, %.0f bytes/s on the bus", cpu, elapsed, double(sent) / elapsed);
    print_row({QStringLiteral("monitor CPU, zorvctl monitor on a saturated bus (%1 bytes/s)").arg(qRound(double(sent) / elapsed)),
               QStringLiteral("%1 s (%2 % of a core)").arg(cpu, 0, 'f', 3).arg(share, 0, 'f', 2), {}, {}, QStringLiteral("< 5 %"),
               {}, {}});
}

void memory_after_an_hour()
{
    // 10,000 bytes a second for an hour, fed a simulated minute at a time.
    const QByteArray minute = traffic(600000);
    BusMonitor monitor;
    TransactionModel model; // the window's table, ring-bounded
    QObject::connect(&monitor, &BusMonitor::transactions, &model, &TransactionModel::append);
    std::int64_t us = 0;
    double rss_minute = 0;
    QElapsedTimer t;
    t.start();
    const double rss_start = rss_bytes();
    for (int m = 0; m < 60; ++m) {
        for (qsizetype at = 0; at < minute.size(); at += 64) {
            monitor.take_bytes(minute.constData() + at, std::min<qsizetype>(64, minute.size() - at), us += 6400);
            if (at % 6400 == 0) { // the window's batches, ten a second of line time
                monitor.idle(us);
                monitor.flush();
            }
        }
        if (m == 0)
            rss_minute = rss_bytes();
    }
    monitor.finish();
    const double rss_hour = rss_bytes();
    detail("monitor hour: %llu transactions in %.1f s, %d rows kept, rss start %.1f MiB, minute %.1f MiB, hour %.1f MiB",
           (unsigned long long)monitor.counts().transactions, t.elapsed() / 1000.0, model.rowCount(), rss_start / 1048576,
           rss_minute / 1048576, rss_hour / 1048576);
    print_row({QStringLiteral("monitor memory after 1 simulated hour (36 MB, table of %1 rows)").arg(model.capacity()),
               mib(rss_hour - rss_start), {}, {}, {}, {}, {}});
    print_row({QStringLiteral("monitor memory growth from minute 1 to hour 1"), mib(rss_hour - rss_minute),
               mib(rss_minute - rss_start), ratio(rss_hour - rss_start, rss_minute - rss_start), QStringLiteral("<= 1.5"), {}, {}});
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int cpu_seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    try {
        const QByteArray data = traffic(8 * 1024 * 1024);
        const double framed = framer_rate(data);
        const double monitored = monitor_rate(data);
        detail("framer alone %.2f MB/s, monitor %.2f MB/s", framed / 1e6, monitored / 1e6);
        print_row({QStringLiteral("monitor framer alone, bytes/s"), QStringLiteral("%1 MB/s").arg(framed / 1e6, 0, 'f', 2),
                   QStringLiteral("1 MB/s"), QString::number(1e6 / framed, 'f', 3), QStringLiteral("<= 1"), {}, {}});
        print_row({QStringLiteral("monitor framer + pairing + decoding, bytes/s"),
                   QStringLiteral("%1 MB/s").arg(monitored / 1e6, 0, 'f', 2), QStringLiteral("1 MB/s"),
                   QString::number(1e6 / monitored, 'f', 3), QStringLiteral("<= 1"), {}, {}});
        cpu_at_saturated_bus(cpu_seconds);
        memory_after_an_hour();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_monitor: %s\n", e.what());
        return 1;
    }
    return 0;
}
