/*
 * Builds the view as a plain QWidget and keeps the two pointers it is given; its three operations
 * have empty bodies.
 */
#include "views/motor_control_window.h"

MotorControlWindow::MotorControlWindow(RequestService *request_service, MainWindowApp *main_window, QWidget *parent)
    : QWidget(parent), request_service_(request_service), main_window_(main_window)
{
}

void MotorControlWindow::read_all_params() {}
void MotorControlWindow::sync_on_status_monitor_changed() {}
void MotorControlWindow::set_device_type(DeviceType) {}
