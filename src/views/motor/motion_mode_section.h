#pragma once
// The mode section of the motor control view: four mode buttons over a stack
// of four pages (position, velocity, PP, PV), each with its parameters and its
// start and stop buttons, and below them the box of the whole-parameter buttons.
#include "device/motor_param.h"

#include <QGroupBox>
#include <QString>

#include <optional>

class QButtonGroup;
class QCheckBox;
class QIntValidator;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;

// The values of one page, copied on the GUI thread when the user clicks.
struct PositionPageValues {
    bool isabsolute = false;
    bool forward = true;
    int accel_coef = 0;
    int decel_coef = 0;
    QString max_speed;
    QString target_position;
};
struct VelocityPageValues {
    int accel_coef = 0;
    int decel_coef = 0;
    QString target_speed;
};
struct PpPageValues {
    QString accel;
    QString decel;
    QString run_speed;
    QString target_position;
    int control_word = 16;
};
struct PvPageValues {
    QString accel;
    QString decel;
    QString run_speed;
};

class MotionModeSection : public QGroupBox {
    Q_OBJECT
public:
    // param_buttons: the box of the whole-parameter buttons, placed below the pages.
    MotionModeSection(QIntValidator *int_validator, QWidget *param_buttons, QWidget *parent = nullptr);

    PositionPageValues position_values() const;
    VelocityPageValues velocity_values() const;
    PpPageValues pp_values() const;
    PvPageValues pv_values() const;

    // The records the start tasks send. A field that is not a decimal integer,
    // or whose value its register cannot take, throws naming the field.
    static NormalModeParam position_param(const PositionPageValues &values);
    static NormalModeParam velocity_param(const VelocityPageValues &values);
    static PP_PVModeParam pp_param(const PpPageValues &values);
    static PP_PVModeParam pv_param(const PvPageValues &values);
    // The running speeds the two speed buttons send, checked the same way.
    static std::int64_t velocity_speed(const QString &text);
    static std::int64_t pv_speed(const QString &text);
    // Bit 4 always; bit 5 immediate, bit 6 absolute, bit 9 no braking.
    int control_word() const;

    // Shows the page of the index and checks its button alone.
    void switch_window(int index);
    // The pages' share of the fill after a whole-parameter read.
    void fill(const NormalModeParam &normal_mode_param, const PP_PVModeParam &pp_pv_mode_param, int node_id);
    // The same values shown without changing where the pages were read from
    // (a parameter file): fields without a value stay as they are.
    void show_values(const NormalModeParam &normal_mode_param, const PP_PVModeParam &pp_pv_mode_param);
    // The node whose read last filled the pages; none before the first fill.
    std::optional<int> filled_from() const { return filled_from_; }

    QPushButton *position_mode_btn = nullptr;
    QPushButton *speed_mode_btn = nullptr;
    QPushButton *pp_mode_btn = nullptr;
    QPushButton *pv_mode_btn = nullptr;
    QStackedWidget *stacked_widget = nullptr;

    // Position page.
    QCheckBox *posi_isabsolute = nullptr;
    QRadioButton *posi_forward_direction = nullptr;
    QRadioButton *posi_reverse_direction = nullptr;
    QSpinBox *posi_accel_coef = nullptr;
    QSpinBox *posi_decel_coef = nullptr;
    QLineEdit *posi_max_speed = nullptr;
    QLineEdit *posi_target_position = nullptr;
    QPushButton *posi_start_btn = nullptr;
    QPushButton *posi_stop_btn = nullptr;
    // Velocity page.
    QSpinBox *velo_accel_coef = nullptr;
    QSpinBox *velo_decel_coef = nullptr;
    QLineEdit *velo_target_speed = nullptr;
    QPushButton *velo_set_target_speed = nullptr;
    QPushButton *velo_start_btn = nullptr;
    QPushButton *velo_stop_btn = nullptr;
    // PP page.
    QLineEdit *pp_accel_edit = nullptr;
    QLineEdit *pp_decel_edit = nullptr;
    QLineEdit *pp_run_speed = nullptr;
    QLineEdit *pp_target_position = nullptr;
    QCheckBox *control_word_im = nullptr;
    QCheckBox *control_word_absolute = nullptr;
    QCheckBox *control_word_no_brake = nullptr;
    QPushButton *pp_start_btn = nullptr;
    QPushButton *pp_stop_btn = nullptr;
    // PV page.
    QLineEdit *pv_accel_edit = nullptr;
    QLineEdit *pv_decel_edit = nullptr;
    QLineEdit *pv_target_speed = nullptr;
    QPushButton *pv_set_target_speed = nullptr;
    QPushButton *pv_start_btn = nullptr;
    QPushButton *pv_stop_btn = nullptr;

private:
    std::optional<int> filled_from_;
    static std::int64_t coefficient(int value, const char *label);
    static std::int64_t wide_value(const QString &text, const char *label);
    QWidget *build_position_page(QIntValidator *int_validator);
    QWidget *build_velocity_page(QIntValidator *int_validator);
    QWidget *build_pp_page(QIntValidator *int_validator);
    QWidget *build_pv_page(QIntValidator *int_validator);
    QWidget *page_with(QLayout *grid, QPushButton *&start_btn, QPushButton *&stop_btn);
    QPushButton *mode_button(const QString &text, int index);
    // The stop button of the page shown.
    QPushButton *current_stop_button() const;
    QPushButton *speed_button();
    QButtonGroup *mode_group_ = nullptr;
};
