// What the views may ask of the main window (ViewHost), and nothing more.
#include "views/main_window/main_window.h"

#include "views/main_window/station_item.h"
#include "views/shared/outcome_report.h"

#include <QListWidget>

// Passes view requests on to the task loop, the station list and the outcome report. Both submit
// methods attach on_failure, so a view needs no failure handler of its own. Station queries read
// the list widget's rows afresh on each call, so they belong on the GUI thread and follow its
// changes at once.
void MainWindowApp::submit_task(TaskLoop::TaskFn task)
{
    loop->submit(std::move(task), on_failure());
}

void MainWindowApp::submit_call(std::function<void()> fn)
{
    loop->submit_call(std::move(fn), on_failure());
}

// switch_window raises into_motor_control before it updates shown_page, so the motor page already
// counts as shown while its monitor starts.
bool MainWindowApp::page_shown(Page page) const
{
    switch (page) {
    case Page::MotorControl:
        return into_motor_control;
    case Page::PortTest:
        return into_port_test;
    case Page::NodeConfig:
    case Page::OfflineProgram:
        break;
    }
    return shown_page == static_cast<int>(page);
}

std::optional<int> MainWindowApp::connection_baudrate() const
{
    return selected_baudrate;
}

std::optional<Station> MainWindowApp::station_holding(int id) const
{
    for (const Station &station : stations())
        if (station.id == id)
            return station;
    return std::nullopt;
}

Stations MainWindowApp::stations() const
{
    Stations out;
    if (!station_list)
        return out;
    for (int row = 0; row < station_list->count(); ++row)
        if (const std::optional<Station> station = StationItem::station_of(station_list->item(row)))
            out << *station;
    return out;
}

bool MainWindowApp::selected_station_gone() const
{
    return selected_station_gone_;
}

// Goes bottom up because remove_station deletes the row: taking row 2 turns row 3 into row 2. No
// generation is passed, as the rows are read here and now.
void MainWindowApp::remove_stations_of(int id)
{
    if (!station_list)
        return;
    for (int row = station_list->count() - 1; row >= 0; --row)
        if (const std::optional<Station> station = StationItem::station_of(station_list->item(row));
            station && station->id == id)
            remove_station(row, id);
}

bool MainWindowApp::report(const NodeOutcome &outcome, const QString &success_text)
{
    return outcome_report_ ? outcome_report_->report(outcome, success_text) : outcome.ok();
}

void MainWindowApp::report_failure(std::exception_ptr failure)
{
    // Runs even without outcome_report_, so the service handles the failure either way.
    const QString message = request_service->handle_async_exception(failure);
    if (outcome_report_)
        outcome_report_->failure(message);
}
