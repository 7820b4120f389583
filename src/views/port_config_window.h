#pragma once
// Port test view: the live state of the controller's I/O lines, driving output
// ports, and the ports' directions and functions.
#include <QWidget>

#include <atomic>

class MainWindowApp;
class RequestService;

class PortConfigWindow : public QWidget {
    Q_OBJECT
public:
    PortConfigWindow(RequestService *request_service, MainWindowApp *main_window, QWidget *parent = nullptr);

    // Submits the read of the port configuration (first entry into the view).
    void read_port_config();
    // Starts the port monitor (entry into the view).
    void update_port_status();

    std::atomic<int> node_id{-1};

private:
    RequestService *request_service_;
    MainWindowApp *main_window_;
};
