/*
 * Connects background work with the window: log texts leave as a signal, failures go to the
 * request service, and the station list is handed out as a copy.
 */
#include "views/main_window.h"

#include "views/motor_control_window.h"
#include "views/node_config_window.h"
#include "views/offline_program_window.h"
#include "views/port_config_window.h"

#include <QApplication>

MainWindowApp::MainWindowApp(QApplication *app_, TaskLoop *loop_)
    : app(app_), loop(loop_), request_service(new RequestService(this))
{
}

MainWindowApp::~MainWindowApp() { delete request_service; }

void MainWindowApp::log_message(const QString &message) { emit log_signal(message); }

// The handler holds the service pointer itself, so it must not be called once the destructor has
// deleted the service.
TaskLoop::DoneFn MainWindowApp::on_failure()
{
    return [rs = request_service](std::exception_ptr e) { rs->handle_async_exception(e); };
}

// Reads the number after the last '#': "A#1 #12" gives 12, while a text without '#', or with
// anything but a number after it, gives nullopt.
std::optional<int> MainWindowApp::node_id_of_entry(const QString &text)
{
    const int hash = text.lastIndexOf(u'#');
    if (hash < 0)
        return std::nullopt;
    bool ok = false;
    const int id = text.mid(hash + 1).toInt(&ok);
    return ok ? std::optional<int>(id) : std::nullopt;
}

QStringList MainWindowApp::station_entries() const
{
    // The copy is made under the lock, so callers can go through it without holding the mutex.
    std::lock_guard lock(entries_mutex_);
    return station_entries_;
}

void MainWindowApp::append_log_message(const QString &) {}
void MainWindowApp::show_log_viewer_context_menu(const QPoint &) {}
void MainWindowApp::clear_log_viewer() {}
void MainWindowApp::create_menu() {}
void MainWindowApp::init_center_panel() {}
void MainWindowApp::sync_station_entries() {}
bool MainWindowApp::eventFilter(QObject *obj, QEvent *event) { return QMainWindow::eventFilter(obj, event); }
void center_window(QWidget *) {}
