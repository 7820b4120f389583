#pragma once
// The status section of the motor control view: six driver fault lights, five
// control lights, the monitor switch and the two clear buttons. The lights of
// each status word go in one row when the view is wide enough, in two rows of
// three otherwise (see fit_width).
#include <QGroupBox>
#include <QList>

#include <utility>
#include <vector>

class QCheckBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QWidget;
class StatusLight;
struct StatusFlag;

class MotorStatusSection : public QGroupBox {
    Q_OBJECT
public:
    explicit MotorStatusSection(QWidget *parent = nullptr);

    // With is_update set, each light takes its bit of the two status words;
    // otherwise every light goes grey.
    void show_status(bool is_update, int error_status, int controller_status);
    // Every light shows that its state is unknown (the monitor has stopped).
    void show_unknown();
    // Lays the lights out for a view this wide: six to a row when they fit,
    // else three. Returns the least width of the layout chosen.
    int fit_width(int width);
    int lights_per_row() const { return per_row_; }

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
    // A light with its name beside it, in a cell of its own.
    QWidget *make_light(StatusLight **light, const QString &text);
    void place(int per_row);

    QGridLayout *grid_ = nullptr;
    QLabel *motor_label_ = nullptr;
    QLabel *control_label_ = nullptr;
    QList<QWidget *> motor_cells_;   // the six fault lights
    QList<QWidget *> control_cells_; // the five control lights, then the switches
    // The flag each light shows.
    std::vector<std::pair<const StatusFlag *, StatusLight *>> flag_lights_;
    int per_row_ = 0;
    int six_wide_ = 0; // the least width of six lights to a row, last measured
};
