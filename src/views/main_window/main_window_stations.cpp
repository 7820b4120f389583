// Station discovery, liveness, node selection and view switching.
#include "views/main_window/main_window.h"

#include "core/precise_sleep.h"
#include "modbus/trace_origin.h"

#include "core/resource_path.h"
#include "services/operations/node_operations.h"
#include "services/operations/param_operations.h"
#include "services/operations/scan_operation.h"
#include "views/shared/app_settings.h"
#include "views/motor/motor_control_window.h"
#include "views/node/node_config_window.h"
#include "views/offline/offline_program_window.h"
#include "views/ports/port_config_window.h"
#include "views/main_window/scan_progress_dialog.h"
#include "views/main_window/station_item.h"
#include "views/main_window/status_notice.h"
#include "views/shared/message_box.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace {
constexpr auto liveness_period = std::chrono::seconds(3);

// The ids a scan found, kept for the next run.
void keep_found_stations(const QListWidget *list)
{
    QList<int> ids;
    for (int row = 0; row < list->count(); ++row)
        if (const std::optional<Station> station = StationItem::station_of(list->item(row)))
            ids << station->id;
    AppSettings::set_known_stations(ids);
}
} // namespace

void MainWindowApp::sync_station_entries()
{
    // The copy that the liveness check reads on the I/O worker.
    Stations listed = stations();
    {
        std::lock_guard lock(entries_mutex_);
        station_entries_ = std::move(listed);
    }
    update_station_count();
}

void MainWindowApp::empty_station_list()
{
    const Stations leaving = stations();
    {
        // A programmatic change: it must not reach the selection handler,
        // which takes a selection for the user's choice. Nothing stays
        // selected; the node view learns that its identity is stale.
        const QSignalBlocker blocker(station_list);
        station_list->clear();
    }
    chosen_station_.reset();
    node_config->selection_changed(std::nullopt);
    {
        std::lock_guard lock(entries_mutex_);
        station_entries_.clear();
        // A liveness pass that read the old list may still report a silent
        // station; its row and id could match an entry of the new list by chance.
        ++station_generation_;
    }
    update_station_count();
    for (const Station &station : leaving)
        close_questions_about(station);
}

void MainWindowApp::close_questions_about(const Station &station)
{
    // A question about writing to a station that has left would write to a
    // node that no longer answers there, or to whatever took its id: it
    // closes, and the line says why nothing was written.
    for (const QString &title : MessageBox::station_left(station.id)) {
        const QString text = tr("“%1”已关闭, 没有写入任何数据: 站点 %2 已离开列表").arg(title, station.text());
        if (status_notice)
            status_notice->show_failure(text);
        log_message(text);
    }
}

void MainWindowApp::remove_stations_in(const QList<int> &ids)
{
    {
        const QSignalBlocker blocker(station_list);
        for (int row = station_list->count() - 1; row >= 0; --row) {
            const std::optional<Station> station = StationItem::station_of(station_list->item(row));
            if (!station || ids.contains(station->id))
                delete station_list->takeItem(row);
        }
        station_list->selectionModel()->clear();
    }
    chosen_station_.reset();
    node_config->selection_changed(std::nullopt);
    {
        std::lock_guard lock(entries_mutex_);
        ++station_generation_; // rows of a pass that read the old list no longer match
    }
    sync_station_entries();
}

void MainWindowApp::insert_station(const Station &station)
{
    int row = 0;
    while (row < station_list->count()) {
        const std::optional<Station> listed = StationItem::station_of(station_list->item(row));
        if (listed && listed->id == station.id)
            return; // listed already
        if (listed && listed->id > station.id)
            break;
        ++row;
    }
    {
        const QSignalBlocker blocker(station_list);
        station_list->insertItem(row, new StationItem(station, &request_service->link_stats()));
    }
    sync_station_entries();
}

void MainWindowApp::station_moved(int old_id, int new_id, const QString &name)
{
    const std::optional<Station> old_station = station_holding(old_id);
    const bool was_chosen = chosen_station_ == old_id;
    {
        const QSignalBlocker blocker(station_list);
        for (int row = station_list->count() - 1; row >= 0; --row) {
            const std::optional<Station> station = StationItem::station_of(station_list->item(row));
            if (station && station->id == old_id)
                delete station_list->takeItem(row);
        }
        if (was_chosen)
            station_list->selectionModel()->clear();
    }
    insert_station(Station{new_id, old_station ? old_station->name : name});
    const QString text = tr("站点 %1 现在应答于节点ID %2; 在列表中选择它以继续")
                             .arg(old_station ? old_station->text() : QString::number(old_id))
                             .arg(new_id);
    log_message(text);
    if (!was_chosen)
        return;
    // The views keep the old id and act on nothing until the user chooses:
    // the success stays readable in the status bar.
    selected_station_gone_ = true;
    chosen_station_.reset();
    node_config->selection_changed(std::nullopt);
    hide_main_window();
    if (content_widget)
        content_widget->setEnabled(false);
}

void MainWindowApp::scan_stations()
{
    if (!is_connected) {
        log_message(tr("请先连接串口."));
        return;
    }
    // The scan lets queued signals through while it runs; a second start
    // (another connect's signal) must not begin a scan inside this one.
    if (is_scan_nodelist.exchange(true))
        return;
    // However the scan ends, also by a failure that escapes it, the liveness
    // check must not stay switched off.
    const auto scan_over = qScopeGuard([this] { is_scan_nodelist = false; });
    if (full_scan_btn)
        full_scan_btn->hide();
    const ScanOptions options = take_scan_options();
    const QList<int> ids = options.ids();
    // The stations of ids the scan does not probe stay listed (and the
    // liveness check keeps watching them).
    remove_stations_in(ids);
    hide_main_window();
    scan_stop_requested = false;

    // Not deleted on close: the scan owns it until its end and deletes it
    // then; a dialog that went away in the middle of a progress update (which
    // processes events itself) would crash that update.
    auto *dialog = new ScanProgressDialog(this);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(QString());
    const QPixmap search_icon(ResourcePath::icon(QStringLiteral("search.png")));
    if (!search_icon.isNull()) // a missing icon is simply not shown
        dialog->setWindowIcon(QIcon(search_icon.scaled(200, 200, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    dialog->setRange(0, int(ids.size()));
    dialog->setValue(0);
    connect(dialog, &ScanProgressDialog::stop_requested, this, &MainWindowApp::stop_scan);
    scan_progress_dialog = dialog;
    dialog->show();

    QElapsedTimer clock;
    clock.start();
    // What the silent ids cost so far: the time left is counted from it.
    int silent_done = 0;
    double silent_seconds = 0;
    try {
        // The scan's read time-out holds until the object goes, also when a
        // failure ends the scan.
        ScanOperation scan(*request_service, options);
        for (int done = 0; done < int(ids.size()); ++done) {
            const int id = ids.at(done);
            if (scan_stop_requested) {
                log_message(tr("扫描已停止."));
                break;
            }
            if (scan_progress_dialog) {
                scan_progress_dialog->setWindowTitle(tr("正在扫描站点 {index}").replace(QStringLiteral("{index}"), QString::number(id)));
                scan_progress_dialog->setValue(done + 1);
            }
            log_message(tr("正在扫描站点 {index}...").replace(QStringLiteral("{index}"), QString::number(id)));
            const double probe_started = clock.elapsed() / 1000.0;
            if (const std::optional<ScanOperation::Found> found = scan.probe(id)) {
                insert_station(Station{id, found->name});
            } else {
                ++silent_done;
                silent_seconds += clock.elapsed() / 1000.0 - probe_started;
            }
            const int left = int(ids.size()) - done - 1;
            show_scan_progress(done + 1, int(ids.size()), station_list->count(), clock.elapsed() / 1000.0,
                               remaining_seconds(options, left, silent_done, silent_seconds));
            QCoreApplication::processEvents();
        }
    } catch (...) {
        // A lost port or an undecodable reply ends the scan at that id; what
        // was found stays listed and the failure is recorded.
        report_failure(std::current_exception());
    }

    if (scan_progress_dialog) {
        scan_progress_dialog->finish();
        scan_progress_dialog->deleteLater();
    }
    keep_found_stations(station_list);
    log_message(tr("发现 %n 个站点.", nullptr, int(station_list->count())));
}

void MainWindowApp::stop_scan()
{
    scan_stop_requested = true;
    log_message(tr("用户取消了扫描."));
    if (scan_progress_dialog)
        scan_progress_dialog->finish();
}

void MainWindowApp::scan_node_check()
{
    loop->submit(
        [this]() -> QCoro::Task<> {
            // async_scan_node_check: one pass every 3 s, for as long as the program runs.
            for (;;) {
                const auto [entries, generation] = station_entries_with_generation();
                if (is_connected && !is_scan_nodelist && !entries.isEmpty()) {
                    const TraceOriginScope polling(TraceOrigin::Liveness);
                    // From the last row to the first, so that a removal never
                    // shifts a row still to be visited.
                    for (int row = int(entries.size()) - 1; row >= 0; --row) {
                        const int id = entries.at(row).id;
                        try {
                            if (!NodeOperations(*request_service).probe(id))
                                emit remove_station_signal(row, id, generation);
                        } catch (...) {
                            // A failed probe skips this entry and the pass goes
                            // on, unless the port itself is gone (then said once).
                            if (request_service->report_if_port_lost(std::current_exception()))
                                break;
                        }
                    }
                }
                co_await sleep_precisely(liveness_period);
            }
        },
        on_failure());
}

void MainWindowApp::remove_station(int row, int node_id, std::optional<quint64> generation)
{
    // The list may have changed since the pass took its copy: remove only when
    // the list was not emptied and refilled meanwhile and the row still shows
    // the node that failed to answer.
    if (generation && *generation != station_entries_with_generation().generation)
        return;
    if (row < 0 || row >= station_list->count())
        return;
    QListWidgetItem *item = station_list->item(row);
    const std::optional<Station> station = StationItem::station_of(item);
    if (!station || station->id != node_id)
        return;
    const bool was_selected = item->isSelected() || station_list->currentItem() == item;
    {
        // Taken out with the list's signals held: the neighbour that Qt makes
        // current in its place is not the user's choice, and must reach
        // neither the selection handler nor the node view.
        const QSignalBlocker blocker(station_list);
        delete station_list->takeItem(row);
        if (was_selected)
            station_list->selectionModel()->clear(); // nothing selected, no current entry
    }
    sync_station_entries();
    if (was_selected)
        selected_station_left(*station);
    close_questions_about(*station);
}

void MainWindowApp::selected_station_left(const Station &station)
{
    // The views keep their node id, and refuse to act while this holds: a
    // neighbour never becomes the target of what the user set up for the
    // station that left.
    selected_station_gone_ = true;
    chosen_station_.reset();
    node_config->selection_changed(std::nullopt);
    hide_main_window();
    if (content_widget) {
        content_widget->setEnabled(false);
        // Dialogs opened from the views (a question, a file dialog, the
        // apply dialog) are windows of their own: disabled with the views,
        // a modal one would lock the whole window.
        for (QWidget *widget : content_widget->findChildren<QWidget *>())
            if (widget->isWindow())
                widget->setEnabled(true);
    }
    const QString text = tr("站点 %1 已离开列表 (不再应答或已改ID); 请选择一个站点").arg(station.text());
    status_notice->show_failure(text);
    log_message(text);
}

void MainWindowApp::on_station_clicked(QListWidgetItem *item)
{
    // Making the item current selects it, and the selection change chooses
    // the station again: one choice (Enter on an unselected entry) reads once.
    if (!item || choosing_station_)
        return;
    const QScopedValueRollback choosing(choosing_station_, true);
    station_list->setCurrentItem(item);
    const std::optional<Station> station = StationItem::station_of(item);
    if (!station)
        return;
    const int id = station->id;
    chosen_station_ = id;
    // The user's choice: the views act again, on this station.
    selected_station_gone_ = false;
    if (content_widget)
        content_widget->setEnabled(true);
    node_config->node_id = id;
    // The views not made yet take the node when they are made.
    if (motor_control)
        motor_control->node_id = id;
    if (port_test)
        port_test->node_id = id;
    if (offline_prog)
        offline_prog->node_id = id;
    node_id = id;
    show_main_window();
    sync_fill_device_info();
    // After the identity task, which brings the new node's type. A motor view
    // not made yet is not shown, and reads on its first entry.
    if (motor_control)
        motor_control->station_selected();
    if (port_test)
        port_test->station_selected();
    if (offline_prog)
        offline_prog->station_selected();
}

void MainWindowApp::show_chosen_station()
{
    const QSignalBlocker blocker(station_list);
    for (int row = 0; chosen_station_ && row < station_list->count(); ++row) {
        const std::optional<Station> station = StationItem::station_of(station_list->item(row));
        if (station && station->id == *chosen_station_) {
            station_list->setCurrentItem(station_list->item(row));
            return;
        }
    }
    station_list->selectionModel()->clear();
}

void MainWindowApp::sync_fill_device_info()
{
    loop->submit(
        [this]() -> QCoro::Task<> {
            // async_fill_device_info
            const int id = node_id;
            const QStringList device_infos = NodeOperations(*request_service).identity(id);
            emit fill_device_info_signal(device_infos);
            const DeviceType device_type = ParamOperations(*request_service).device_type(id);
            note_device(device_type, device_infos.value(0));
            co_return;
        },
        on_failure());
}

void MainWindowApp::fill_device_info(const QStringList &device_infos)
{
    node_config->show_identity(node_id, device_infos, selected_baudrate);
}

void MainWindowApp::switch_window(int index)
{
    // The first entry's read is submitted before the monitor starts, so the
    // task loop runs it first.
    if (index == 1 && (first_into_motor_control || motor_view()->last_read_node() != node_id)) {
        first_into_motor_control = false;
        motor_view()->read_all_params();
    }
    // The port page is read on its first entry, and again when it shows
    // another station's directions and functions.
    if (index == 2 && (first_into_port_test || !port_view()->config_is_current())) {
        first_into_port_test = false;
        port_view()->read_port_config();
    }
    if (index == 3)
        offline_view();
    if (index == 1) {
        into_motor_control = true;
        motor_view()->sync_on_status_monitor_changed();
    } else {
        into_motor_control = false;
    }
    shown_page = index;
    if (index == 3)
        offline_view()->page_entered();
    if (index == 2) {
        into_port_test = true;
        port_view()->update_port_status();
    } else {
        into_port_test = false;
    }
    QPushButton *const buttons[] = {node_config_btn, motor_control_btn, port_test_btn, offline_prog_btn};
    for (QPushButton *button : buttons)
        if (button)
            button->setChecked(false);
    if (index >= 0 && index < 4 && buttons[index])
        buttons[index]->setChecked(true);
    if (stacked_widget)
        stacked_widget->setCurrentIndex(index);
}

void MainWindowApp::hide_main_window()
{
    if (tab_buttons)
        tab_buttons->hide();
    first_into_port_test = true;
    first_into_motor_control = true;
    if (node_config_btn)
        node_config_btn->click();
    if (content_widget)
        content_widget->hide();
}

void MainWindowApp::show_main_window()
{
    if (tab_buttons)
        tab_buttons->show();
    if (content_widget)
        content_widget->show();
}
