#include "support/offline_harness.h"

#include "core/app_log.h"
#include "core/errors.h"

#include <QApplication>
#include <QFile>
#include <QTest>

#include <atomic>
#include <memory>

OfflineHarness::OfflineHarness()
{
    AppLog::open(dir.filePath(QStringLiteral("app.log")));
    // The loop and its worker live as long as the process, as in the program.
    loop = new TaskLoop;
    start_event_loop(loop);
    main_window = new MainWindowApp(qobject_cast<QApplication *>(QCoreApplication::instance()), loop);
    connect(main_window, &MainWindowApp::log_signal, this, [this](const QString &line) { log_lines << line; });
}

bool OfflineHarness::drain(int timeout_ms)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    loop->submit_call([this, done] {
        // Posted from the worker after every signal its earlier tasks emitted,
        // so it arrives after them.
        QMetaObject::invokeMethod(this, [done] { *done = true; }, Qt::QueuedConnection);
    });
    return QTest::qWaitFor([&] { return done->load(); }, timeout_ms);
}

QString OfflineHarness::connect_port(const QString &port, int timeout_ms)
{
    auto outcome = std::make_shared<QString>();
    auto done = std::make_shared<std::atomic<bool>>(false);
    RequestService *rs = main_window->request_service;
    loop->submit_call([rs, port] { rs->connect_serial(port, 115200, QStringLiteral("N"), 8, 1.0); },
                      [outcome, done](std::exception_ptr e) {
                          if (e)
                              *outcome = QString::fromStdString(exception_message(e));
                          *done = true;
                      });
    if (!QTest::qWaitFor([&] { return done->load(); }, timeout_ms))
        return QStringLiteral("timed out");
    return *outcome;
}

QStringList OfflineHarness::app_log() const
{
    QFile file(dir.filePath(QStringLiteral("app.log")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}
