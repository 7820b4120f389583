// Commissioning: the whole search for a lost controller (14 speeds x 247 ids,
// nobody answering) against the sum of its probes' floors (each probe's
// bytes at its speed plus its turnaround), the time to find a node at id 1
// and 115200 baud, and the bus time of addressing one new unit (from the
// moment it answered at the factory id to its record) against the floor of
// its exchanges. The request service, driver and serial port of the window
// run on an I/O worker; the bus of the searches is xqt518nw-sim as a process
// of its own, the addressing's is in this process (units are plugged in as
// the job goes).
//
// Usage: bench_commission [--quick]   (quick: the eight speeds from 9600 up)
#include "bench_support.h"

#include "core/task_loop.h"
#include "model/find_plan.h"
#include "services/operations/addressing_job.h"
#include "services/operations/find_operation.h"
#include "services/request_service.h"
#include "sim_bus.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>

#include <map>

using namespace bench;

namespace {

// Runs a task on the I/O worker and waits for it, serving this thread's events.
void on_worker_task(TaskLoop *loop, TaskLoop::TaskFn task)
{
    QEventLoop wait;
    std::exception_ptr failure;
    loop->submit(std::move(task), [&](std::exception_ptr outcome) {
        failure = outcome;
        QMetaObject::invokeMethod(&wait, &QEventLoop::quit, Qt::QueuedConnection);
    });
    wait.exec();
    if (failure)
        std::rethrow_exception(failure);
}

void on_worker(TaskLoop *loop, std::function<void()> fn)
{
    on_worker_task(loop, [fn]() -> QCoro::Task<> {
        fn();
        co_return;
    });
}

QString seconds(double s) { return QString::number(s, 'f', 2) + QStringLiteral(" s"); }

void whole_sweep(TaskLoop *loop, const QString &sim, bool quick)
{
    // Node 250 is outside the ids searched: every probe goes unanswered.
    SimProcess bus(sim, QStringLiteral("250"));
    RequestService service(nullptr);
    FindOptions options;
    if (quick)
        options.bauds = {9600, 115200, 19200, 38400, 56000, 14400, 128000, 256000};
    options.all = true;
    double measured = 0;
    double floor = 0;
    std::map<int, std::pair<double, double>> per_speed; // speed -> measured, floor
    on_worker(loop, [&] {
        FindOperation find(service, bus.port(), options);
        floor = find.plan().total_seconds();
        QElapsedTimer total;
        total.start();
        while (!find.finished()) {
            const FindProbe probe = *find.next();
            QElapsedTimer one;
            one.start();
            if (find.step())
                throw std::runtime_error("a probe was answered");
            per_speed[probe.setting.baud].first += one.nsecsElapsed() / 1e9;
            per_speed[probe.setting.baud].second += probe.wait_ms / 1000.0;
        }
        measured = total.nsecsElapsed() / 1e9;
    });
    for (const auto &[speed, times] : per_speed)
        detail("sweep at %6d: %8.2f s, floor %8.2f s, ratio %.3f", speed, times.first, times.second,
               times.first / times.second);
    print_row({QStringLiteral("find: whole sweep, %1 speeds x 247 ids, nobody answering").arg(options.bauds.size()),
               seconds(measured), seconds(floor), ratio(measured, floor), QStringLiteral("<= 1.10"), {}, {}});
}

void node_at_id_1(TaskLoop *loop, const QString &sim, int runs)
{
    SimProcess bus(sim, QStringLiteral("1:1:115200"));
    RequestService service(nullptr);
    std::vector<double> times;
    double floor = 0;
    for (int run = 0; run < runs; ++run) {
        on_worker(loop, [&] {
            QElapsedTimer t;
            t.start();
            FindOperation find(service, bus.port(), FindOptions{});
            while (!find.finished())
                find.step();
            times.push_back(t.nsecsElapsed() / 1e6);
            if (find.found().empty() || find.found().front().setting.baud != 115200)
                throw std::runtime_error("the node at 115200 was not found");
            floor = 1000.0 * (find.plan().total_seconds() - find.plan().seconds_from(std::size_t(find.done())));
        });
    }
    print_row({QStringLiteral("find: node at id 1, 115200 baud, default order"), ms(median(times), 1),
               ms(floor, 1), {}, QStringLiteral("< 2000 ms"), {}, {}});
}

void addressing(TaskLoop *loop, int units)
{
    SimBus bus;
    SimIdentity unit;
    unit.id = 1;
    unit.unit = true;
    bus.add_node(unit);
    bus.start();
    QTemporaryDir dir;
    RequestService service(nullptr);
    AddressingOptions options;
    options.port = bus.port_name();
    options.factory_baud = 115200;
    options.first_id = 2;
    options.last_id = 200;
    options.record_path = dir.filePath(QStringLiteral("record.csv"));
    std::vector<double> times;
    std::vector<double> floors;
    on_worker_task(loop, [&]() -> QCoro::Task<> {
        service.connect_serial(bus.port_name(), 115200, QStringLiteral("N"), 8, 1.0);
        const int timeout = service.serial_link()->read_timeout();
        AddressingJob job(service, options);
        QElapsedTimer t;
        int first_frame = 0;
        AddressingJob::Callbacks callbacks;
        callbacks.found = [&] {
            first_frame = bus.frame_count();
            t.start();
        };
        callbacks.unit = [&](const CommissionRecord &record, const NodeOutcome &) {
            times.push_back(t.nsecsElapsed() / 1e6);
            if (!record.ok)
                throw std::runtime_error("a unit was not addressed");
            // The floor: the pause of every exchange, and the waits of those
            // left unanswered by design (the probe of the free id, the save
            // at the id the unit has left).
            double floor = 0;
            const std::vector<SimFrame> frames = bus.frames();
            for (std::size_t i = std::size_t(first_frame); i < frames.size(); ++i) {
                floor += 10;
                if (frames[i].reply.isEmpty())
                    floor += frames[i].function == 3 ? 2 * timeout : timeout;
            }
            floors.push_back(floor);
            if (int(times.size()) < units)
                bus.add_node(unit);
            else
                job.stop();
        };
        co_await job.run(callbacks);
        service.disconnect_serial();
    });
    print_row({QStringLiteral("address: one unit, found to recorded (bus time)"), ms(median(times), 1),
               ms(median(floors), 1), ratio(median(times), median(floors)), QStringLiteral("<= 1.10"), {}, {}});
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    auto *loop = new TaskLoop();
    start_event_loop(loop);
    const bool quick = app.arguments().contains(QStringLiteral("--quick"));
    const QString sim = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).filePath(QStringLiteral("xqt518nw-sim"));
    try {
        node_at_id_1(loop, sim, quick ? 3 : 7);
        addressing(loop, quick ? 3 : 7);
        whole_sweep(loop, sim, quick);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_commission: %s\n", e.what());
        return 1;
    }
    return 0;
}
