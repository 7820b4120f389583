// Start-up: the built program run from a folder of its own, the failure guard,
// the translation, and the fatal-fault stack dump.
#include "core/app_log.h"
#include "core/errors.h"
#include "core/fault_handler.h"
#include "core/startup.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <pthread.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {
const QRegularExpression record_format(
    QStringLiteral(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2},\d{3} - ERROR - An unexpected error occurred: .+$)"));

QString bin_dir() { return qEnvironmentVariable("ZORV_BIN_DIR", QDir::currentPath()); }

QStringList read_lines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<cannot open %1>").arg(path)};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// A folder to start the program in: the build's resources without the
// translation, and without the offline command catalogue unless asked for.
void copy_resources(const QString &to, bool with_catalogue)
{
    const QDir from(bin_dir() + QStringLiteral("/resources"));
    QDirIterator it(from.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString relative = from.relativeFilePath(source);
        if (relative.endsWith(QStringLiteral(".qm")))
            continue;
        if (!with_catalogue && relative.startsWith(QStringLiteral("config/")))
            continue;
        const QString target = to + QStringLiteral("/resources/") + relative;
        QDir().mkpath(QFileInfo(target).path());
        QFile::remove(target);
        QFile::copy(source, target);
    }
}

void start_program(QProcess &process, const QString &folder,
                   const QString &program = bin_dir() + QStringLiteral("/zorvmodbus"))
{
    process.setProgram(program);
    process.setWorkingDirectory(folder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.start();
}

// Runs fn with standard error going to a file; returns what was written.
template<typename F>
QByteArray capture_stderr(F &&fn)
{
    QTemporaryFile file;
    if (!file.open())
        return "<no temporary file>";
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    dup2(file.handle(), STDERR_FILENO);
    fn();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    file.seek(0);
    return file.readAll();
}

// The child side of the fault test: a named helper thread waits while the
// main thread faults. The null store is the fault itself: the undefined
// behaviour check of a sanitizer build must not catch it first.
__attribute__((no_sanitize("undefined"))) int fault_child(const QByteArray &kind)
{
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core); // no core file left behind
    install_fault_handler();
    std::atomic<bool> ready{false};
    std::thread helper([&ready] {
        pthread_setname_np(pthread_self(), "FaultHelper");
        ready = true;
        for (;;)
            pause();
    });
    while (!ready)
        std::this_thread::yield();
    if (kind == "abort")
        std::abort();
    volatile int *nowhere = nullptr;
    *nowhere = 1;
    return 0;
}
} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void guard_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::addColumn<int>("step_result");
        QTest::addColumn<int>("exit_code");
        QTest::newRow("steps succeed") << false << 0 << 0;
        QTest::newRow("event loop result passed on") << false << 3 << 3;
        QTest::newRow("a step fails") << true << 0 << 1;
    }
    // A failing step: exit code 1, one record in app.log, the trace on
    // standard error, and the reason handed on for the message box.
    void guard()
    {
        QFETCH(bool, fails);
        QFETCH(int, step_result);
        QFETCH(int, exit_code);
        QTemporaryDir dir;
        const QString log_path = dir.filePath(QStringLiteral("app.log"));
        QVERIFY(AppLog::open(log_path));
        QStringList notified;
        int result = -1;
        const QByteArray err = capture_stderr([&] {
            result = run_guarded(
                [&]() -> int {
                    if (fails)
                        throw PortError("串口 /dev/ttyUSB9 无法打开");
                    return step_result;
                },
                [&](const QString &reason) { notified << reason; });
        });
        QCOMPARE(result, exit_code);
        const QStringList records = read_lines(log_path);
        if (!fails) {
            QCOMPARE(records, QStringList());
            QCOMPARE(notified, QStringList());
            QCOMPARE(err, QByteArray());
            return;
        }
        QCOMPARE(records.size(), 1);
        QVERIFY2(record_format.match(records.first()).hasMatch(), qPrintable(records.first()));
        QVERIFY(records.first().endsWith(QStringLiteral(" - ERROR - An unexpected error occurred: 串口 /dev/ttyUSB9 无法打开")));
        QCOMPARE(notified, QStringList{"串口 /dev/ttyUSB9 无法打开"});
        QVERIFY2(err.contains("Traceback"), err.constData());
        QVERIFY2(err.contains("Error: 串口 /dev/ttyUSB9 无法打开"), err.constData());
    }

    void translation_installed_only_when_it_loads_data()
    {
        QTest::addColumn<QString>("qm");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("connect_text");
        QTest::newRow("missing file") << QStringLiteral("/nonexistent/resources/i18n/en_US.qm") << false
                                      << QStringLiteral("连接");
        QTest::newRow("built file") << bin_dir() + QStringLiteral("/resources/i18n/en_US.qm") << true
                                    << QStringLiteral("Connect");
    }
    void translation_installed_only_when_it_loads()
    {
        QFETCH(QString, qm);
        QFETCH(bool, installed);
        QFETCH(QString, connect_text);
        QCOMPARE(install_translation(QCoreApplication::instance(), qm), installed);
        QCOMPARE(QCoreApplication::translate("MainWindowApp", "连接"), connect_text);
        for (QTranslator *translator : QCoreApplication::instance()->findChildren<QTranslator *>())
            delete translator; // uninstalls it
    }

    // Without the translation the program opens, leaves app.log empty (a record
    // of an earlier run is gone) and runs until it is closed.
    void program_runs_until_closed_with_empty_log()
    {
        QTemporaryDir dir;
        copy_resources(dir.path(), true);
        const QString log_path = dir.filePath(QStringLiteral("app.log"));
        {
            QFile old(log_path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("2024-03-05 14:07:09,042 - ERROR - An unexpected error occurred: earlier run\n");
        }
        QProcess process;
        start_program(process, dir.path());
        QVERIFY(process.waitForStarted());
        QTRY_COMPARE(QFileInfo(log_path).size(), qint64(0));
        QVERIFY(!process.waitForFinished(1500)); // still running
        QCOMPARE(QFileInfo(log_path).size(), qint64(0));
        process.terminate();
        QVERIFY(process.waitForFinished(10000));
        QVERIFY2(!process.readAllStandardError().contains("An unexpected error occurred"), "start-up failed");
    }

    void start_up_failure_exits_1_with_its_record_data()
    {
        QTest::addColumn<bool>("stderr_closed");
        QTest::newRow("with standard error") << false;
        QTest::newRow("started without standard error") << true;
    }
    // A failure while the main window is built (here: no offline command
    // catalogue in the working folder nor beside the program, a copy of the
    // built one) ends the process with code 1 and one record. Started without
    // standard error, the trace must not end up in app.log. Starting again
    // begins app.log empty and keeps the first run's records in app.log.1.
    void start_up_failure_exits_1_with_its_record()
    {
        QFETCH(bool, stderr_closed);
        QTemporaryDir dir;
        copy_resources(dir.path(), false);
        const QString program = dir.filePath(QStringLiteral("zorvmodbus"));
        QVERIFY(QFile::copy(bin_dir() + QStringLiteral("/zorvmodbus"), program));
        const QString log_path = dir.filePath(QStringLiteral("app.log"));
        QProcess failing;
        if (stderr_closed)
            failing.setChildProcessModifier([] { ::close(STDERR_FILENO); });
        start_program(failing, dir.path(), program);
        QVERIFY(failing.waitForFinished(30000));
        QCOMPARE(failing.exitStatus(), QProcess::NormalExit);
        QCOMPARE(failing.exitCode(), 1);
        const QStringList records = read_lines(log_path);
        QCOMPARE(records.size(), 1);
        QVERIFY2(record_format.match(records.first()).hasMatch(), qPrintable(records.first()));
        if (!stderr_closed)
            QVERIFY(failing.readAllStandardError().contains("Traceback"));

        copy_resources(dir.path(), true);
        QProcess second;
        start_program(second, dir.path(), program);
        QVERIFY(second.waitForStarted());
        QTRY_COMPARE(QFileInfo(log_path).size(), qint64(0));
        QCOMPARE(read_lines(log_path + QStringLiteral(".1")), records);
        QVERIFY(!second.waitForFinished(1000));
        second.terminate();
        QVERIFY(second.waitForFinished(10000));
    }

    void fatal_fault_dumps_every_thread_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<int>("signal_number");
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("access violation") << QByteArray("segv") << SIGSEGV << QByteArray("SIGSEGV");
        QTest::newRow("abort") << QByteArray("abort") << SIGABRT << QByteArray("SIGABRT");
    }
    // The stacks of all threads go to standard error, then the process dies of the signal.
    void fatal_fault_dumps_every_thread()
    {
        QFETCH(QByteArray, kind);
        QFETCH(int, signal_number);
        QFETCH(QByteArray, name);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZORV_FAULT_CHILD"), QString::fromLatin1(kind));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(30000));
        const QByteArray err = child.readAllStandardError();
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QCOMPARE(child.exitCode(), signal_number);
        QVERIFY2(err.contains("Fatal fault: " + name), err.constData());
        QVERIFY2(err.contains("(FaultHelper):\n"), err.constData());
        QVERIFY2(err.contains("(test_startup):\n"), err.constData());
        QCOMPARE(err.count("\nThread "), 2);
        // Each thread's header is followed by its frames.
        const qsizetype helper = err.indexOf("(FaultHelper):\n");
        QVERIFY(err.indexOf("[0x", helper) > helper);
    }
};

int main(int argc, char **argv)
{
    const QByteArray fault = qgetenv("ZORV_FAULT_CHILD");
    if (!fault.isEmpty())
        return fault_child(fault);
    QCoreApplication app(argc, argv);
    TestStartup test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_startup.moc"
