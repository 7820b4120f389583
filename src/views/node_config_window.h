#pragma once
// Node configuration view: the selected controller's identity, and the change
// of its node id and baud rate.
#include <QWidget>

#include <atomic>

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class MainWindowApp;
class RequestService;

class NodeConfigWindow : public QWidget {
    Q_OBJECT
public:
    NodeConfigWindow(RequestService *request_service, MainWindowApp *main_window, QWidget *parent = nullptr);

    static void fill_baudrate(QComboBox *combo);

    std::atomic<int> node_id{-1};
    QLabel *device_id = nullptr;
    QLabel *device_name = nullptr;
    QLabel *hw_version = nullptr;
    QLabel *sw_version = nullptr;
    QSpinBox *id_spinbox = nullptr;
    QComboBox *baudrate_combo = nullptr;
    QPushButton *edit_config_btn = nullptr; // "修改配置"

signals:
    void remove_node_id_signal(int node_id);
    void disconnect_serial_signal();

public slots:
    // "修改配置": writes a new node id and/or baud rate to the selected node.
    void sync_edit_config();
    // Takes every entry of that node id out of the station list.
    void remove_node_id(int node_id);

private:
    RequestService *request_service_;
    MainWindowApp *main_window_;
};
