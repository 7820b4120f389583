// The task loop of the I/O worker and the common failure callback.
#include "core/app_log.h"
#include "core/async_exception.h"
#include "core/errors.h"
#include "core/precise_sleep.h"
#include "core/task_loop.h"
#include "services/request_service.h"
#include "views/shared/outcome_report.h"

#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace {
// What the tasks did, in the order they did it (written on the worker, read here).
struct Journal {
    // Guards entries: the test thread polls get() through QTRY_COMPARE while tasks are still
    // appending on the worker.
    std::mutex mutex;
    QStringList entries;
    void add(const QString &entry)
    {
        std::lock_guard lock(mutex);
        entries << entry;
    }
    // Returns a copy made under the lock, so the caller can compare or iterate over it while add()
    // goes on changing the original.
    QStringList get()
    {
        std::lock_guard lock(mutex);
        return entries;
    }
};

struct LineSink : TraceSink {
    Journal lines;
    void log_message(const QString &message) override { lines.add(message); }
};

// Empty parts are skipped, so the newline that ends the file does not count as a record. A file
// that cannot be opened gives one entry naming the path, which passes a check for one record but
// then fails the format match, whose message prints it.
QStringList read_lines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<cannot open %1>").arg(path)};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}
} // namespace

class TestTaskLoop : public QObject {
    Q_OBJECT
    TaskLoop *loop = nullptr;
    AsyncThread *worker = nullptr;

private slots:
    // Qt Test runs this once, before the first test function. The loop and its worker are then
    // shared by all the tests, so a task that blocks the worker also delays those of later tests.
    void initTestCase()
    {
        loop = new TaskLoop();
        worker = start_event_loop(loop);
        QCOMPARE(worker->objectName(), QStringLiteral("AsyncThread"));
        QCOMPARE(loop->worker(), static_cast<QThread *>(worker));
    }

    // Tasks start in submission order, on the worker, and give way only where
    // they sleep on the loop: blocking work inside a task holds the others back.
    void start_order_and_giving_way_data()
    {
        QTest::addColumn<bool>("first_sleeps");
        QTest::addColumn<QStringList>("expected");
        // With blocking work, a1 holds the thread for 50 ms, so a2 follows before b can start.
        // With a sleep on the loop, the first task is suspended after a1, b and c run in the
        // meantime, and a2 comes last.
        QTest::newRow("blocking work") << false << QStringList{"a1", "a2", "b", "c"};
        QTest::newRow("sleep on the loop") << true << QStringList{"a1", "b", "c", "a2"};
    }
    void start_order_and_giving_way()
    {
        QFETCH(bool, first_sleeps);
        QFETCH(QStringList, expected);
        // The tasks hold shared pointers by value, so the journal and the counter outlive this
        // function if a check fails and returns while a task is still pending.
        auto journal = std::make_shared<Journal>();
        auto on_worker = std::make_shared<std::atomic<int>>(0);
        QThread *thread = worker;
        loop->submit([journal, first_sleeps, on_worker, thread]() -> QCoro::Task<> {
            *on_worker += QThread::currentThread() == thread;
            journal->add(QStringLiteral("a1"));
            if (first_sleeps)
                co_await QCoro::sleepFor(std::chrono::milliseconds(50));
            else
                QThread::msleep(50); // stands for an exchange on the serial line
            journal->add(QStringLiteral("a2"));
        });
        for (const char *name : {"b", "c"})
            loop->submit([journal, name, on_worker, thread]() -> QCoro::Task<> {
                *on_worker += QThread::currentThread() == thread;
                journal->add(QString::fromLatin1(name));
                co_return;
            });
        // Four entries come from three tasks, as the first writes both a1 and a2. Each task adds
        // to on_worker once, at its start, hence the 3 below.
        QTRY_COMPARE(journal->get().size(), 4);
        QCOMPARE(journal->get(), expected);
        QCOMPARE(on_worker->load(), 3);
    }

    // The pauses of the polls and the liveness check never end early (a
    // coarse timer may end a sleep up to 5 % early).
    void precise_sleep_never_ends_early()
    {
        // -1 means not finished yet; the task stores the elapsed time only after its last sleep.
        // Five sleeps of 100 ms must take at least 500 ms in total, so early endings cannot hide
        // in a single rounding.
        auto elapsed = std::make_shared<std::atomic<qint64>>(-1);
        loop->submit([elapsed]() -> QCoro::Task<> {
            QElapsedTimer clock;
            clock.start();
            for (int i = 0; i < 5; ++i)
                co_await sleep_precisely(std::chrono::milliseconds(100));
            *elapsed = clock.elapsed();
        });
        QTRY_VERIFY(*elapsed >= 0);
        QVERIFY2(*elapsed >= 500, qPrintable(QString::number(elapsed->load())));
    }

    void completion_callback_gets_the_outcome()
    {
        auto outcomes = std::make_shared<Journal>();
        // A null exception pointer means that the task ended normally.
        auto record = [outcomes](std::exception_ptr e) {
            outcomes->add(e ? QString::fromStdString(exception_message(e)) : QStringLiteral("ok"));
        };
        loop->submit([]() -> QCoro::Task<> { co_return; }, record);
        loop->submit([]() -> QCoro::Task<> {
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
            throw NoReplyError("no reply from node 5");
        },
                     record);
        loop->submit_call([] {}, record);
        // Completion order, not submission order: the second task sleeps for 1 ms before it
        // throws, so the plain call submitted third reports its "ok" first.
        QTRY_COMPARE(outcomes->get(), (QStringList{"ok", "ok", "no reply from node 5"}));
    }

    // One record in app.log in the exact format, one line in the log view, and
    // the next task still runs.
    void failing_task_makes_one_record()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString log_path = dir.filePath(QStringLiteral("app.log"));
        QVERIFY(AppLog::open(log_path));
        LineSink sink;
        RequestService service(&sink);
        // The window's common failure callback: the service records the
        // failure, the window's report shows it.
        const OutcomeReport shown({&sink, {}, {}, {}});
        auto next_ran = std::make_shared<std::atomic<bool>>(false);

        // The bounds are widened by 1 ms on either side, because the stamp in the log has only
        // whole milliseconds.
        const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
        loop->submit([]() -> QCoro::Task<> {
            // The unreachable co_return after the throw makes this lambda a coroutine. Without it
            // the exception would leave the call itself instead of being carried by the task.
            throw RangeError("值 70000 超出范围");
            co_return;
        },
                     [&service, &shown](std::exception_ptr e) { shown.failure(service.handle_async_exception(e)); });
        loop->submit([next_ran]() -> QCoro::Task<> {
            *next_ran = true;
            co_return;
        });
        // The second task is queued behind the failing one, so its flag shows that the loop
        // survived the exception. The log and the sink are read only after that.
        QTRY_VERIFY(next_ran->load());
        const QDateTime after = QDateTime::currentDateTime().addMSecs(1);

        const QStringList records = read_lines(log_path);
        QCOMPARE(records.size(), 1);
        // Anchored at both ends, so extra text in the record fails the match. Group 1 captures the
        // time stamp, which is parsed below with the same comma before the milliseconds.
        static const QRegularExpression format(QStringLiteral(
            R"(^(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2},\d{3}) - ERROR - Input refused: 值 70000 超出范围$)"));
        const QRegularExpressionMatch match = format.match(records.first());
        QVERIFY2(match.hasMatch(), qPrintable(records.first()));
        const QDateTime stamp = QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd HH:mm:ss,zzz"));
        QVERIFY(stamp >= before && stamp <= after);
        QCOMPARE(sink.lines.get(), QStringList{"错误: 值 70000 超出范围"});
    }

    // Each submitting thread's tasks start in its own order; none is lost.
    void submit_from_two_threads()
    {
        constexpr int per_thread = 300;
        auto journal = std::make_shared<Journal>();
        // Runs on both threads at once, so submit() is called concurrently. Each entry's text is
        // built at submission and owned by its task, which leaves no reference to who.
        auto submit_all = [this, journal](const QString &who) {
            for (int i = 0; i < per_thread; ++i)
                loop->submit([journal, entry = QStringLiteral("%1 %2").arg(who).arg(i)]() -> QCoro::Task<> {
                    journal->add(entry);
                    co_return;
                });
        };
        std::thread first(submit_all, QStringLiteral("x"));
        std::thread second(submit_all, QStringLiteral("y"));
        first.join();
        second.join();
        // Both threads are joined, so all 600 tasks are already submitted; the wait is only for
        // the worker to run them.
        QTRY_COMPARE(journal->get().size(), 2 * per_thread);
        const QStringList entries = journal->get();
        for (const QString &who : {QStringLiteral("x"), QStringLiteral("y")}) {
            QStringList expected, seen;
            for (int i = 0; i < per_thread; ++i)
                expected << QStringLiteral("%1 %2").arg(who).arg(i);
            // The two threads may interleave in any way, so the journal is filtered by prefix,
            // which keeps its order. For x, the result must be "x 0" to "x 299", with no gap,
            // repeat or swap.
            for (const QString &entry : entries)
                if (entry.startsWith(who + u' '))
                    seen << entry;
            QCOMPARE(seen, expected);
        }
    }
};

// Creates a QCoreApplication, so the test needs no display. The moc file is included below because
// the Q_OBJECT class is defined in this source file rather than in a header.
QTEST_GUILESS_MAIN(TestTaskLoop)
#include "test_task_loop.moc"
