#pragma once
// Port test view: the live state of the controller's I/O lines, driving output
// ports, and the ports' directions and functions.
#include "core/single_flight.h"
#include "device/gpio_layout.h"
#include "services/operations/port_operations.h"

#include <QWidget>

#include <array>
#include <atomic>
#include <cstdint>

class ViewHost;
class RequestService;
class StatusLight;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

class PortConfigWindow : public QWidget {
    Q_OBJECT
public:
    PortConfigWindow(RequestService *request_service, ViewHost *host, QWidget *parent = nullptr);

    // Bit of port P1..P8 in the status and direction words (P8 sits at bit 11);
    // its 2-bit function field sits at twice that bit in the configuration.
    static constexpr int port_bit(int port) { return gpio::port_bit(port); }

    // The selector indexes (PortDirectionEnum, PortConfigInputEnum or
    // PortConfigOutputEnum values) and the function switch as the user left
    // them, taken on the GUI thread when "save" is pressed.
    PortConfigChange current_selection() const;

    // The main window's call once node_id holds a newly chosen station: the
    // selectors stop showing the previous node's directions and functions
    // (read again at once while the view is shown, else at its next entry).
    void station_selected();
    // Whether the selectors show what node_id holds (GUI thread).
    bool config_is_current() const { return config_node_ >= 0 && config_node_ == node_id; }

    // True while a port monitor loop runs on the I/O worker.
    bool port_monitor_running() const { return monitor_.running(); }

    std::atomic<int> node_id{-1}; // -1: no station selected yet

    // The twelve lights, named after their lines.
    StatusLight *p1_led, *p2_led, *p3_led, *p4_led, *p5_led, *p6_led, *p7_led;
    StatusLight *EXT1_led, *EXT2_led, *ENC1_led, *ENC2_led, *P8_led;
    QCheckBox *port_monitor;
    QPushButton *read_config_btn;
    QPushButton *save_config_btn;
    QComboBox *port_direction_combo1, *port_direction_combo2, *port_direction_combo3, *port_direction_combo4,
        *port_direction_combo5, *port_direction_combo6, *port_direction_combo7, *port_direction_combo8;
    QComboBox *port_config_combo1, *port_config_combo2, *port_config_combo3, *port_config_combo4,
        *port_config_combo5, *port_config_combo6, *port_config_combo7, *port_config_combo8;
    QRadioButton *ext2_radio;
    QRadioButton *ain_radio;
    // Where the selectors' values come from, or that they are not read yet.
    QLabel *config_source = nullptr;

    // The lights in status-bit order (bit 0 to 11).
    std::array<StatusLight *, 12> lights() const;
    std::array<QComboBox *, 8> direction_combos() const;
    std::array<QComboBox *, 8> config_combos() const;

signals:
    // The directions and functions read from node.
    void port_config_read_signal(int node, int port_direction, qint64 port_config);
    void update_port_status_ui_signal(bool is_update, int port_status);

public slots:
    // Submits the read of directions and functions (first entry, "读端口设置").
    void read_port_config();
    // Submits the write of the selected directions, functions and switch.
    void save_port_config();
    // Starts the port monitor, unless one is running already (then that one keeps going).
    void update_port_status();

    void update_port_status_ui(bool is_update, int port_status);
    void fill_port_config_ui(int port_direction, qint64 port_config);
    // A read's result: shown when it is the selected node's.
    void port_config_read(int node, int port_direction, qint64 port_config);
    void fill_port_config(QComboBox *port_direction_combo, int port_dir, QComboBox *port_config_combo,
                          int port_config);
    void fill_port_direction_combo(QComboBox *combo);
    void fill_port_config_combo(QComboBox *port_config_combo, QComboBox *port_direction_combo);

    // Drive one port: each takes the light's state right after the click.
    void edit_port_status1(bool state) { edit_port_status(1, state); }
    void edit_port_status2(bool state) { edit_port_status(2, state); }
    void edit_port_status3(bool state) { edit_port_status(3, state); }
    void edit_port_status4(bool state) { edit_port_status(4, state); }
    void edit_port_status5(bool state) { edit_port_status(5, state); }
    void edit_port_status6(bool state) { edit_port_status(6, state); }
    void edit_port_status7(bool state) { edit_port_status(7, state); }
    void edit_port_status8(bool state) { edit_port_status(8, state); }

private:
    void init_ui();
    void edit_port_status(int port, bool state);
    // The node the view acts on: -1 before a station is selected, and while
    // the selected station has left the list and no other is selected.
    int acting_node() const;
    // Greys the selectors and the save button until node_id's are read.
    void show_config_unread();
    void set_config_widgets_enabled(bool enabled);

    int config_node_ = -1; // the node the selectors were read from (GUI thread)
    std::array<QGroupBox *, 2> selector_groups_{};

    RequestService *request_service_;
    ViewHost *host_;
    // The box's state for the I/O worker, which never touches the widget.
    std::atomic<bool> port_monitor_ticked_{true};
    // Written by the monitor task only; read by the GUI for tests and checks.
    SingleFlight monitor_;
};
