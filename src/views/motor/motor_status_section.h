#pragma once
// The status section of the motor control view: six driver fault lights, five
// control lights, the monitor switch and the two clear buttons.
#include <QGroupBox>

class QCheckBox;
class QGridLayout;
class QPushButton;
class StatusLight;

class MotorStatusSection : public QGroupBox {
    Q_OBJECT
public:
    explicit MotorStatusSection(QWidget *parent = nullptr);

    // With is_update set, each light takes its bit of the two status words;
    // otherwise every light goes grey.
    void show_status(bool is_update, int error_status, int controller_status);
    // Every light shows that its state is unknown (the monitor has stopped).
    void show_unknown();

    // Error status lights.
    StatusLight *undervoltage_led = nullptr; // bit 5
    StatusLight *b_error_led = nullptr;      // bit 4
    StatusLight *a_error_led = nullptr;      // bit 3
    StatusLight *b_overcurrent_led = nullptr; // bit 2
    StatusLight *a_overcurrent_led = nullptr; // bit 1
    StatusLight *overheat_led = nullptr;     // bit 0
    // Controller status lights.
    StatusLight *ext_stop1 = nullptr; // bit 0
    StatusLight *ext_stop2 = nullptr; // bit 1
    StatusLight *ext_stop3 = nullptr; // bit 4
    StatusLight *blockage = nullptr;  // bit 2
    StatusLight *busy = nullptr;      // bit 3

    QCheckBox *status_monitor = nullptr;
    QCheckBox *plot_box = nullptr; // shows the plot and watch pane
    QPushButton *clear_motor_btn = nullptr;
    QPushButton *clear_control_btn = nullptr;

private:
    StatusLight *add_light(QGridLayout *grid, int row, int column, const QString &text);
};
