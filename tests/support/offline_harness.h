#pragma once
// What the offline programming view needs around it in a test: a task loop on
// its worker thread, a main window, the log view's lines and app.log in a
// temporary folder.
#include "core/task_loop.h"
#include "views/main_window.h"

#include <QObject>
#include <QStringList>
#include <QTemporaryDir>

class OfflineHarness : public QObject {
    Q_OBJECT
public:
    OfflineHarness();

    // Waits until every task submitted so far has run up to its end or first
    // sleep, and the signals those tasks emitted have reached the GUI thread.
    bool drain(int timeout_ms = 10000);
    // Opens the port through the request service on the I/O worker, as the
    // connect task does. Returns the failure's message, empty on success.
    QString connect_port(const QString &port, int timeout_ms = 10000);
    // The records of app.log.
    QStringList app_log() const;

    TaskLoop *loop;
    MainWindowApp *main_window;
    QStringList log_lines;
    QTemporaryDir dir;
};
