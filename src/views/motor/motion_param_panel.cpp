#include "views/motor/motion_param_panel.h"

#include "core/errors.h"
#include "model/controller_flags.h"
#include "views/shared/decimal_text.h"
#include "views/shared/register_range.h"
#include "views/shared/spin_box_style.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {
// Bits of the three external stop inputs in the enable and trigger-mode words.
constexpr int stop_bits[3] = {1, 2, 16};

// Labels of the fields whose values a write checks; an error names the field
// by its label.
const char *const group_id_label = QT_TRANSLATE_NOOP("MotionParamPanel", "      组ID：");
const char *const motor_position_label = QT_TRANSLATE_NOOP("MotionParamPanel", "马达位置：");
const char *const solenoid_label = QT_TRANSLATE_NOOP("MotionParamPanel", "   电磁阀：");
const char *const subdivision_label = QT_TRANSLATE_NOOP("MotionParamPanel", "   细分数：");
const char *const start_speed_label = QT_TRANSLATE_NOOP("MotionParamPanel", "启动速度：");
const char *const max_current_label = QT_TRANSLATE_NOOP("MotionParamPanel", "峰值电流：");
const char *const end_speed_label = QT_TRANSLATE_NOOP("MotionParamPanel", "停止速度：");
const char *const current_decay_label = QT_TRANSLATE_NOOP("MotionParamPanel", "电流衰减：");
const char *const shake_delay_label = QT_TRANSLATE_NOOP("MotionParamPanel", "去抖延时：");
const char *const stall_length_label = QT_TRANSLATE_NOOP("MotionParamPanel", "堵转长度：");
const char *const cpr_label = QT_TRANSLATE_NOOP("MotionParamPanel", "CPR：");
const char *const pre_filter_label = QT_TRANSLATE_NOOP("MotionParamPanel", "前置滤波：");
const char *const post_filter_label = QT_TRANSLATE_NOOP("MotionParamPanel", "后置滤波：");
const char *const kp_label = QT_TRANSLATE_NOOP("MotionParamPanel", "KP：");
const char *const ki_label = QT_TRANSLATE_NOOP("MotionParamPanel", "KI：");
const char *const kd_label = QT_TRANSLATE_NOOP("MotionParamPanel", "KD：");

QLineEdit *integer_edit(QIntValidator *validator, int width)
{
    auto *edit = new QLineEdit;
    edit->setValidator(validator);
    if (width > 0)
        edit->setFixedWidth(width);
    return edit;
}

// A spin box over one register: 0..65535.
QSpinBox *spin_box(int minimum_width)
{
    auto *box = new QSpinBox;
    box->setRange(0, 65535);
    box->setValue(0);
    box->setMinimumWidth(minimum_width);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return box;
}

int clamp_to_int(std::int64_t value)
{
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                      std::numeric_limits<int>::max()));
}

// One cell of the parameter grid: the label right-aligned before its field, a
// unit or a button left-aligned after it.
QHBoxLayout *field_cell(const QString &label, QWidget *field, QWidget *after = nullptr)
{
    auto *cell = new QHBoxLayout;
    auto *text = new QLabel(label);
    text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cell->addWidget(text, 0, Qt::AlignRight);
    cell->addWidget(field);
    if (after)
        cell->addWidget(after, 0, Qt::AlignLeft);
    cell->addStretch();
    return cell;
}

QString small_button_style(const QString &name, const QString &normal, const QString &hover, const QString &pressed)
{
    return QStringLiteral("QPushButton#%1 { background-color: %2 !important; color: white !important;"
                          " border: none !important; border-radius: 5px !important; }"
                          " QPushButton#%1:hover { background-color: %3 !important; }"
                          " QPushButton#%1:pressed { background-color: %4 !important; }")
        .arg(name, normal, hover, pressed);
}
} // namespace

MotionParamPanel::MotionParamPanel(QIntValidator *int_validator, const QMap<int, QString> &ext_stop_mode_map,
                                   QWidget *parent)
    : QGroupBox(tr("运动控制"), parent), ext_stop_mode_map_(ext_stop_mode_map)
{
    u16_validator_ = RegisterRange::unsigned16().validator(this);
    // The stall threshold is typed as shown: -64..63, or its register value up to 127.
    threshold_validator_ = new QIntValidator(-64, 127, this);
    setMaximumHeight(600);
    // No fixed minimum width: the layout's own keeps every label and selector whole.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setStyleSheet(QLatin1String(spin_box_arrows_style));
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(5);
    layout->setContentsMargins(3, 5, 10, 1);
    layout->addLayout(build_parameter_grid(int_validator));
    layout->addWidget(build_stop_box());
    layout->addWidget(build_closed_loop_box());
}

QLayout *MotionParamPanel::build_parameter_grid(QIntValidator *int_validator)
{
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(5);
    grid->setVerticalSpacing(15);
    for (int row = 0; row < 5; ++row)
        grid->addItem(new QSpacerItem(0, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), row, 0);

    group_id = integer_edit(u16_validator_, 90);
    motor_enable = new QCheckBox(tr("马达使能"));
    motor_enable->setChecked(false);
    motor_position = integer_edit(int_validator, 90);
    // textEdited comes from the user only, never from setText.
    connect(motor_position, &QLineEdit::textEdited, this, [this] { position_edited_ = true; });
    read_position = new QPushButton;
    read_position->setIcon(QIcon(QStringLiteral("resources:icons/refresh.png")));
    read_position->setObjectName(QStringLiteral("readPositionButton"));
    read_position->setFixedSize(10, 30);
    read_position->setAccessibleName(tr("读取位置"));
    read_position->setToolTip(tr("读取位置"));
    read_position->setStyleSheet(small_button_style(read_position->objectName(), QStringLiteral("#85C1E9"),
                                                    QStringLiteral("#5DADE2"), QStringLiteral("#3498DB")));
    solenoid = integer_edit(u16_validator_, 90);
    set_solenoid = new QPushButton(QStringLiteral("√"));
    set_solenoid->setObjectName(QStringLiteral("setSolenoidButton"));
    set_solenoid->setFixedSize(10, 30);
    set_solenoid->setAccessibleName(tr("设定电磁阀"));
    set_solenoid->setToolTip(tr("设定电磁阀"));
    set_solenoid->setStyleSheet(small_button_style(set_solenoid->objectName(), QStringLiteral("#FF9800"),
                                                   QStringLiteral("#FB8C00"), QStringLiteral("#EF6C00")));
    subdivision = new QComboBox;
    subdivision->addItems({QStringLiteral("0"), QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("8"),
                           QStringLiteral("16"), QStringLiteral("32"), QStringLiteral("64"), QStringLiteral("128"),
                           QStringLiteral("256")});
    subdivision->setCurrentIndex(0);
    subdivision->setFixedWidth(50);
    start_speed = integer_edit(u16_validator_, 90);
    max_current = integer_edit(u16_validator_, 90);
    end_speed = integer_edit(u16_validator_, 90);
    current_decay = integer_edit(u16_validator_, 90);
    shake_delay = integer_edit(u16_validator_, 90);

    grid->addLayout(field_cell(tr(group_id_label), group_id), 0, 1);
    grid->addLayout(field_cell(QString(16, u' '), motor_enable), 0, 2);
    grid->addLayout(field_cell(tr(motor_position_label), motor_position, read_position), 1, 1);
    grid->addLayout(field_cell(tr(solenoid_label), solenoid, set_solenoid), 1, 2);
    grid->addLayout(field_cell(tr(subdivision_label), subdivision), 2, 1);
    grid->addLayout(field_cell(tr(start_speed_label), start_speed, new QLabel(QStringLiteral("pps"))), 2, 2);
    grid->addLayout(field_cell(tr(max_current_label), max_current, new QLabel(QStringLiteral("mA"))), 3, 1);
    grid->addLayout(field_cell(tr(end_speed_label), end_speed, new QLabel(QStringLiteral("pps"))), 3, 2);
    grid->addLayout(field_cell(tr(current_decay_label), current_decay), 4, 1);
    grid->addLayout(field_cell(tr(shake_delay_label), shake_delay, new QLabel(QStringLiteral("ms"))), 4, 2);
    return grid;
}

QComboBox *MotionParamPanel::new_stop_mode()
{
    auto *combo = new QComboBox;
    combo->addItems({ext_stop_mode_map_.value(0), ext_stop_mode_map_.value(1)});
    combo->setCurrentIndex(0);
    // Never narrower than its longest mode.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    combo->setMinimumContentsLength(
        int(std::max(ext_stop_mode_map_.value(0).size(), ext_stop_mode_map_.value(1).size())) + 1);
    combo->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    // The view's style sheet draws a 2 px border and its own 12 px arrow,
    // which the size hint leaves out; a narrower padding than the view's
    // lets both boxes of a row fit beside each other at the window's least width.
    combo->setStyleSheet(QStringLiteral("QComboBox { padding-left: 4px; padding-right: 2px; }"));
    const QFontMetrics fm = combo->fontMetrics();
    const int longest = std::max(fm.horizontalAdvance(ext_stop_mode_map_.value(0)),
                                 fm.horizontalAdvance(ext_stop_mode_map_.value(1)));
    combo->setMinimumWidth(longest + (2 + 4) + (2 + 2) + 12 + 8);
    return combo;
}

QWidget *MotionParamPanel::build_stop_box()
{
    auto *box = new QGroupBox;
    auto *grid = new QGridLayout(box);
    // The edge selector follows its input's box; it is named after it with
    // "模式" for assistive tools and in its tip.
    auto stop_cell = [](QCheckBox *check, QComboBox *mode) {
        auto *cell = new QHBoxLayout;
        cell->addWidget(check);
        cell->addWidget(mode);
        const QString name = check->text() + u' ' + tr("模式");
        mode->setAccessibleName(name);
        mode->setToolTip(name);
        return cell;
    };
    stop_checkbox1 = new QCheckBox(tr("外部停止1"));
    stop_mode1 = new_stop_mode();
    stop_checkbox2 = new QCheckBox(tr("外部停止2"));
    stop_mode2 = new_stop_mode();
    stop_checkbox3 = new QCheckBox(tr("外部停止3"));
    stop_mode3 = new_stop_mode();
    grid->addLayout(stop_cell(stop_checkbox1, stop_mode1), 0, 0);
    grid->addLayout(stop_cell(stop_checkbox2, stop_mode2), 0, 3);
    grid->addLayout(stop_cell(stop_checkbox3, stop_mode3), 1, 0);
    grid->setColumnStretch(1, 1);

    auto *threshold_cell = new QHBoxLayout;
    threshold_cell->addWidget(new QLabel(tr("堵转门限：")));
    blockage_threshold = integer_edit(threshold_validator_, 0);
    blockage_threshold->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    threshold_cell->addWidget(blockage_threshold);
    blockage_stop = new QCheckBox(tr("停止"));
    threshold_cell->addWidget(blockage_stop);
    grid->addLayout(threshold_cell, 1, 3);
    return box;
}

QWidget *MotionParamPanel::build_closed_loop_box()
{
    closed_loop_group = new QGroupBox(tr("闭环参数"));
    auto *grid = new QGridLayout(closed_loop_group);
    grid->setHorizontalSpacing(5);
    grid->setVerticalSpacing(10);

    auto right_label = [](const QString &text) {
        auto *label = new QLabel(text);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return label;
    };
    auto gain_edit = [this](int width) {
        auto *edit = new QLineEdit(QStringLiteral("0"));
        edit->setValidator(u16_validator_);
        edit->setFixedWidth(width);
        return edit;
    };

    stall_length = spin_box(50);
    cpr = new QLineEdit;
    cpr->setValidator(u16_validator_);
    cpr->setReadOnly(true);
    cpr->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    power_save_pos = new QCheckBox(tr("掉电保存位置"));
    grid->addWidget(right_label(tr(stall_length_label)), 0, 0);
    grid->addWidget(stall_length, 0, 1);
    grid->addWidget(right_label(tr(cpr_label)), 0, 2);
    grid->addWidget(cpr, 0, 3);
    grid->addWidget(power_save_pos, 0, 4, Qt::AlignCenter);

    enable_open_loop = new QCheckBox(tr("开环"));
    torque_loop = new QCheckBox(tr("力矩环"));
    pre_filter = spin_box(60);
    post_filter = spin_box(60);
    grid->addWidget(enable_open_loop, 1, 0);
    grid->addWidget(torque_loop, 1, 1);
    grid->addWidget(right_label(tr(pre_filter_label)), 1, 2);
    grid->addWidget(pre_filter, 1, 3);
    auto *post_cell = new QHBoxLayout;
    post_cell->addWidget(right_label(tr(post_filter_label)));
    post_cell->addWidget(post_filter);
    grid->addLayout(post_cell, 1, 4);

    kp = gain_edit(60);
    ki = gain_edit(60);
    kd = gain_edit(60);
    grid->addWidget(right_label(tr(kp_label)), 2, 0);
    grid->addWidget(kp, 2, 1);
    grid->addWidget(right_label(tr(ki_label)), 2, 2);
    grid->addWidget(ki, 2, 3);
    auto *kd_cell = new QHBoxLayout;
    kd_cell->addWidget(right_label(tr(kd_label)));
    kd_cell->addWidget(kd);
    grid->addLayout(kd_cell, 2, 4);

    closed_loop_group->setEnabled(false);
    return closed_loop_group;
}

QCheckBox *MotionParamPanel::stop_checkbox(int input) const
{
    return input == 0 ? stop_checkbox1 : input == 1 ? stop_checkbox2 : stop_checkbox3;
}

QComboBox *MotionParamPanel::stop_mode(int input) const
{
    return input == 0 ? stop_mode1 : input == 1 ? stop_mode2 : stop_mode3;
}

MotionPanelValues MotionParamPanel::values() const
{
    MotionPanelValues v;
    v.group_id = group_id->text();
    v.motor_enable = motor_enable->isChecked();
    v.motor_position = motor_position->text();
    v.position_edited = position_edited_;
    v.solenoid = solenoid->text();
    v.subdivision = subdivision->currentText();
    v.max_current = max_current->text();
    v.start_speed = start_speed->text();
    v.end_speed = end_speed->text();
    v.current_decay = current_decay->text();
    v.shake_delay = shake_delay->text();
    for (int input = 0; input < 3; ++input) {
        v.stop[input] = stop_checkbox(input)->isChecked();
        v.rising[input] = stop_mode(input)->currentText() == ext_stop_mode_map_.value(1);
    }
    v.blockage_threshold = blockage_threshold->text();
    v.blockage_stop = blockage_stop->isChecked();
    v.stall_length = stall_length->value();
    v.cpr = cpr->text();
    v.power_save_pos = power_save_pos->isChecked();
    // A box this controller does not let the user switch sends no leftover tick.
    v.open_loop_switchable = enable_open_loop->isEnabledTo(closed_loop_group);
    v.enable_open_loop = v.open_loop_switchable && enable_open_loop->isChecked();
    v.torque_loop = torque_loop->isChecked();
    v.pre_filter = pre_filter->value();
    v.post_filter = post_filter->value();
    v.kp = kp->text();
    v.ki = ki->text();
    v.kd = kd->text();
    v.filled_from = filled_from_;
    return v;
}

MotorParam MotionParamPanel::to_motor_param(const MotionPanelValues &v, DeviceType device_type)
{
    // Every field is checked against its register before the record exists,
    // so a write with one bad field sends nothing at all.
    auto u16 = [](const QString &text, const char *label) {
        return RegisterRange::unsigned16().value_of(text, RegisterRange::field_name(tr(label)));
    };
    auto u16_value = [](int value, const char *label) {
        return RegisterRange::unsigned16().checked(value, RegisterRange::field_name(tr(label)));
    };
    MotorParam p;
    p.group_id = u16(v.group_id, group_id_label);
    p.motor_enable = v.motor_enable ? 1 : 0;
    // The counter moves with the motor: a value read earlier and left as it
    // was would set the position back, so it goes only when the user typed it.
    if (v.position_edited)
        p.motor_position = RegisterRange::signed32().value_of(v.motor_position,
                                                              RegisterRange::field_name(tr(motor_position_label)));
    p.solenoid_valve = solenoid_value(v.solenoid);
    p.subdivision = u16(v.subdivision, subdivision_label);
    p.max_current = u16(v.max_current, max_current_label);
    p.start_speed = u16(v.start_speed, start_speed_label);
    p.end_speed = u16(v.end_speed, end_speed_label);
    p.current_decay = u16(v.current_decay, current_decay_label);
    p.shake_delay = u16(v.shake_delay, shake_delay_label);
    std::int64_t ext_stop = 0;
    std::int64_t ext_mode = 0;
    for (int input = 0; input < 3; ++input) {
        if (v.stop[input])
            ext_stop |= stop_bits[input];
        if (v.rising[input])
            ext_mode |= stop_bits[input];
    }
    p.ext_stop = ext_stop;
    p.ext_mode = ext_mode;
    // The register keeps the threshold in bits 0 to 6 as a 7-bit two's
    // complement; a read shows -64..63. A negative value typed or shown goes
    // back in that form, so a read followed by a write never fails here.
    const std::int64_t threshold = DecimalText::to_integer(v.blockage_threshold, QStringLiteral("blockage_threshold"));
    if (threshold < -64 || threshold > 127)
        throw RangeError(tr("堵转门限 %1 超出范围 -64..127").arg(threshold).toStdString());
    p.blockage_threshold = threshold < 0 ? (threshold & 0x7F) : threshold;
    p.blockage_threshold_mode = v.blockage_stop ? 1 : 0;
    if (has_closed_loop(device_type)) {
        p.blockage_len = u16_value(v.stall_length, stall_length_label);
        p.cpr = u16(v.cpr, cpr_label);
        p.power_save_pos = v.power_save_pos ? 1 : 0;
        // Left out where the controller has no switch the user may set: the
        // register is then not written at all.
        if (v.open_loop_switchable)
            p.enable_open_loop = v.enable_open_loop ? 1 : 0;
        p.torque_loop = v.torque_loop ? 1 : 0;
        p.pre_filter = u16_value(v.pre_filter, pre_filter_label);
        p.post_filter = u16_value(v.post_filter, post_filter_label);
        p.kp = u16(v.kp, kp_label);
        p.ki = u16(v.ki, ki_label);
        p.kd = u16(v.kd, kd_label);
    }
    return p;
}

std::int64_t MotionParamPanel::solenoid_value(const QString &text)
{
    return RegisterRange::unsigned16().value_of(text, RegisterRange::field_name(tr(solenoid_label)));
}

int MotionParamPanel::threshold_shown(std::int64_t register_value)
{
    int shown = static_cast<int>(register_value & 0x7F);
    if (shown & 0x40)
        shown -= 128;
    return shown;
}

void MotionParamPanel::show_position(qint64 position)
{
    motor_position->setText(QString::number(position));
    position_edited_ = false;
}

void MotionParamPanel::fill(const MotorParam &p, int node_id, DeviceType device_type,
                            const std::optional<QString> &device_name)
{
    filled_from_ = PanelSource{node_id, device_type};
    show_values(p, device_type, device_name);
}

void MotionParamPanel::show_values(const MotorParam &p, DeviceType device_type,
                                   const std::optional<QString> &device_name)
{
    auto show = [](QLineEdit *edit, const ParamInt &value) {
        if (value)
            edit->setText(QString::number(*value));
    };
    show(group_id, p.group_id);
    if (p.motor_enable)
        motor_enable->setChecked(*p.motor_enable != 0); // shown only: the user's click alone writes
    show(motor_position, p.motor_position);
    position_edited_ = false;
    show(solenoid, p.solenoid_valve);
    if (p.subdivision) {
        const int index = subdivision->findText(QString::number(*p.subdivision));
        if (index >= 0)
            subdivision->setCurrentIndex(index);
    }
    show(start_speed, p.start_speed);
    show(max_current, p.max_current);
    show(end_speed, p.end_speed);
    show(current_decay, p.current_decay);
    show(shake_delay, p.shake_delay);
    for (int input = 0; input < 3; ++input) {
        if (p.ext_stop)
            stop_checkbox(input)->setChecked((*p.ext_stop & stop_bits[input]) != 0);
        if (p.ext_mode)
            stop_mode(input)->setCurrentText(ext_stop_mode_map_.value((*p.ext_mode & stop_bits[input]) ? 1 : 0));
    }
    if (p.blockage_threshold)
        blockage_threshold->setText(QString::number(threshold_shown(*p.blockage_threshold)));
    if (p.blockage_threshold_mode)
        blockage_stop->setChecked(*p.blockage_threshold_mode != 0);

    if (has_closed_loop(device_type)) {
        if (p.blockage_len)
            stall_length->setValue(clamp_to_int(*p.blockage_len));
        show(cpr, p.cpr);
        if (!keeps_position_at_power_down(device_type)) {
            power_save_pos->setEnabled(false);
            power_save_pos->setChecked(true);
        } else {
            power_save_pos->setEnabled(true);
            if (p.power_save_pos)
                power_save_pos->setChecked(*p.power_save_pos != 0);
        }
        // Only the "006" controllers let the user switch the open loop. When the
        // read of its register was passed over, the box keeps its state.
        if (device_name && device_name->contains(QStringLiteral("006"))) {
            enable_open_loop->setEnabled(true);
            if (p.enable_open_loop)
                enable_open_loop->setChecked(*p.enable_open_loop != 0);
        } else {
            enable_open_loop->setEnabled(false);
        }
        if (p.torque_loop)
            torque_loop->setChecked(*p.torque_loop != 0);
        if (p.pre_filter)
            pre_filter->setValue(clamp_to_int(*p.pre_filter));
        if (p.post_filter)
            post_filter->setValue(clamp_to_int(*p.post_filter));
        show(kp, p.kp);
        show(ki, p.ki);
        show(kd, p.kd);
    }
    cpr->setReadOnly(!cpr_editable(device_type));
}

void MotionParamPanel::apply_device_type(DeviceType device_type)
{
    if (!has_closed_loop(device_type)) {
        closed_loop_group->setEnabled(false);
        return;
    }
    closed_loop_group->setEnabled(true);
    if (!keeps_position_at_power_down(device_type))
        power_save_pos->setEnabled(false);
}
