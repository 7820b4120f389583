#pragma once
// Node configuration view: the selected controller's identity, and the change
// of its node id and baud rate.
#include <QWidget>

#include <atomic>

class QComboBox;
class QLabel;
class QSpinBox;
class MainWindowApp;
class RequestService;

class NodeConfigWindow : public QWidget {
    Q_OBJECT
public:
    NodeConfigWindow(RequestService *request_service, MainWindowApp *main_window, QWidget *parent = nullptr);

    std::atomic<int> node_id{-1};
    QLabel *device_id = nullptr;
    QLabel *device_name = nullptr;
    QLabel *hw_version = nullptr;
    QLabel *sw_version = nullptr;
    QSpinBox *id_spinbox = nullptr;
    QComboBox *baudrate_combo = nullptr;

signals:
    void disconnect_serial_signal();

private:
    RequestService *request_service_;
    MainWindowApp *main_window_;
};
