// The bus monitor's figures:
//  - the ceiling: bytes a second (of the thread's CPU time, so that a busy
//    machine does not halve it) the framer alone, and the framer with the
//    pairing, decoding and counting (BusMonitor fed directly), take in from a
//    realistic mix of traffic (targets: 100 MB/s and 10 MB/s, thousands of
//    times what a fully loaded 115200-baud line carries);
//  - transactions heard right per 10,000 on the simulated bus made a real
//    115200-baud line, its tap handed over as a USB adapter does (16 ms
//    batches, 32 ms batches, 16 ms batches with a noise byte after every
//    frame), while a master mixes functions 1, 3, 4, 5, 6 and 16, broadcasts,
//    an absent node, exceptions, dropped and spoilt replies (target: at most
//    5 of 10,000 wrong, missed or extra);
//  - CPU of `zorvctl monitor` listening on the tap of xqt518nw-sim while a
//    master keeps the simulated bus at about 10,000 bytes a second, as a
//    saturated 115200-baud line would (target: under 5 % of a core);
//  - memory after an hour of such traffic, the hour compressed in time (36 MB
//    fed with the time stamps of an hour) through the monitor and the window's
//    ring-bounded transaction table, against the memory after its first minute.
//
//   bench_monitor [CPU_SECONDS] [--only throughput,right,cpu,memory]
//                 [--count N] [--load THREADS] [--shots DIR] [--english]
//
// --load keeps THREADS threads busy while the transactions are counted (a
// loaded machine); --shots shows the monitor window for the 16 ms row (run it
// under Xvfb at 1320x700) and saves its tabs and the screen in DIR after the
// 10,000 transactions; --english shows it in English (resources/i18n/en_US.qm
// of the build).
#include "bench_support.h"

#include "core/startup.h"

#include "sim_bus.h"
#include "sim_heard.h"

#include "modbus/modbus_rtu.h"
#include "modbus/rtu_framer.h"
#include "device/xqt518nw_address.h"
#include "services/bus_monitor.h"
#include "views/monitor/bus_monitor_window.h"
#include "views/monitor/transaction_model.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMutex>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>

#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <ctime>
#include <functional>
#include <thread>
#include <random>

using namespace bench;
namespace rtu = modbus_rtu;
using A = Xqt518Nw_Address;

namespace {

// CPU time of the calling thread: rates per second of CPU hold on a machine
// that other work keeps busy.
double cpu_seconds_thread()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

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
        const double cpu_start = cpu_seconds_thread();
        std::int64_t us = 0;
        for (qsizetype at = 0; at < data.size(); at += 64) {
            framer.feed(data.constData() + at, std::min<qsizetype>(64, data.size() - at), us += 5600, out);
            out.clear();
        }
        framer.finish(out);
        rates.push_back(double(data.size()) / (cpu_seconds_thread() - cpu_start));
    }
    return median(rates);
}

double monitor_rate(const QByteArray &data)
{
    std::vector<double> rates;
    for (int run = 0; run < 5; ++run) {
        BusMonitor monitor;
        const double cpu_start = cpu_seconds_thread();
        std::int64_t us = 0;
        for (qsizetype at = 0; at < data.size(); at += 64) {
            monitor.take_bytes(data.constData() + at, std::min<qsizetype>(64, data.size() - at), us += 5600);
            if (at % 1024 == 0) // the monitor's batches, as its timer hands them out
                monitor.flush();
        }
        monitor.finish();
        rates.push_back(double(data.size()) / (cpu_seconds_thread() - cpu_start));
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

// --- transactions heard right on a real line ----------------------------

// The master's requests: polls of three nodes, longer reads, writes of one
// and two registers, functions the controllers refuse (1, 4, 5), a register
// answered with an exception, a broadcast and now and then an absent node.
QByteArray master_request(int i, std::mt19937 &random)
{
    const int node = 1 + int(random() % 3);
    switch (i % 20) {
    case 0: case 1: case 2: case 3: case 4: case 5:
        return rtu::read_request(node, value(A::MOTOR_POSITION), 2);
    case 6: case 7:
        return rtu::read_request(node, value(A::ERROR_STATUS), std::array{1, 10, 40, 93}[random() % 4]);
    case 8: case 9: case 10:
        return rtu::write_single_request(node, value(A::WORK_MODE), random() % 4);
    case 11: case 12:
        return rtu::write_many_request(node, value(A::MAX_SPEED), 2, rtu::u32_bytes(random() % 5000));
    case 13:
        return rtu::with_crc(QByteArray(1, char(node)) + QByteArray::fromHex("0400080002"));
    case 14:
        return rtu::with_crc(QByteArray(1, char(node)) + QByteArray::fromHex("010010000A"));
    case 15:
        return rtu::with_crc(QByteArray(1, char(node)) + QByteArray::fromHex("050003FF00"));
    case 16:
        return rtu::read_request(node, value(A::PVT_MODE_CONTROL), 1); // exception 2 (a fault of the bus)
    case 17:
        return rtu::write_single_request(0, value(A::WORK_MODE), 1); // broadcast
    case 18:
        return i % 100 == 18 ? rtu::read_request(9, value(A::GROUP_ID), 1) // absent
                             : rtu::read_request(node, value(A::GROUP_ID), 1);
    default:
        return rtu::read_request(node, value(A::CONTROLLER_STATUS), 1);
    }
}

// Sends count requests on the bus's own port, each after the reply to the
// one before (or its time-out), as a master does.
void run_master(const QString &port, int count)
{
    const int fd = open_raw(port);
    std::mt19937 random(11);
    char reply[512];
    for (int i = 0; i < count; ++i) {
        const QByteArray q = master_request(i, random);
        if (::write(fd, q.constData(), q.size()) != q.size())
            break;
        const int expected = q.at(0) == 0 ? 0 : rtu::reply_length(q);
        int got = 0;
        // The reply, an exception, or nothing within 50 ms of the last byte
        // (a fast PLC's time-out).
        while (expected > 0) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                break;
            const ssize_t n = ::read(fd, reply + got, sizeof reply - got);
            if (n <= 0)
                break;
            got += int(n);
            if (got >= expected || (got >= 5 && (reply[1] & 0x80)))
                break;
        }
        // A broadcast, like a master, leaves the nodes a moment.
        std::this_thread::sleep_for(std::chrono::milliseconds(expected == 0 ? 5 : 1));
    }
    ::close(fd);
}

struct RightRun {
    HeardCheck check;
    double seconds = 0;
};

// count transactions of the master on the simulated bus made a real line,
// heard on its tap by a monitor (the window's, when one is given).
RightRun transactions_right(const TapLine &tap, int count, BusMonitorWindow *window,
                            const std::function<void()> &while_listening = {})
{
    SimBus bus;
    for (const char *fault : {"dropevery=53", "crcevery=41", "exception=24600:2"})
        bus.apply_fault(QString::fromLatin1(fault));
    bus.add_node(1, 1);
    bus.add_node(2, 1);
    bus.add_node(3, 0);
    bus.open_tap();
    bus.set_tap_line(tap);
    bus.start();

    QMutex mutex;
    std::vector<BusTransaction> heard;
    auto gather = [&](const QList<BusTransaction> &batch) {
        QMutexLocker lock(&mutex);
        heard.insert(heard.end(), batch.begin(), batch.end());
    };
    MonitorSettings settings;
    settings.port = bus.tap_name();
    settings.baudrate = tap.baudrate;
    std::unique_ptr<QThread> thread;
    BusMonitor *monitor = nullptr;
    if (window) {
        window->port_combo->setCurrentText(bus.tap_name());
        window->baud_combo->setCurrentText(QString::number(tap.baudrate));
        QObject::connect(window->monitor(), &BusMonitor::transactions, window->monitor(), gather, Qt::DirectConnection);
        if (!window->start_listening())
            throw std::runtime_error("the window could not listen");
        monitor = window->monitor();
    } else {
        thread = std::make_unique<QThread>();
        thread->start();
        monitor = new BusMonitor();
        monitor->moveToThread(thread.get());
        QObject::connect(monitor, &BusMonitor::transactions, monitor, gather, Qt::DirectConnection);
        QMetaObject::invokeMethod(monitor, [&] { monitor->start(settings); }, Qt::BlockingQueuedConnection);
    }
    QElapsedTimer timer;
    timer.start();
    std::atomic<bool> done{false};
    std::thread master([&] {
        run_master(bus.port_name(), count);
        done = true;
    });
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done)
            loop.quit();
    });
    poll.start(50);
    loop.exec();
    master.join();
    const double seconds = timer.elapsed() / 1000.0;
    // The last time-out and the adapter's latency pass, then the window's table catches up.
    QTimer::singleShot(600, &loop, &QEventLoop::quit);
    loop.exec();
    if (while_listening)
        while_listening();
    if (window) {
        window->stop_listening();
    } else {
        QMetaObject::invokeMethod(monitor, [&] { monitor->stop(); }, Qt::BlockingQueuedConnection);
        thread->quit();
        thread->wait();
        delete monitor;
    }
    bus.stop();
    QMutexLocker lock(&mutex);
    return RightRun{check_heard(bus.frames(), heard), seconds};
}

void right_row(const QString &name, const TapLine &tap, int count, BusMonitorWindow *window = nullptr,
               const std::function<void()> &while_listening = {})
{
    const RightRun run = transactions_right(tap, count, window, while_listening);
    const HeardCheck &c = run.check;
    const int bad = c.wrong + c.missed + c.extra;
    detail("monitor right, %s: %d of %d right, %d wrong, %d missed, %d extra in %.1f s", name.toUtf8().constData(), c.right,
           c.expected, c.wrong, c.missed, c.extra, run.seconds);
    for (const QString &e : c.errors)
        detail("  %s", e.toUtf8().constData());
    const double per_10000 = c.expected ? 10000.0 * bad / c.expected : 0;
    print_row({QStringLiteral("monitor transactions right, %1").arg(name),
               QStringLiteral("%1 of %2").arg(c.right).arg(c.expected), {}, QString::number(per_10000, 'f', 1),
               QStringLiteral("<= 5 per 10,000 wrong"), {}, {}});
}

// Threads that keep cores busy while they live.
class Load {
public:
    explicit Load(int threads)
    {
        for (int i = 0; i < threads; ++i)
            threads_.emplace_back([this] {
                volatile std::uint64_t x = 0;
                while (!stop_)
                    x = x + 1;
            });
    }
    ~Load()
    {
        stop_ = true;
        for (auto &t : threads_)
            t.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

void save_shots(BusMonitorWindow &window, const QString &dir)
{
    QDir().mkpath(dir);
    auto *tabs = window.findChild<QTabWidget *>();
    const QStringList names{"transactions", "per-node", "last-values"};
    for (int i = 0; tabs && i < tabs->count() && i < names.size(); ++i) {
        tabs->setCurrentIndex(i);
        window.refresh();
        QCoreApplication::processEvents();
        QThread::msleep(200);
        QCoreApplication::processEvents();
        window.grab().save(dir + QStringLiteral("/monitor-%1.png").arg(names[i]));
        if (QScreen *screen = QGuiApplication::primaryScreen())
            screen->grabWindow(0).save(dir + QStringLiteral("/screen-%1.png").arg(names[i]));
    }
    if (tabs)
        tabs->setCurrentIndex(0);
    detail("monitor window %dx%d, shots in %s", window.width(), window.height(), dir.toUtf8().constData());
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int cpu_seconds = 60;
    int count = 10000;
    int load = 0;
    QString shots;
    QStringList only{"throughput", "right", "cpu", "memory"};
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == u"--only" && i + 1 < args.size())
            only = args[++i].split(u',');
        else if (a == u"--count" && i + 1 < args.size())
            count = args[++i].toInt();
        else if (a == u"--load" && i + 1 < args.size())
            load = args[++i].toInt();
        else if (a == u"--shots" && i + 1 < args.size())
            shots = args[++i];
        else if (a == u"--english")
            install_translation(&app, QCoreApplication::applicationDirPath() + QStringLiteral("/../resources/i18n/en_US.qm"));
        else
            cpu_seconds = a.toInt();
    }
    try {
        if (only.contains(u"throughput")) {
            const QByteArray data = traffic(8 * 1024 * 1024);
            const double framed = framer_rate(data);
            const double monitored = monitor_rate(data);
            detail("framer alone %.2f MB/s, monitor %.2f MB/s", framed / 1e6, monitored / 1e6);
            print_row({QStringLiteral("monitor framer alone, bytes/s"), QStringLiteral("%1 MB/s").arg(framed / 1e6, 0, 'f', 2),
                       QStringLiteral("100 MB/s"), QString::number(100e6 / framed, 'f', 3), QStringLiteral("<= 1"), {}, {}});
            print_row({QStringLiteral("monitor framer + pairing + decoding, bytes/s"),
                       QStringLiteral("%1 MB/s").arg(monitored / 1e6, 0, 'f', 2), QStringLiteral("10 MB/s"),
                       QString::number(10e6 / monitored, 'f', 3), QStringLiteral("<= 1"), {}, {}});
        }
        if (only.contains(u"right")) {
            const Load busy(load);
            detail("monitor right: %d transactions a row, %d busy threads", count, load);
            TapLine tap;
            tap.baudrate = 115200;
            tap.delivery = TapLine::Delivery::Batch;
            tap.batch_ms = 16;
            std::unique_ptr<BusMonitorWindow> window;
            if (!shots.isEmpty()) {
                MonitorSettings defaults;
                defaults.baudrate = tap.baudrate;
                window = std::make_unique<BusMonitorWindow>(defaults);
                window->show();
            }
            right_row(QStringLiteral("16 ms batches"), tap, count, window.get(), [&] {
                if (window)
                    save_shots(*window, shots);
            });
            window.reset();
            tap.batch_ms = 32;
            right_row(QStringLiteral("32 ms batches"), tap, count);
            tap.batch_ms = 16;
            tap.noise = 1;
            right_row(QStringLiteral("16 ms batches, a noise byte after every frame"), tap, count);
        }
        if (only.contains(u"cpu"))
            cpu_at_saturated_bus(cpu_seconds);
        if (only.contains(u"memory"))
            memory_after_an_hour();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_monitor: %s\n", e.what());
        return 1;
    }
    return 0;
}
