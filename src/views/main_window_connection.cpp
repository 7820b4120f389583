// Serial connection: the settings dialog, connect and disconnect.
#include "views/main_window.h"

void MainWindowApp::select_serial_port() {}
void MainWindowApp::fill_serial_port(const QStringList &) {}
void MainWindowApp::fill_serial_port_combo_async() {}
void MainWindowApp::fill_baudrate(QComboBox *) {}
void MainWindowApp::connect_serial() {}
void MainWindowApp::disconnect_serial() {}
void MainWindowApp::clear_station_list() {}
