/*
 * Builds the parameter panel, turns its contents into a checked MotorParam, and marks the fields
 * that differ from what the controller is known to hold. values() copies the widgets into a plain
 * struct, and to_motor_param() checks that copy without touching a widget. controller_ keeps the
 * last known controller values: fill() replaces them, note_written() merges a finished write, and
 * the position methods update one field. The table fields_ pairs each marked widget with a text
 * for the held value and one for the shown value. update_marks() compares the two after every
 * change, so the held state must be updated before the widgets are.
 */
#include "views/motor/motion_param_panel.h"

#include "core/errors.h"
#include "device/controller_flags.h"
#include "views/shared/decimal_text.h"
#include "views/shared/register_range.h"
#include "views/shared/spin_box_style.h"

#include <QAbstractButton>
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
#include <QStyle>
#include <QTime>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {
// Bits of the three external stop inputs in the enable and trigger-mode words.
constexpr int stop_bits[3] = {1, 2, 16};

// Labels of the fields whose values a write checks; an error names the field
// by its label.
const char *const group_id_label = QT_TRANSLATE_NOOP("MotionParamPanel", "      组ID：");
// The constants hold untranslated text. tr() runs where they are used, once for the label on
// screen and again for the name in an error or in the list of unwritten fields.
const char *const motor_position_label = QT_TRANSLATE_NOOP("MotionParamPanel", "马达位置：");
const char *const solenoid_label = QT_TRANSLATE_NOOP("MotionParamPanel", "   电磁阀：");
const char *const subdivision_label = QT_TRANSLATE_NOOP("MotionParamPanel", "   细分数：");
const char *const start_speed_label = QT_TRANSLATE_NOOP("MotionParamPanel", "启动速度：");
const char *const max_current_label = QT_TRANSLATE_NOOP("MotionParamPanel", "峰值电流：");
const char *const end_speed_label = QT_TRANSLATE_NOOP("MotionParamPanel", "停止速度：");
const char *const current_decay_label = QT_TRANSLATE_NOOP("MotionParamPanel", "电流衰减：");
const char *const shake_delay_label = QT_TRANSLATE_NOOP("MotionParamPanel", "去抖延时：");
// The labels from here on belong to the closed-loop box, whose values are checked only for device
// types that have a closed loop.
const char *const stall_length_label = QT_TRANSLATE_NOOP("MotionParamPanel", "堵转长度：");
const char *const cpr_label = QT_TRANSLATE_NOOP("MotionParamPanel", "CPR：");
const char *const pre_filter_label = QT_TRANSLATE_NOOP("MotionParamPanel", "前置滤波：");
const char *const post_filter_label = QT_TRANSLATE_NOOP("MotionParamPanel", "后置滤波：");
const char *const kp_label = QT_TRANSLATE_NOOP("MotionParamPanel", "KP：");
const char *const ki_label = QT_TRANSLATE_NOOP("MotionParamPanel", "KI：");
const char *const kd_label = QT_TRANSLATE_NOOP("MotionParamPanel", "KD：");

// A width of 0 leaves the size to the layout; the stall threshold uses this to fill its row. The
// validator is shared and remains with its owner.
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
    // Replaces Qt's default range of 0..99, which would cut larger register values when they are
    // shown.
    box->setRange(0, 65535);
    box->setValue(0);
    box->setMinimumWidth(minimum_width);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return box;
}

// Saturates instead of wrapping, so 4294967297 becomes 2147483647 and the spin box then shows its
// maximum of 65535, not a misleading 1.
int clamp_to_int(std::int64_t value)
{
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                      std::numeric_limits<int>::max()));
}

// One cell of the parameter grid: the label right-aligned before its field, a
// unit or a button left-aligned after it.
QHBoxLayout *field_cell(const QString &label, QWidget *field, QWidget *after = nullptr)
{
    // The widgets have no parent yet; they become children of the panel when the grid holding this
    // cell joins the panel's layout. The closing stretch takes up spare width, so the field stays
    // beside its label.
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

// The name must equal the button's object name, since the rules select by it. The four-argument
// arg() replaces the markers in one pass, including the three uses of %1.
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
    // Made before the build functions run, because they hand this validator to the fields they
    // create.
    u16_validator_ = RegisterRange::unsigned16().validator(this);
    // The stall threshold is typed as shown: -64..63, or its register value up to 127.
    threshold_validator_ = new QIntValidator(-64, 127, this);
    setMaximumHeight(600);
    // No fixed minimum width: the layout's own keeps every label and selector whole.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // A field whose value the controller does not hold (an edit, a file's
    // value) is marked until it is written.
    setStyleSheet(QLatin1String(spin_box_arrows_style)
                  + QStringLiteral("QLineEdit[unwritten=\"true\"], QSpinBox[unwritten=\"true\"],"
                                   " QComboBox[unwritten=\"true\"] { background-color: #fff3cd; }"
                                   " QCheckBox[unwritten=\"true\"] { background-color: #fff3cd; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(5);
    layout->setContentsMargins(3, 5, 10, 1);
    layout->addLayout(build_parameter_grid(int_validator));
    layout->addWidget(build_stop_box());
    layout->addWidget(build_closed_loop_box());
    // Has to come last: the table stores pointers to widgets the three build calls create, and
    // reads the names and tips they set.
    build_field_table();
}

QLayout *MotionParamPanel::build_parameter_grid(QIntValidator *int_validator)
{
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(5);
    grid->setVerticalSpacing(15);
    // Column 0 holds only spacers. They give the five rows a height of 40 pixels that can grow,
    // while the cells themselves sit in columns 1 and 2.
    for (int row = 0; row < 5; ++row)
        grid->addItem(new QSpacerItem(0, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), row, 0);

    group_id = integer_edit(u16_validator_, 90);
    motor_enable = new QCheckBox(tr("马达使能"));
    motor_enable->setChecked(false);
    // The position takes the caller's validator, not the 16-bit one of its neighbours, and is
    // checked against its own register's limits on a write.
    motor_position = integer_edit(int_validator, 90);
    read_position = new QPushButton;
    read_position->setIcon(QIcon(QStringLiteral("resources:icons/refresh.png")));
    read_position->setObjectName(QStringLiteral("readPositionButton"));
    read_position->setFixedSize(10, 30);
    read_position->setAccessibleName(tr("读取位置"));
    read_position->setToolTip(tr("读取位置"));
    // Reads the object name back for the selector, so the name has to be set first.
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
    // The item text is itself the value: values() copies it, to_motor_param() parses it, and
    // show_values() looks it up. Items must therefore stay plain decimal numbers, and the index is
    // not the value; index 3 stands for 8.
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
    // The check box brings its own text, so blanks take the place of the label to keep the column
    // in line.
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

// Item 0 is the falling edge and item 1 the rising edge. The texts come from the map given to the
// constructor, which has to be stored before this runs; a missing key would yield an empty item.
QComboBox *MotionParamPanel::new_stop_mode()
{
    auto *combo = new QComboBox;
    combo->addItems({ext_stop_mode_map_.value(0), ext_stop_mode_map_.value(1)});
    combo->setCurrentIndex(0);
    // Never narrower than its longest mode.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Counts characters, with one to spare; the pixel width set further down covers what this
    // count leaves out.
    combo->setMinimumContentsLength(
        int(std::max(ext_stop_mode_map_.value(0).size(), ext_stop_mode_map_.value(1).size())) + 1);
    combo->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    // The view's style sheet draws a 2 px border and its own 12 px arrow,
    // which the size hint leaves out; a narrower padding than the view's
    // lets both boxes of a row fit beside each other at the window's least width.
    combo->setStyleSheet(QStringLiteral("QComboBox { padding-left: 4px; padding-right: 2px; }"));
    // Measured after the style sheet is set, so that the metrics belong to the font the box is
    // drawn with.
    const QFontMetrics fm = combo->fontMetrics();
    const int longest = std::max(fm.horizontalAdvance(ext_stop_mode_map_.value(0)),
                                 fm.horizontalAdvance(ext_stop_mode_map_.value(1)));
    // Border and left padding take 2 + 4, right padding and border 2 + 2, the arrow 12, and 8 are
    // added on top, 30 pixels in all. A longest text of 60 pixels thus gives a minimum width of
    // 90.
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
        // For the first input this gives "外部停止1 模式". build_field_table() later takes the same
        // accessible name for the list of unwritten fields, as a combo box has no label constant
        // there.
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
    // Column 1 is empty and takes the spare width, which separates the cells in column 0 from
    // those in column 3.
    grid->setColumnStretch(1, 1);

    auto *threshold_cell = new QHBoxLayout;
    threshold_cell->addWidget(new QLabel(tr("堵转门限：")));
    // Uses the wider validator of -64..127 because the threshold may be typed either as the signed
    // number or as its register value.
    blockage_threshold = integer_edit(threshold_validator_, 0);
    blockage_threshold->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    threshold_cell->addWidget(blockage_threshold);
    blockage_stop = new QCheckBox(tr("停止"));
    threshold_cell->addWidget(blockage_stop);
    grid->addLayout(threshold_cell, 1, 3);
    return box;
}

// Builds the box in a disabled state; apply_device_type() opens it once a device type with a
// closed loop is known. The widgets inside keep enabled flags of their own, which show_values()
// sets according to the device.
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
    // Gains start at "0", so they read as integers even before the first read.
    auto gain_edit = [this](int width) {
        auto *edit = new QLineEdit(QStringLiteral("0"));
        edit->setValidator(u16_validator_);
        edit->setFixedWidth(width);
        return edit;
    };

    stall_length = spin_box(50);
    cpr = new QLineEdit;
    cpr->setValidator(u16_validator_);
    // Locked until show_values() has a device type for which cpr_editable() holds.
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
    // Label and field share one cell here, so the row fits the five columns set by the row above.
    // The KD cell does the same.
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

    // Disabling the group leaves the boxes' own enabled flags as they are, which is what lets
    // values() ask about the open-loop box independently of the group.
    closed_loop_group->setEnabled(false);
    return closed_loop_group;
}

// Inputs count from 0 in the order of stop_bits; a number other than 0 or 1 gives the third box,
// so callers must stay within 0..2.
QCheckBox *MotionParamPanel::stop_checkbox(int input) const
{
    return input == 0 ? stop_checkbox1 : input == 1 ? stop_checkbox2 : stop_checkbox3;
}

QComboBox *MotionParamPanel::stop_mode(int input) const
{
    return input == 0 ? stop_mode1 : input == 1 ? stop_mode2 : stop_mode3;
}

// Takes a snapshot on the GUI thread. Texts are copied as typed and checked only in
// to_motor_param(), so this succeeds with empty or half-typed fields.
MotionPanelValues MotionParamPanel::values() const
{
    MotionPanelValues v;
    v.group_id = group_id->text();
    v.motor_enable = motor_enable->isChecked();
    v.motor_position = motor_position->text();
    // Compared as text with the last position read. Typing the same number again therefore does
    // not count as an edit, and neither does an empty field before any read.
    v.position_edited = motor_position->text() != read_position_text_;
    v.solenoid = solenoid->text();
    v.subdivision = subdivision->currentText();
    v.max_current = max_current->text();
    v.start_speed = start_speed->text();
    v.end_speed = end_speed->text();
    v.current_decay = current_decay->text();
    v.shake_delay = shake_delay->text();
    for (int input = 0; input < 3; ++input) {
        v.stop[input] = stop_checkbox(input)->isChecked();
        // Recognises the rising edge by its text, so the two texts in the map must differ.
        v.rising[input] = stop_mode(input)->currentText() == ext_stop_mode_map_.value(1);
    }
    v.blockage_threshold = blockage_threshold->text();
    v.blockage_stop = blockage_stop->isChecked();
    v.stall_length = stall_length->value();
    v.cpr = cpr->text();
    v.power_save_pos = power_save_pos->isChecked();
    // A box this controller does not let the user switch sends no leftover tick.
    v.open_loop_switchable = enable_open_loop->isEnabledTo(closed_loop_group);
    // Cleared when the box is locked, while the flag beside it tells to_motor_param() to leave the
    // register out altogether.
    v.enable_open_loop = v.open_loop_switchable && enable_open_loop->isChecked();
    v.torque_loop = torque_loop->isChecked();
    v.pre_filter = pre_filter->value();
    v.post_filter = post_filter->value();
    v.kp = kp->text();
    v.ki = ki->text();
    v.kd = kd->text();
    // Carries along which node and device type last filled the panel, so the copy can be matched
    // to its source later.
    v.filled_from = filled_from_;
    return v;
}

MotorParam MotionParamPanel::to_motor_param(const MotionPanelValues &v, DeviceType device_type)
{
    // Every field is checked against its register before the record exists,
    // so a write with one bad field sends nothing at all.
    // Each against the limits of its register.
    using A = Xqt518Nw_Address;
    // The limits come from the register address, so a field is checked against the register it is
    // written to, whatever its validator let through.
    auto u16 = [](A address, const QString &text, const char *label) {
        return RegisterRange::of(address).value_of(text, RegisterRange::field_name(tr(label)));
    };
    // The counterpart for spin boxes, which deliver a number and need no parsing.
    auto u16_value = [](A address, int value, const char *label) {
        return RegisterRange::of(address).checked(value, RegisterRange::field_name(tr(label)));
    };
    MotorParam p;
    p.group_id = u16(A::GROUP_ID, v.group_id, group_id_label);
    p.motor_enable = v.motor_enable ? 1 : 0;
    // The counter moves with the motor: a value read earlier and left as it
    // was would set the position back, so it goes only when the user typed it.
    if (v.position_edited)
        p.motor_position = RegisterRange::of(A::MOTOR_POSITION).value_of(v.motor_position,
                                                              RegisterRange::field_name(tr(motor_position_label)));
    // Goes through the function that checks the solenoid text on its own, so the limits and the
    // error text are defined once.
    p.solenoid_valve = solenoid_value(v.solenoid);
    p.subdivision = u16(A::SUBDIVISION_NUMBER, v.subdivision, subdivision_label);
    p.max_current = u16(A::MAX_PHASE_CURRENT, v.max_current, max_current_label);
    p.start_speed = u16(A::START_SPEED, v.start_speed, start_speed_label);
    p.end_speed = u16(A::STOP_SPEED, v.end_speed, end_speed_label);
    p.current_decay = u16(A::CURRENT_DECAY, v.current_decay, current_decay_label);
    p.shake_delay = u16(A::EXTERNAL_EMERGENCY_STOP_DEBOUNCE_DELAY, v.shake_delay, shake_delay_label);
    // Each input sets the same bit in both words. With inputs 1 and 3 ticked, ext_stop is 1 + 16 =
    // 17; a rising edge chosen for input 2 alone makes ext_mode 2. The edge is sent even for an
    // input that is not ticked.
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
    // Checked here by hand, since the accepted range joins two notations: -64..-1 as signed
    // numbers and 0..127 as register values.
    if (threshold < -64 || threshold > 127)
        throw RangeError(tr("堵转门限 %1 超出范围 -64..127").arg(threshold).toStdString());
    // The mask keeps the low seven bits: -5 becomes 123 and -64 becomes 64. Values from 0 up are
    // already in register form and pass unchanged.
    p.blockage_threshold = threshold < 0 ? (threshold & 0x7F) : threshold;
    p.blockage_threshold_mode = v.blockage_stop ? 1 : 0;
    // For other device types these fields stay without a value, and their widgets are not even
    // checked, so leftover text in the disabled box cannot stop a write.
    if (has_closed_loop(device_type)) {
        p.blockage_len = u16_value(A::CLOSED_LOOP_STALL_LENGTH, v.stall_length, stall_length_label);
        p.cpr = u16(A::ENCODER_CPR, v.cpr, cpr_label);
        p.power_save_pos = v.power_save_pos ? 1 : 0;
        // Left out where the controller has no switch the user may set: the
        // register is then not written at all.
        if (v.open_loop_switchable)
            p.enable_open_loop = v.enable_open_loop ? 1 : 0;
        p.torque_loop = v.torque_loop ? 1 : 0;
        p.pre_filter = u16_value(A::CLOSED_LOOP_PRE_FILTER_PARAMETER, v.pre_filter, pre_filter_label);
        p.post_filter = u16_value(A::CLOSED_LOOP_POST_FILTER_PARAMETER, v.post_filter, post_filter_label);
        p.kp = u16(A::CLOSED_LOOP_PARAMETER_KP, v.kp, kp_label);
        p.ki = u16(A::CLOSED_LOOP_PARAMETER_KI, v.ki, ki_label);
        p.kd = u16(A::CLOSED_LOOP_PARAMETER_KD, v.kd, kd_label);
    }
    return p;
}

// Checks the solenoid text alone, against the limits of the BRAKE_CONTROL register, without
// needing the rest of the panel to be valid.
std::int64_t MotionParamPanel::solenoid_value(const QString &text)
{
    return RegisterRange::of(Xqt518Nw_Address::BRAKE_CONTROL).value_of(text, RegisterRange::field_name(tr(solenoid_label)));
}

// Drops everything above bit 6 and treats bit 6 as the sign. 123 has bit 6 set, so it becomes 123
// - 128 = -5; 64 becomes -64, and 63 stays 63.
int MotionParamPanel::threshold_shown(std::int64_t register_value)
{
    int shown = static_cast<int>(register_value & 0x7F);
    if (shown & 0x40)
        shown -= 128;
    return shown;
}

// Replaces whatever the position field holds, including an edit not yet written. The held text and
// the controller value are set before setText(), because that call runs update_marks() at once and
// would compare against the old position. The closing update_marks() is still needed: an unchanged
// text emits no signal, yet the time in the tip has moved on.
void MotionParamPanel::show_position(qint64 position)
{
    read_position_text_ = QString::number(position);
    controller_.motor_position = position;
    motor_position->setText(read_position_text_);
    position_tip_ = tr("读取于 %1").arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
    update_marks();
}

void MotionParamPanel::show_live_position(qint64 position)
{
    // Must be decided before the held text is replaced below, or each new position would look like
    // a user's edit.
    const bool edited = motor_position->text() != read_position_text_;
    read_position_text_ = QString::number(position);
    controller_.motor_position = position;
    // An edit in progress survives. With 100 read and 500 typed, a live 120 leaves 500 in the
    // field, and the mark then names 120 as the controller's value.
    if (!edited)
        motor_position->setText(read_position_text_);
    position_tip_ = tr("实时位置 (状态监控)");
    update_marks();
}

// The source, the held record and the position text are set before show_values(), because each
// widget it changes triggers update_marks() against them.
void MotionParamPanel::fill(const MotorParam &p, int node_id, DeviceType device_type,
                            const std::optional<QString> &device_name)
{
    filled_from_ = PanelSource{node_id, device_type};
    // Replaces the whole record, so a field the read did not deliver loses its earlier held value
    // and is not marked until one is known again.
    controller_ = p;
    // Left empty when no position was read, which the field table takes to mean that nothing is
    // known to compare with.
    read_position_text_ = p.motor_position ? QString::number(*p.motor_position) : QString();
    if (p.motor_position)
        position_tip_ = tr("读取于 %1").arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
    show_values(p, device_type, device_name);
    update_marks();
}

// Merges a finished write into the held record. Fields the write left out, such as an unedited
// position, keep the value known before. The widgets are not changed: what was sent now equals
// what is held, so the marks go away, while a field edited since the write stays marked.
void MotionParamPanel::note_written(const MotorParam &written)
{
    // Every field the write carried is now the controller's.
    const auto take = [](ParamInt &held, const ParamInt &sent) {
        if (sent)
            held = sent;
    };
    MotorParam &c = controller_;
    take(c.group_id, written.group_id);
    take(c.motor_enable, written.motor_enable);
    take(c.motor_position, written.motor_position);
    take(c.solenoid_valve, written.solenoid_valve);
    take(c.subdivision, written.subdivision);
    take(c.max_current, written.max_current);
    take(c.start_speed, written.start_speed);
    take(c.end_speed, written.end_speed);
    take(c.current_decay, written.current_decay);
    take(c.shake_delay, written.shake_delay);
    take(c.ext_stop, written.ext_stop);
    take(c.ext_mode, written.ext_mode);
    take(c.blockage_threshold, written.blockage_threshold);
    take(c.blockage_threshold_mode, written.blockage_threshold_mode);
    take(c.blockage_len, written.blockage_len);
    take(c.cpr, written.cpr);
    take(c.power_save_pos, written.power_save_pos);
    take(c.enable_open_loop, written.enable_open_loop);
    take(c.torque_loop, written.torque_loop);
    take(c.pre_filter, written.pre_filter);
    take(c.post_filter, written.post_filter);
    take(c.kp, written.kp);
    take(c.ki, written.ki);
    take(c.kd, written.kd);
    // Makes the written position the new reference, so values() no longer reports it as edited and
    // a later write does not send it again.
    if (written.motor_position)
        read_position_text_ = QString::number(*written.motor_position);
    update_marks();
}

QStringList MotionParamPanel::unwritten_fields() const { return unwritten_; }

// Maps the field names used in a parameter file to the labels the user sees. The table holds
// source texts and is translated at each call. A name it does not know is returned unchanged, so
// the message can still name the field.
QString MotionParamPanel::field_label(const QString &file_field)
{
    static const std::pair<const char *, const char *> labels[] = {
        {"group_id", group_id_label},
        {"motor_enable", QT_TRANSLATE_NOOP("MotionParamPanel", "马达使能")},
        {"motor_position", motor_position_label},
        {"solenoid_valve", solenoid_label},
        {"subdivision", subdivision_label},
        {"max_current", max_current_label},
        {"start_speed", start_speed_label},
        {"end_speed", end_speed_label},
        {"current_decay", current_decay_label},
        {"shake_delay", shake_delay_label},
        {"ext_stop", QT_TRANSLATE_NOOP("MotionParamPanel", "外部停止使能")},
        {"ext_mode", QT_TRANSLATE_NOOP("MotionParamPanel", "外部停止模式")},
        {"blockage_threshold", QT_TRANSLATE_NOOP("MotionParamPanel", "堵转门限：")},
        {"blockage_threshold_mode", QT_TRANSLATE_NOOP("MotionParamPanel", "堵转停止")},
        {"blockage_len", stall_length_label},
        {"cpr", cpr_label},
        {"power_save_pos", QT_TRANSLATE_NOOP("MotionParamPanel", "掉电保存位置")},
        {"torque_loop", QT_TRANSLATE_NOOP("MotionParamPanel", "力矩环")},
        {"pre_filter", pre_filter_label},
        {"post_filter", post_filter_label},
        {"kp", kp_label},
        {"ki", ki_label},
        {"kd", kd_label},
        {"enable_open_loop", QT_TRANSLATE_NOOP("MotionParamPanel", "开环")},
    };
    for (const auto &[field, label] : labels)
        if (file_field == QLatin1String(field))
            return RegisterRange::field_name(tr(label));
    return file_field;
}

// Describes each field by its widget, an optional label, a function giving the held value as text,
// and a function giving the text now shown. Both functions must format alike, because
// update_marks() compares plain strings. A held value of nullopt means unknown or not applicable,
// and such a field is never marked.
void MotionParamPanel::build_field_table()
{
    using P = const MotorParam &;
    const auto number = [](const ParamInt &v) -> std::optional<QString> {
        return v ? std::optional<QString>(QString::number(*v)) : std::nullopt;
    };
    // Folds every nonzero value into "1", since a tick box can answer only "1" or "0"; a register
    // holding 5 would otherwise differ from a ticked box.
    const auto flag = [](const ParamInt &v) -> std::optional<QString> {
        return v ? std::optional<QString>(*v != 0 ? QStringLiteral("1") : QStringLiteral("0")) : std::nullopt;
    };
    // These helpers capture the widget pointer and read it when called, so the comparison sees the
    // present state, not that of construction.
    const auto text_of = [](QLineEdit *e) { return [e] { return e->text(); }; };
    const auto tick_of = [](QCheckBox *b) { return [b] { return b->isChecked() ? QStringLiteral("1") : QStringLiteral("0"); }; };
    const auto value_of = [](QSpinBox *b) { return [b] { return QString::number(b->value()); }; };
    // Wraps a function so that it reports nothing for device types without a closed loop, where
    // the widgets may hold leftovers.
    const auto closed = [](auto shown) {
        return [shown](P p, DeviceType t) { return has_closed_loop(t) ? shown(p) : std::nullopt; };
    };
    // Gives functions that need only the record the same two-argument form as the others.
    const auto always = [](auto shown) { return [shown](P p, DeviceType) { return shown(p); }; };

    // The order here, followed by the entries pushed below, is the order in which
    // unwritten_fields() lists its names. A null label means the name is taken from the widget in
    // the loop at the end.
    fields_ = {
        {group_id, group_id_label, always([number](P p) { return number(p.group_id); }), text_of(group_id)},
        {motor_enable, nullptr, always([flag](P p) { return flag(p.motor_enable); }), tick_of(motor_enable)},
        {motor_position, motor_position_label, always([this](P) -> std::optional<QString> {
             // Uses the same text that values() compares with, so a position is marked exactly
             // when it would be sent.
             return read_position_text_.isEmpty() ? std::nullopt : std::optional<QString>(read_position_text_);
         }), text_of(motor_position)},
        {solenoid, solenoid_label, always([number](P p) { return number(p.solenoid_valve); }), text_of(solenoid)},
        {subdivision, subdivision_label, always([number](P p) { return number(p.subdivision); }),
         [this] { return subdivision->currentText(); }},
        {start_speed, start_speed_label, always([number](P p) { return number(p.start_speed); }), text_of(start_speed)},
        {max_current, max_current_label, always([number](P p) { return number(p.max_current); }), text_of(max_current)},
        {end_speed, end_speed_label, always([number](P p) { return number(p.end_speed); }), text_of(end_speed)},
        {current_decay, current_decay_label, always([number](P p) { return number(p.current_decay); }),
         text_of(current_decay)},
        {shake_delay, shake_delay_label, always([number](P p) { return number(p.shake_delay); }), text_of(shake_delay)},
        {blockage_threshold, nullptr, always([](P p) -> std::optional<QString> {
             if (!p.blockage_threshold)
                 return std::nullopt;
             // Converted as show_values() does it, so a register value of 123 is compared as "-5"
             // with the field.
             return QString::number(threshold_shown(*p.blockage_threshold));
         }), text_of(blockage_threshold)},
        {blockage_stop, nullptr, always([flag](P p) { return flag(p.blockage_threshold_mode); }), tick_of(blockage_stop)},
        {stall_length, stall_length_label, closed([number](P p) { return number(p.blockage_len); }),
         value_of(stall_length)},
        {cpr, cpr_label, closed([number](P p) { return number(p.cpr); }), text_of(cpr)},
        {torque_loop, nullptr, closed([flag](P p) { return flag(p.torque_loop); }), tick_of(torque_loop)},
        {pre_filter, pre_filter_label, closed([number](P p) { return number(p.pre_filter); }), value_of(pre_filter)},
        {post_filter, post_filter_label, closed([number](P p) { return number(p.post_filter); }), value_of(post_filter)},
        {kp, kp_label, closed([number](P p) { return number(p.kp); }), text_of(kp)},
        {ki, ki_label, closed([number](P p) { return number(p.ki); }), text_of(ki)},
        {kd, kd_label, closed([number](P p) { return number(p.kd); }), text_of(kd)},
    };
    for (int input = 0; input < 3; ++input) {
        // Copied into the two functions below, which outlive this loop; for the third input it is
        // 16.
        const int bit = stop_bits[input];
        QCheckBox *box = stop_checkbox(input);
        QComboBox *mode = stop_mode(input);
        fields_.push_back({box, nullptr, always([bit](P p) -> std::optional<QString> {
                               if (!p.ext_stop)
                                   return std::nullopt;
                               return (*p.ext_stop & bit) ? QStringLiteral("1") : QStringLiteral("0");
                           }),
                           tick_of(box)});
        fields_.push_back({mode, nullptr, always([this, bit](P p) -> std::optional<QString> {
                               if (!p.ext_mode)
                                   return std::nullopt;
                               // Compares the edge by its displayed text, which is also what the
                               // selector returns.
                               return ext_stop_mode_map_.value((*p.ext_mode & bit) ? 1 : 0);
                           }),
                           [mode] { return mode->currentText(); }});
    }
    // Power-down position and the open-loop switch only where the user may set them.
    fields_.push_back({power_save_pos, nullptr, [flag, this](P p, DeviceType t) -> std::optional<QString> {
                           // isEnabled() is false while the whole group is disabled too, whereas
                           // the open-loop entry below asks about the box apart from its group.
                           if (!has_closed_loop(t) || !power_save_pos->isEnabled())
                               return std::nullopt;
                           return flag(p.power_save_pos);
                       },
                       tick_of(power_save_pos)});
    fields_.push_back({enable_open_loop, nullptr, [flag, this](P p, DeviceType t) -> std::optional<QString> {
                           if (!has_closed_loop(t) || !enable_open_loop->isEnabledTo(closed_loop_group))
                               return std::nullopt;
                           return flag(p.enable_open_loop);
                       },
                       tick_of(enable_open_loop)});

    for (Field &f : fields_) {
        // Named as the user reads it: the label, or the box's own text.
        if (f.label)
            f.name = RegisterRange::field_name(tr(f.label));
        else if (auto *button = qobject_cast<QAbstractButton *>(f.widget))
            f.name = button->text();
        else if (f.widget == blockage_threshold)
            f.name = RegisterRange::field_name(tr("堵转门限："));
        else
            f.name = f.widget->accessibleName().isEmpty() ? f.widget->toolTip() : f.widget->accessibleName();
        // Saved before any mark is set, because update_marks() puts its own text in the tip and
        // needs the original to restore it.
        f.tip = f.widget->toolTip();
        // These signals also fire for changes made by code, so a value put in by show_values() is
        // compared in the same way as one typed by the user.
        if (auto *e = qobject_cast<QLineEdit *>(f.widget))
            connect(e, &QLineEdit::textChanged, this, &MotionParamPanel::update_marks);
        else if (auto *b = qobject_cast<QCheckBox *>(f.widget))
            connect(b, &QCheckBox::toggled, this, &MotionParamPanel::update_marks);
        else if (auto *sb = qobject_cast<QSpinBox *>(f.widget))
            connect(sb, &QSpinBox::valueChanged, this, &MotionParamPanel::update_marks);
        else if (auto *c = qobject_cast<QComboBox *>(f.widget))
            connect(c, &QComboBox::currentTextChanged, this, &MotionParamPanel::update_marks);
    }
}

// Compares each field with the held value and updates its colour, its tip and the list of names.
// It may run many times during one fill, so it restyles a widget only when its mark changes and
// emits only when the list does.
void MotionParamPanel::update_marks()
{
    QStringList unwritten;
    // The default type is just a placeholder: before the first fill no held value is asked for, so
    // nothing is marked.
    const DeviceType type = filled_from_ ? filled_from_->device_type : DeviceType();
    for (const Field &f : fields_) {
        const std::optional<QString> held = filled_from_ ? f.shown(controller_, type) : std::nullopt;
        const bool differs = held && *held != f.current();
        // A property never set reads as false, so a field that starts out equal is not restyled.
        if (f.widget->property("unwritten").toBool() != differs) {
            f.widget->setProperty("unwritten", differs);
            // Qt does not reapply a style sheet's property selector when the property changes;
            // taking the style off and putting it on again makes the new colour appear.
            f.widget->style()->unpolish(f.widget);
            f.widget->style()->polish(f.widget);
        }
        // The position has a changing tip that tells when or how it was obtained, so the stored
        // one is not used for it.
        const QString base = f.widget == motor_position ? position_tip_ : f.tip;
        f.widget->setToolTip(differs ? tr("未写入; 控制器中为 %1").arg(*held) : base);
        if (differs)
            unwritten << f.name;
    }
    // Compares names, not the count, so the signal is also sent when one unwritten field replaces
    // another and the number stays the same.
    if (unwritten != unwritten_) {
        unwritten_ = unwritten;
        emit unwritten_changed(int(unwritten_.size()));
    }
}

// Puts a record on the widgets without touching controller_, so values that differ from the held
// ones end up marked as unwritten. Fields without a value keep what they show.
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
    show(solenoid, p.solenoid_valve);
    if (p.subdivision) {
        // A number missing from the list, such as 3, gives -1 and leaves the selection alone; if
        // it is the held value, the field is then marked.
        const int index = subdivision->findText(QString::number(*p.subdivision));
        if (index >= 0)
            subdivision->setCurrentIndex(index);
    }
    show(start_speed, p.start_speed);
    show(max_current, p.max_current);
    show(end_speed, p.end_speed);
    show(current_decay, p.current_decay);
    show(shake_delay, p.shake_delay);
    // Reverses the packing in to_motor_param(): 17 ticks inputs 1 and 3 and clears input 2. The
    // two words are tested separately, since either may be missing.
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

    // For other types the closed-loop widgets keep their contents, which are then neither compared
    // nor sent.
    if (has_closed_loop(device_type)) {
        if (p.blockage_len)
            stall_length->setValue(clamp_to_int(*p.blockage_len));
        show(cpr, p.cpr);
        // Where the type does not have this choice, the box is locked and shown ticked whatever
        // the record says; otherwise it is opened and follows the record.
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
            // Needs a name that contains "006"; a missing name is handled like any other
            // controller and locks the box.
            enable_open_loop->setEnabled(true);
            if (p.enable_open_loop)
                enable_open_loop->setChecked(*p.enable_open_loop != 0);
        } else {
            // The tick stays visible, but values() now reports the box as not switchable, so its
            // register is left out of a write.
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
    // Stands outside the branch above so that the lock is set anew for each device type, with or
    // without a closed loop.
    cpr->setReadOnly(!cpr_editable(device_type));
    // Enabling or locking a box above changes whether it is compared but emits none of the
    // connected signals, so one last pass is needed.
    update_marks();
}

// Changes only what is enabled, never a value. It can lock the power-down box but does not open it
// again; that happens in show_values().
void MotionParamPanel::apply_device_type(DeviceType device_type)
{
    if (!has_closed_loop(device_type)) {
        closed_loop_group->setEnabled(false);
        return;
    }
    // Opening the group does not override a box's own disabled flag, so boxes locked by
    // show_values() stay locked.
    closed_loop_group->setEnabled(true);
    if (!keeps_position_at_power_down(device_type))
        power_save_pos->setEnabled(false);
}
