#pragma once
// Motor control view: status lights and their monitor, the motion parameter
// panel with the whole-parameter read and write, and the four motion modes.
#include "services/xqt518nw.h"

#include <QWidget>

#include <atomic>

class MainWindowApp;
class RequestService;

class MotorControlWindow : public QWidget {
    Q_OBJECT
public:
    MotorControlWindow(RequestService *request_service, MainWindowApp *main_window, QWidget *parent = nullptr);

    // Submits the whole-parameter read (first entry into the view).
    void read_all_params();
    // Starts the status monitor when its switch is on (entry into the view).
    void sync_on_status_monitor_changed();
    // Called on the I/O worker by the device information task.
    void set_device_type(DeviceType device_type);

    std::atomic<int> node_id{-1};
    QString device_name; // written and read on the I/O worker only

private:
    RequestService *request_service_;
    MainWindowApp *main_window_;
};
