// Bus insight: the scan options dialog and the bus panel of link counters.
#include "views/main_window/main_window.h"

#include "modbus/tcp_link.h"
#include "views/main_window/scan_progress_dialog.h"
#include "views/main_window/scan_options_dialog.h"
#include "views/monitor/bus_monitor_window.h"
#include "views/shared/app_settings.h"
#include "views/shared/bus_panel.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>

// Adds the bus entries to the menu bar and implements what they open, along with the hand-over of
// scan options to a scan. Accepted options go from the dialog to the settings store and into
// pending_scan_options_, which take_scan_options empties for the scan being started. The monitor
// window and the link counter dock are built on first use, and later calls bring the existing one
// to the front.
void MainWindowApp::add_bus_actions()
{
    QMenuBar *bar = menuBar();
    connect(bar->addAction(tr("扫描选项…")), &QAction::triggered, this, &MainWindowApp::open_scan_options);
    // The bus: its link counters, and the commissioning tools that reach
    // controllers not yet known (a lost speed or id, new units).
    QMenu *bus = bar->addMenu(tr("总线"));
    connect(bus->addAction(tr("链路统计")), &QAction::triggered, this, &MainWindowApp::show_bus_panel);
    bus->addSeparator();
    connect(bus->addAction(tr("查找控制器…")), &QAction::triggered, this, &MainWindowApp::open_find_dialog);
    connect(bus->addAction(tr("分配地址…")), &QAction::triggered, this, &MainWindowApp::open_address_dialog);
    connect(bar->addAction(tr("总线监听")), &QAction::triggered, this, &MainWindowApp::show_bus_monitor);
}

void MainWindowApp::show_bus_monitor()
{
    // Closing the window deletes it, which nulls this QPointer, so the next opening builds a new
    // one from the serial settings chosen by then. A window still open keeps the settings it was
    // built with.
    if (!bus_monitor_window_) {
        MonitorSettings defaults;
        defaults.port = selected_port.value_or(QString());
        defaults.baudrate = selected_baudrate.value_or(9600);
        defaults.parity = selected_parity_short.value_or(QStringLiteral("N"));
        bus_monitor_window_ = new BusMonitorWindow(defaults, this);
        bus_monitor_window_->setAttribute(Qt::WA_DeleteOnClose);
    }
    bus_monitor_window_->show();
    bus_monitor_window_->raise();
    bus_monitor_window_->activateWindow();
}

void MainWindowApp::scan_button_clicked()
{
    if (QApplication::keyboardModifiers() & Qt::ShiftModifier)
        open_scan_options();
    else
        scan_stations();
}

void MainWindowApp::open_scan_options()
{
    if (!is_connected) {
        log_message(tr("请先连接串口."));
        return;
    }
    ScanOptionsDialog dialog(AppSettings::scan_options(), AppSettings::known_stations(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const ScanOptions options = dialog.options();
    // The dialog opens with these next time; the ids of a probe of the known
    // stations are not options of their own.
    ScanOptions kept = options;
    kept.known_ids.clear();
    AppSettings::set_scan_options(kept);
    // The scan gets the full options, including the known ids that were dropped from the stored
    // copy.
    scan_stations_with(options);
}

void MainWindowApp::scan_stations_with(const ScanOptions &options)
{
    // scan_stations has no parameter, so the options travel through this member. The reset
    // afterwards matters when scan_stations returns without taking them: otherwise the next plain
    // scan would inherit them.
    pending_scan_options_ = options;
    scan_stations();
    pending_scan_options_.reset();
}

ScanOptions MainWindowApp::take_scan_options()
{
    // Reading also empties the member, so the options serve one scan. With nothing pending the
    // result is a default ScanOptions, not the options saved in the settings.
    return std::exchange(pending_scan_options_, std::nullopt).value_or(ScanOptions{});
}

void MainWindowApp::show_bus_panel()
{
    // Closing a dock only hides it, so the panel survives and is shown again here. The window owns
    // the dock, and the dock owns the panel.
    if (!bus_dock_) {
        bus_dock_ = new QDockWidget(tr("总线"), this);
        bus_dock_->setObjectName(QStringLiteral("bus_dock"));
        bus_panel = new BusPanel(request_service->link_stats(), bus_dock_);
        bus_dock_->setWidget(bus_panel);
        addDockWidget(Qt::BottomDockWidgetArea, bus_dock_);
    }
    bus_dock_->show();
    bus_dock_->raise();
}

bool MainWindowApp::bus_panel_open() const { return bus_dock_ && bus_dock_->isVisible(); }

void MainWindowApp::show_scan_progress(int done, int total, int found, double elapsed_seconds, double remaining)
{
    // Progress that arrives after the dialog is gone is dropped.
    if (!scan_progress_dialog)
        return;
    // For example, 10 of 40 ids done, 2 found, 3.04 s elapsed and 9 s remaining shows 10/40, 2,
    // 3.0 and 9.0.
    scan_progress_dialog->setLabelText(tr("已扫描 %1/%2, 发现 %3, 已用 %4 s, 剩余约 %5 s")
                                           .arg(done)
                                           .arg(total)
                                           .arg(found)
                                           .arg(elapsed_seconds, 0, 'f', 1)
                                           .arg(QString::number(remaining, 'f', 1)));
}

void MainWindowApp::follow_port_kind(QComboBox *ports, const QList<QWidget *> &line_settings, QLabel *note)
{
    note->setWordWrap(true);
    // Captures by value because the lambda outlives this call.
    auto update = [line_settings, note](const QString &port) {
        const bool remote = TcpLink::is_tcp_name(port);
        for (QWidget *w : line_settings)
            w->setEnabled(!remote);
        note->setText(remote ? tr("网络端口 (tcp://主机:端口): 波特率、校验、数据位和停止位由设备服务器设定, 此处不用. "
                                  "远程总线应答较慢, 扫描时可在“扫描选项…”中加大应答超时.")
                             : QString());
        note->setVisible(remote);
    };
    // With the note as context, the connection ends when the note is destroyed.
    connect(ports, &QComboBox::currentTextChanged, note, update);
    // The signal reports only later changes, so the port already shown is applied here.
    update(ports->currentText());
}
