#pragma once
// The motion parameter panel "运动控制" of the motor control view: driver
// settings, the three external stop inputs, the stall threshold and the
// closed-loop box, with the mapping between these widgets and a MotorParam.
#include "model/motor_param.h"
#include "services/xqt518nw.h"

#include <QGroupBox>
#include <QMap>
#include <QString>

#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QIntValidator;
class QLayout;
class QLineEdit;
class QPushButton;
class QSpinBox;

// What the panel holds, copied on the GUI thread when the user acts; the
// write task turns it into a MotorParam on the I/O worker.
struct MotionPanelValues {
    QString group_id;
    bool motor_enable = false;
    QString motor_position;
    QString solenoid;
    QString subdivision;
    QString max_current;
    QString start_speed;
    QString end_speed;
    QString current_decay;
    QString shake_delay;
    bool stop[3] = {};
    bool rising[3] = {};
    QString blockage_threshold;
    bool blockage_stop = false;
    int stall_length = 0;
    QString cpr;
    bool power_save_pos = false;
    bool enable_open_loop = false;
    bool torque_loop = false;
    int pre_filter = 0;
    int post_filter = 0;
    QString kp;
    QString ki;
    QString kd;
};

class MotionParamPanel : public QGroupBox {
    Q_OBJECT
public:
    // ext_stop_mode_map: the trigger-edge texts, 0 falling edge, 1 rising edge.
    MotionParamPanel(QIntValidator *int_validator, const QMap<int, QString> &ext_stop_mode_map,
                     QWidget *parent = nullptr);

    MotionPanelValues values() const;
    // The record the whole-parameter write sends, fields in the panel's order;
    // the closed-loop fields only for device types other than 0. A field that
    // is not a decimal integer, or a stall threshold outside -64..127, throws
    // before anything is sent. A negative threshold travels as its 7-bit
    // two's complement, the form a read shows it in.
    static MotorParam to_motor_param(const MotionPanelValues &values, DeviceType device_type);
    // The fill after a whole-parameter read (without the mode pages).
    void fill(const MotorParam &param, DeviceType device_type, const std::optional<QString> &device_name);
    // The enabling that follows from a newly read device type.
    void apply_device_type(DeviceType device_type);

    // A stall threshold register shown as the 7-bit two's-complement number
    // of its bits 0 to 6 (-64..63).
    static int threshold_shown(std::int64_t register_value);

    QLineEdit *group_id = nullptr;
    QCheckBox *motor_enable = nullptr;
    QLineEdit *motor_position = nullptr;
    QPushButton *read_position = nullptr;
    QLineEdit *solenoid = nullptr;
    QPushButton *set_solenoid = nullptr;
    QComboBox *subdivision = nullptr;
    QLineEdit *start_speed = nullptr;
    QLineEdit *max_current = nullptr;
    QLineEdit *end_speed = nullptr;
    QLineEdit *current_decay = nullptr;
    QLineEdit *shake_delay = nullptr;

    QCheckBox *stop_checkbox1 = nullptr;
    QCheckBox *stop_checkbox2 = nullptr;
    QCheckBox *stop_checkbox3 = nullptr;
    QComboBox *stop_mode1 = nullptr;
    QComboBox *stop_mode2 = nullptr;
    QComboBox *stop_mode3 = nullptr;
    QLineEdit *blockage_threshold = nullptr;
    QCheckBox *blockage_stop = nullptr;

    QGroupBox *closed_loop_group = nullptr;
    QSpinBox *stall_length = nullptr;
    QLineEdit *cpr = nullptr;
    QCheckBox *power_save_pos = nullptr;
    QCheckBox *enable_open_loop = nullptr;
    QCheckBox *torque_loop = nullptr;
    QSpinBox *pre_filter = nullptr;
    QSpinBox *post_filter = nullptr;
    QLineEdit *kp = nullptr;
    QLineEdit *ki = nullptr;
    QLineEdit *kd = nullptr;

private:
    QLayout *build_parameter_grid(QIntValidator *int_validator);
    QWidget *build_stop_box(QIntValidator *int_validator);
    QWidget *build_closed_loop_box();
    QComboBox *new_stop_mode();
    QComboBox *stop_mode(int input) const;
    QCheckBox *stop_checkbox(int input) const;

    QMap<int, QString> ext_stop_mode_map_;
};
