/*
 * Stores the service, main window and parent it is given; its read and update methods are empty.
 */
#include "views/port_config_window.h"

PortConfigWindow::PortConfigWindow(RequestService *request_service, MainWindowApp *main_window, QWidget *parent)
    : QWidget(parent), request_service_(request_service), main_window_(main_window)
{
}

void PortConfigWindow::read_port_config() {}
void PortConfigWindow::update_port_status() {}
