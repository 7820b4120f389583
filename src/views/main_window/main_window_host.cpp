// What the views may ask of the main window (ViewHost), and nothing more.
#include "views/main_window/main_window.h"

#include <QListWidget>

void MainWindowApp::submit_task(TaskLoop::TaskFn task)
{
    loop->submit(std::move(task), on_failure());
}

void MainWindowApp::submit_call(std::function<void()> fn)
{
    loop->submit_call(std::move(fn), on_failure());
}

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

QString MainWindowApp::station_holding(int id) const
{
    if (!station_list)
        return {};
    for (int row = 0; row < station_list->count(); ++row) {
        const QString text = station_list->item(row)->text();
        if (node_id_of_entry(text) == id)
            return text;
    }
    return {};
}

void MainWindowApp::remove_stations_of(int id)
{
    if (!station_list)
        return;
    for (int row = station_list->count() - 1; row >= 0; --row)
        if (node_id_of_entry(station_list->item(row)->text()) == id)
            remove_station(row, id);
}
