#include "support/app_fixture.h"

#include "core/app_log.h"
#include "core/errors.h"
#include "views/shared/message_box.h"
#include "views/motor/motor_control_window.h"
#include "views/ports/port_config_window.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <memory>

AppFixture::AppFixture(const Nodes &nodes, AppLogFile app_log_file)
{
    if (app_log_file == AppLogFile::Temporary)
        AppLog::open(app_log_path());
    for (const SimIdentity &node : nodes)
        bus.add_node(node);
    bus.start();
    loop = new TaskLoop;
    // A plain thread running an event loop: unlike the program's worker it can
    // be ended, so each fixture gets a fresh one.
    worker = new QThread;
    worker->setObjectName(QStringLiteral("AsyncThread"));
    loop->moveToThread(worker);
    worker->start();
    MessageBox::set_answerer([this](QMessageBox::Icon icon, const QString &title, const QString &text) {
        boxes << title + u'|' + text;
        box_icons << icon;
        return icon == QMessageBox::Question ? question_answer : QMessageBox::Ok;
    });
    window = new MainWindowApp(qobject_cast<QApplication *>(QCoreApplication::instance()), loop);
    // Direct: recorded in the thread that logs, so in the order of the calls.
    QObject::connect(
        window, &MainWindowApp::log_signal, window,
        [this](const QString &line) {
            {
                std::lock_guard lock(mutex_);
                lines_ << line;
            }
            if (on_line)
                on_line(line);
        },
        Qt::DirectConnection);
}

AppFixture::~AppFixture()
{
    // The monitors end by themselves once their view is left; let them, so
    // that no task but the liveness check is cut off in its sleep.
    window->into_motor_control = false;
    window->into_port_test = false;
    (void)QTest::qWaitFor([this] {
        return (!window->motor_control || !window->motor_control->status_monitor_running())
               && (!window->port_test || !window->port_test->port_monitor_running());
    }, 10000);
    // The worker's never-ending tasks hold the window: stop them first.
    worker->quit();
    worker->wait();
    delete window;
    MessageBox::set_answerer({});
    delete worker;
    delete loop;
    bus.stop();
}

QString AppFixture::connect_port(const QString &port, int timeout_ms)
{
    const QString name = port.isEmpty() ? bus.port_name() : port;
    RequestService *rs = window->request_service;
    auto outcome = std::make_shared<QString>();
    auto done = std::make_shared<std::atomic<bool>>(false);
    loop->submit_call([rs, name] { rs->connect_serial(name, 115200, QStringLiteral("N"), 8, 1.0); },
                      [outcome, done](std::exception_ptr e) {
                          if (e)
                              *outcome = QString::fromStdString(exception_message(e));
                          *done = true;
                      });
    if (!QTest::qWaitFor([&] { return done->load(); }, timeout_ms))
        return QStringLiteral("timed out");
    return *outcome;
}

bool AppFixture::run_on_worker(std::function<void()> fn, int timeout_ms)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    loop->submit_call(std::move(fn), [done](std::exception_ptr) { *done = true; });
    return QTest::qWaitFor([&]() { return done->load(); }, timeout_ms);
}

bool AppFixture::drain(int timeout_ms)
{
    // The first round also handles the GUI thread's events queued before the
    // call; the tasks those submit are behind the second round's marker.
    const QDeadlineTimer deadline(timeout_ms);
    return round_trip(int(deadline.remainingTime())) && round_trip(int(deadline.remainingTime()));
}

bool AppFixture::round_trip(int timeout_ms)
{
    // Both lambdas below touch these on the GUI thread only; the worker just
    // passes them on.
    auto arrived = std::make_shared<bool>(false);
    auto waiting = std::make_shared<QPointer<QEventLoop>>();
    loop->submit_call([gui = window, arrived, waiting] {
        // Posted from the worker after every signal its earlier tasks
        // emitted, so it is handled after them.
        QMetaObject::invokeMethod(
            gui,
            [arrived, waiting] {
                *arrived = true;
                if (*waiting)
                    (*waiting)->quit();
            },
            Qt::QueuedConnection);
    });
    QEventLoop events;
    *waiting = &events;
    QTimer::singleShot(std::max(timeout_ms, 0), &events, &QEventLoop::quit);
    if (!*arrived)
        events.exec();
    return *arrived;
}

QStringList AppFixture::lines() const
{
    std::lock_guard lock(mutex_);
    return lines_;
}

void AppFixture::clear_lines()
{
    std::lock_guard lock(mutex_);
    lines_.clear();
}

bool AppFixture::wait_for_line(const std::function<bool(const QString &)> &pred, int timeout_ms)
{
    return QTest::qWaitFor(
        [&]() {
            const QStringList all = lines();
            return std::any_of(all.begin(), all.end(), pred);
        },
        timeout_ms);
}

bool AppFixture::wait_for_line(const QString &line, int timeout_ms)
{
    return wait_for_line([&](const QString &l) { return l == line; }, timeout_ms);
}

QString AppFixture::app_log_path() const { return dir.filePath(QStringLiteral("app.log")); }

QStringList AppFixture::app_log() const
{
    QFile file(app_log_path());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

void AppFixture::clear_boxes()
{
    boxes.clear();
    box_icons.clear();
}
