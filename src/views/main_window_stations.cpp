// Station discovery, liveness, node selection and view switching.
#include "views/main_window.h"

#include <QPushButton>
#include <QStackedWidget>

void MainWindowApp::scan_stations() {}
void MainWindowApp::stop_scan() {}
void MainWindowApp::scan_node_check() {}
void MainWindowApp::remove_station(int, int) {}
void MainWindowApp::on_station_clicked(QListWidgetItem *) {}
// Checks one of four tab buttons and shows the page of the same number, so the order of the array
// below has to match the order of the pages in stacked_widget. An index outside 0..3 changes
// nothing.
void MainWindowApp::switch_window(int index)
{
    if (index < 0 || index > 3)
        return;
    QPushButton *const buttons[] = {node_config_btn, motor_control_btn, port_test_btn, offline_prog_btn};
    for (QPushButton *button : buttons)
        button->setChecked(false);
    buttons[index]->setChecked(true);
    stacked_widget->setCurrentIndex(index);
}

void MainWindowApp::hide_main_window()
{
    tab_buttons->hide();
    // Both flags are set before the click below, so that its handlers already find them true.
    first_into_port_test = true;
    first_into_motor_control = true;
    node_config_btn->click();
    content_widget->hide();
}

void MainWindowApp::show_main_window()
{
    tab_buttons->show();
    content_widget->show();
}
void MainWindowApp::fill_device_info(const QStringList &) {}
void MainWindowApp::sync_fill_device_info() {}
