// Station discovery, liveness, node selection and view switching.
#include "views/main_window.h"

void MainWindowApp::scan_stations() {}
void MainWindowApp::stop_scan() {}
void MainWindowApp::scan_node_check() {}
void MainWindowApp::remove_station(int, int) {}
void MainWindowApp::on_station_clicked(QListWidgetItem *) {}
void MainWindowApp::switch_window(int) {}
void MainWindowApp::hide_main_window() {}
void MainWindowApp::show_main_window() {}
void MainWindowApp::fill_device_info(const QStringList &) {}
void MainWindowApp::sync_fill_device_info() {}
