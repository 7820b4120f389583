// The status bar: the connection's state, the notices of failures and of
// quiet successes, the recent failures, and what a lost port does to the
// window.
#include "modbus/tcp_link.h"
#include "views/main_window/main_window.h"

#include "views/main_window/connection_status.h"
#include "views/main_window/error_history.h"
#include "views/main_window/error_history_dialog.h"
#include "views/main_window/station_item.h"
#include "views/main_window/status_notice.h"
#include "views/shared/outcome_report.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>

// Builds the status bar from left to right, then wires failure reports and link loss into it.
// request_service must already exist, since it is dereferenced here. The File menu must already be
// on the menu bar to be found; otherwise the error action lands on the bar itself.
void MainWindowApp::init_status_bar()
{
    QStatusBar *bar = statusBar();
    connection_status = new ConnectionStatus(bar);
    bar->addWidget(connection_status);
    full_scan_btn = new QPushButton(tr("完整扫描"), bar);
    full_scan_btn->setObjectName(QStringLiteral("full_scan"));
    full_scan_btn->setToolTip(tr("扫描全部地址, 查找已知站点以外的站点"));
    full_scan_btn->setStyleSheet(QStringLiteral("QPushButton { padding: 2px 10px; min-width: 0px; }"));
    full_scan_btn->hide();
    bar->addWidget(full_scan_btn);
    // The button goes away before the scan starts, so the offer can be taken once;
    // stations_restored brings it back.
    connect(full_scan_btn, &QPushButton::clicked, this, [this] {
        full_scan_btn->hide();
        scan_stations();
    });
    status_notice = new StatusNotice(bar);
    // Stretch 1 gives the notice the width left over by the two widgets before it, which keep
    // stretch 0.
    bar->addWidget(status_notice, 1);

    error_history = new ErrorHistory(this);
    last_errors_action = new QAction(tr("最近的错误…"), this);
    connect(last_errors_action, &QAction::triggered, this, &MainWindowApp::show_last_errors);
    // In the File menu, before its separator and "退出"; on the menu bar when
    // there is no File menu.
    QMenu *file_menu = nullptr;
    // The title is compared with its translation, mnemonic included, so a menu made with a
    // different text is not recognised.
    for (QAction *action : menuBar()->actions())
        if (action->menu() && action->text() == tr("文件(&F)"))
            file_menu = action->menu();
    if (file_menu) {
        const QList<QAction *> actions = file_menu->actions();
        QAction *before = nullptr;
        // Without a break the last separator wins. With "open, separator, exit" the action goes in
        // front of the separator; with no separator, before stays null and insertAction appends.
        for (QAction *action : actions)
            if (action->isSeparator())
                before = action;
        file_menu->insertAction(before, last_errors_action);
    } else {
        menuBar()->addAction(last_errors_action);
    }

    // The listener runs on the thread of the failing task: everything it
    // shows is queued to the GUI thread, in the order of the calls.
    OutcomeReport::Sinks sinks;
    sinks.log = this;
    // The message is captured by value because the queued call runs after this one has returned.
    // With the window as context, Qt drops the call if the window is gone by then.
    sinks.failed = [this](const QString &message) {
        QMetaObject::invokeMethod(this, [this, message] { show_failure(message); }, Qt::QueuedConnection);
    };
    // Not queued here, because show_success logs on the caller's thread and queues its own notice.
    sinks.succeeded = [this](const QString &message) { show_success(message); };
    sinks.link_lost = [rs = request_service] { return rs->link_lost(); };
    outcome_report_ = std::make_unique<OutcomeReport>(std::move(sinks));
    request_service->set_stop_failure_handler(on_failure());

    RequestService::Listener listener;
    // The flag changes on the calling thread, while the widget work in port_lost waits for the GUI
    // thread's event loop.
    listener.port_lost = [this](const QString &port, const QString &reason) {
        // At once, so that the liveness check leaves the dead port alone.
        is_connected = false;
        QMetaObject::invokeMethod(this, [this, port, reason] { this->port_lost(port, reason); }, Qt::QueuedConnection);
    };
    // Repeats just the notice: the stations are already greyed and the loss is already in the
    // history, so neither is touched again.
    listener.port_still_lost = [this](const QString &port) {
        QMetaObject::invokeMethod(
            this, [this, port] { status_notice->show_failure(port_lost_text(port)); }, Qt::QueuedConnection);
    };
    request_service->set_listener(std::move(listener));
}

void MainWindowApp::show_success(const QString &message)
{
    // Kept in the log as well: the status bar's notice goes after a while.
    log_message(message);
    QMetaObject::invokeMethod(this, [this, message] { status_notice->show_success(message); }, Qt::QueuedConnection);
}

// Touches the history and the label directly, so it must run on the GUI thread; the failed sink
// gets it there by queueing. Unlike show_success it calls no log_message.
void MainWindowApp::show_failure(const QString &message)
{
    error_history->add(message);
    status_notice->show_failure(message);
}

void MainWindowApp::show_last_errors()
{
    // Made on first use and kept, so reopening shows the same dialog.
    if (!error_history_dialog)
        error_history_dialog = new ErrorHistoryDialog(error_history, this);
    error_history_dialog->show();
    // show() does nothing for a dialog that is already visible but covered; raise and
    // activateWindow bring it to the front.
    error_history_dialog->raise();
    error_history_dialog->activateWindow();
}

QString MainWindowApp::port_lost_text(const QString &port)
{
    if (TcpLink::is_tcp_name(port))
        return tr("与远程总线 %1 的连接已断开, 请检查设备服务器后重新连接").arg(port);
    return tr("串口适配器 %1 已断开, 请检查连接后重新连接").arg(port);
}

// Moves the window from connected to lost on the GUI thread. Stations stay listed but offline, so
// stations_restored can bring them back without a new scan.
void MainWindowApp::port_lost(const QString &port, const QString &reason)
{
    // Copied before the reset below, which would otherwise discard the choice that was in use.
    lost_choice_ = connected_choice_;
    connected_choice_.reset();
    connection_status->set_connection(ConnectionStatus::State::Lost);
    for (int row = 0; row < station_list->count(); ++row)
        if (auto *item = dynamic_cast<StationItem *>(station_list->item(row)))
            item->set_offline(true);
    // Counts the offline flags, so it must come after the loop that sets them.
    update_station_count();
    // The views close as on a disconnect; their monitors end with them.
    hide_main_window();
    full_scan_btn->hide();
    const QString line = port_lost_text(port);
    log_message(line);
    // The history gets one line with the reason in brackets. The notice gets the reason after a
    // line break, which leaves it to the tooltip, as StatusNotice shows just the first line.
    error_history->add(line + QStringLiteral(" (") + reason + u')');
    status_notice->show_failure(line + u'\n' + reason);
}

// Forgets the lost choice and withdraws the full scan offer. Station entries are left alone; they
// come back online through stations_restored.
void MainWindowApp::connected(const SerialChoice &choice)
{
    connected_choice_ = choice;
    lost_choice_.reset();
    full_scan_btn->hide();
    connection_status->set_connection(ConnectionStatus::State::Connected, choice.port, choice.baudrate);
}

// Clears the offline mark of the listed stations that answered; the others keep their state. With
// 1, 2 and 3 offline and 1 and 3 answering, 2 stays grey and the count becomes 2 online, 1
// offline.
void MainWindowApp::stations_restored(const QList<int> &answering)
{
    for (int row = 0; row < station_list->count(); ++row)
        if (auto *item = dynamic_cast<StationItem *>(station_list->item(row)); item && answering.contains(item->node_id()))
            item->set_offline(false);
    update_station_count();
    // Counts the ids passed in, not the entries changed, so an answering id without a list entry
    // is included.
    const int n = int(answering.size());
    log_message(tr("已恢复 %n 个已知站点", nullptr, n));
    status_notice->show_success(tr("已恢复 %n 个已知站点; 点击“完整扫描”查找其他站点", nullptr, n));
    full_scan_btn->show();
}

void MainWindowApp::update_station_count()
{
    // Station changes that come before the status bar is built have nothing to update.
    if (!connection_status)
        return;
    int offline = 0;
    for (int row = 0; row < station_list->count(); ++row)
        if (auto *item = dynamic_cast<StationItem *>(station_list->item(row)); item && item->is_offline())
            ++offline;
    // Rows that are not a StationItem count as online here: 5 rows with 2 offline give 3 and 2.
    connection_status->set_station_count(station_list->count() - offline, offline);
}

// Returns the ids in list order, and an empty list when no entry is offline.
QList<int> MainWindowApp::offline_station_ids() const
{
    QList<int> ids;
    for (int row = 0; row < station_list->count(); ++row)
        if (auto *item = dynamic_cast<StationItem *>(station_list->item(row)); item && item->is_offline())
            ids << item->node_id();
    return ids;
}
