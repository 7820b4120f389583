#pragma once
// The motion parameter panel "运动控制" of the motor control view: driver
// settings, the three external stop inputs, the stall threshold and the
// closed-loop box, with the mapping between these widgets and a MotorParam.
#include "device/motor_param.h"
#include "device/xqt518nw.h"

#include <QGroupBox>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QIntValidator;
class QLayout;
class QLineEdit;
class QPushButton;
class QSpinBox;

// The controller whose whole-parameter read last filled the panel.
struct PanelSource {
    int node_id = -1;
    DeviceType device_type;
    bool operator==(const PanelSource &) const = default;
};

// What the panel holds, copied on the GUI thread when the user acts; the
// write task turns it into a MotorParam on the I/O worker.
struct MotionPanelValues {
    QString group_id;
    bool motor_enable = false;
    QString motor_position;
    // The position field holds another value than the counter last read:
    // only then is the counter written.
    bool position_edited = false;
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
    bool enable_open_loop = false; // never set while the box is disabled
    bool open_loop_switchable = false; // the box is enabled for this controller
    bool torque_loop = false;
    int pre_filter = 0;
    int post_filter = 0;
    QString kp;
    QString ki;
    QString kd;
    std::optional<PanelSource> filled_from; // none before the first fill
};

class MotionParamPanel : public QGroupBox {
    Q_OBJECT
public:
    // int_validator: the signed 32-bit validator of the view, for the motor
    // position; the fields of one register get the panel's own 0..65535 one.
    // ext_stop_mode_map: the trigger-edge texts, 0 falling edge, 1 rising edge.
    MotionParamPanel(QIntValidator *int_validator, const QMap<int, QString> &ext_stop_mode_map,
                     QWidget *parent = nullptr);

    MotionPanelValues values() const;
    // The record the whole-parameter write sends, fields in the panel's order;
    // the closed-loop fields only for device types other than 0, the open-loop
    // switch only where the controller lets the user set it. A field that is
    // not a decimal integer or lies outside its register's range (0..65535 for
    // one register, the signed 32-bit range for the position), or a stall
    // threshold outside -64..127, throws before anything is sent. A negative
    // threshold travels as its 7-bit two's complement, the form a read shows it in.
    static MotorParam to_motor_param(const MotionPanelValues &values, DeviceType device_type);
    // The value the solenoid button sends, checked like the write's.
    static std::int64_t solenoid_value(const QString &text);
    // The fill after a whole-parameter read of node_id (without the mode pages).
    // The position counter as the refresh button read it (not the user's edit).
    void show_position(qint64 position);
    void fill(const MotorParam &param, int node_id, DeviceType device_type,
              const std::optional<QString> &device_name);
    // The same values shown without changing where the panel was read from
    // (a parameter file loaded into it): fields without a value stay as they are.
    void show_values(const MotorParam &param, DeviceType device_type, const std::optional<QString> &device_name);
    // The controller whose read last filled the panel; none before the first fill.
    std::optional<PanelSource> filled_from() const { return filled_from_; }
    // The enabling that follows from a newly read device type.
    void apply_device_type(DeviceType device_type);

    // A stall threshold register shown as the 7-bit two's-complement number
    // of its bits 0 to 6 (-64..63).
    static int threshold_shown(std::int64_t register_value);
    // The panel's label of a parameter-file field of the "motor" group, as
    // the user reads it on the panel (the field's own name when it has none).
    static QString field_label(const QString &file_field);

    // The counter as the status monitor reads it: shown unless the user has
    // put another value in the field, which stays (marked as not written).
    void show_live_position(qint64 position);
    // The controller acknowledged every field of this record: it now holds
    // what the panel shows for them.
    void note_written(const MotorParam &written);
    // The labels of the fields that show another value than the controller
    // holds (as last read or acknowledged): edits and file values not
    // written yet. Empty before the first read.
    QStringList unwritten_fields() const;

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

signals:
    // The fields that differ from the controller changed (count of them).
    void unwritten_changed(int count);

private:
    QLayout *build_parameter_grid(QIntValidator *int_validator);
    QWidget *build_stop_box();
    QWidget *build_closed_loop_box();
    QComboBox *new_stop_mode();
    QComboBox *stop_mode(int input) const;
    QCheckBox *stop_checkbox(int input) const;

    QMap<int, QString> ext_stop_mode_map_;
    QIntValidator *u16_validator_ = nullptr;
    QIntValidator *threshold_validator_ = nullptr;
    // One field of the panel: how it shows a record's value, and what it shows now.
    struct Field {
        QWidget *widget;
        const char *label;
        std::function<std::optional<QString>(const MotorParam &, DeviceType)> shown;
        std::function<QString()> current;
        QString name = {}; // as the user reads it
        QString tip = {};  // its own tool tip
    };
    void build_field_table();
    void update_marks();

    std::optional<PanelSource> filled_from_;
    MotorParam controller_; // what the controller holds, as last read or acknowledged
    QString read_position_text_; // the counter as last read
    QString position_tip_;       // when and how it was read
    std::vector<Field> fields_;
    QStringList unwritten_;
};
