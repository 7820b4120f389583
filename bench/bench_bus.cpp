// The bus: the quick scan (30 ms a reply) of ids 1 to 126 with three nodes
// answering, against its floor; and one-register reads over TCP on loopback
// (ser2net in front of the simulated bus) against the same reads over the
// pseudo-terminal. The main window is built as the program builds it
// (offscreen); the simulated bus runs as a process of its own.
//
// Usage: bench_bus [--reads N] [--scan-runs N]   (from the build folder)
#include "bench_support.h"

#include "core/task_loop.h"
#include "model/scan_options.h"
#include "views/main_window/main_window.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QListWidget>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

using namespace bench;

namespace {

void settle(int milliseconds)
{
    QEventLoop wait;
    QTimer::singleShot(milliseconds, &wait, &QEventLoop::quit);
    wait.exec();
}

// Runs fn on the I/O worker, the GUI thread serving its events meanwhile.
void on_worker(MainWindowApp *window, std::function<void()> fn)
{
    QEventLoop wait;
    std::exception_ptr failure;
    window->loop->submit_call(std::move(fn), [&](std::exception_ptr outcome) {
        failure = outcome;
        QMetaObject::invokeMethod(&wait, &QEventLoop::quit, Qt::QueuedConnection);
    });
    wait.exec();
    if (failure)
        std::rethrow_exception(failure);
}

void connect_to(MainWindowApp *window, const QString &port)
{
    on_worker(window, [&] { window->request_service->connect_serial(port, 115200, QStringLiteral("N"), 8, 1.0); });
    window->is_connected = true;
}

// Median time of one one-register read, in milliseconds.
double one_register_read_ms(MainWindowApp *window, int reads)
{
    std::vector<double> times;
    times.reserve(std::size_t(reads));
    RequestService *rs = window->request_service;
    on_worker(window, [&] {
        for (int i = 0; i < reads; ++i) {
            QElapsedTimer t;
            t.start();
            if (!rs->driver()->read_data(1, Xqt518Nw_Address::GROUP_ID, 1))
                throw std::runtime_error("a read got no reply");
            times.push_back(t.nsecsElapsed() / 1e6);
        }
    });
    return median(times);
}

// ser2net bridging the device to a free port of 127.0.0.1; empty when not installed.
class Ser2Net {
public:
    explicit Ser2Net(const QString &device)
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("ser2net"), {QStringLiteral("/usr/sbin")});
        if (program.isEmpty())
            return;
        {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            port_ = probe.serverPort();
        }
        QFile config(dir_.filePath(QStringLiteral("ser2net.yaml")));
        config.open(QIODevice::WriteOnly);
        config.write(QStringLiteral("connection: &bus\n  accepter: tcp,127.0.0.1,%1\n  connector: serialdev,%2,115200n81,local\n")
                         .arg(port_)
                         .arg(device)
                         .toUtf8());
        config.close();
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(program, {QStringLiteral("-n"), QStringLiteral("-c"), config.fileName(), QStringLiteral("-P"),
                                 dir_.filePath(QStringLiteral("pid"))});
        for (int i = 0; i < 100; ++i) {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, quint16(port_));
            if (s.waitForConnected(100))
                return;
            settle(50);
        }
        port_ = 0;
    }
    ~Ser2Net()
    {
        process_.terminate();
        process_.waitForFinished(5000);
    }
    QString url() const { return port_ ? QStringLiteral("tcp://127.0.0.1:%1").arg(port_) : QString(); }

private:
    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    auto *loop = new TaskLoop();
    start_event_loop(loop);
    QApplication app(argc, argv);
    int reads = 1000;
    int scan_runs = 3;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--reads")
            reads = std::max(1, args[i + 1].toInt());
        else if (args[i] == u"--scan-runs")
            scan_runs = std::max(1, args[i + 1].toInt());
    }
    const QString build_dir = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).absolutePath();
    if (!QDir(QStringLiteral("resources")).exists())
        QDir::setCurrent(build_dir);
    auto *window = new MainWindowApp(&app, loop);
    window->show();
    settle(500);

    try {
        const SimProcess sim(build_dir + QStringLiteral("/xqt518nw-sim"), QStringLiteral("1,2,5"));
        connect_to(window, sim.port());

        // 123 silent ids: the probe's pause and its read time-out; the three
        // that answer: the probe and the name read.
        const double floor_ms = 123 * (10.0 + 30.0) + 3 * (2 * 10.0);
        std::vector<double> times;
        for (int run = 0; run < scan_runs; ++run) {
            QElapsedTimer timer;
            timer.start();
            window->scan_stations_with(ScanOptions::quick_preset());
            times.push_back(timer.nsecsElapsed() / 1e6);
            detail("quick scan %d: %.0f ms, %d stations", run + 1, times.back(), int(window->station_list->count()));
        }
        const double measured = median(times);
        print_row({QStringLiteral("quick scan of ids 1..126, 3 answering"), ms(measured, 0), ms(floor_ms, 0),
                   ratio(measured, floor_ms), QStringLiteral("<= 1.10"), QString(), QString()});

        const double pty_ms = one_register_read_ms(window, reads);
        const Ser2Net server(sim.port());
        if (server.url().isEmpty()) {
            detail("ser2net is not installed: no TCP figure");
        } else {
            connect_to(window, server.url());
            const double tcp_ms = one_register_read_ms(window, reads);
            print_row({QStringLiteral("one-register read over the pseudo-terminal"), ms(pty_ms, 3), ms(10.0, 3),
                       ratio(pty_ms, 10.0), QString(), QString(), QString()});
            print_row({QStringLiteral("one-register read over TCP (ser2net, loopback)"), ms(tcp_ms, 3), ms(pty_ms, 3),
                       ratio(tcp_ms, pty_ms), QString(), QString(), QString()});
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_bus: %s\n", e.what());
        return 1;
    }
    delete window;
    return 0;
}
