/*
 * Builds four motion pages under a row of exclusive mode buttons and carries their values to and
 * from parameter records. On the way out, the *_values() methods copy the widgets into plain
 * structs, and the static *_param() functions turn those structs into range-checked records
 * without touching a widget. On the way in, fill() notes the node and show_values() spreads one
 * pair of records over the pages. The page order 0 to 3 is shared by the button ids, the stack,
 * switch_window() and current_stop_button(), so a new or moved page must be changed in each of
 * them.
 */
#include "views/motor/motion_mode_section.h"

#include "views/shared/register_range.h"
#include "views/shared/spin_box_style.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {
// Labels of the fields whose values a start checks; an error names the field
// by its label.
const char *const accel_coef_label = QT_TRANSLATE_NOOP("MotionModeSection", "加速度系数：");
// QT_TRANSLATE_NOOP only marks the text for translation; the constant keeps the source text, and
// tr() translates it at the place of use. That is why the same constant can serve both the grid
// row and the range check.
const char *const decel_coef_label = QT_TRANSLATE_NOOP("MotionModeSection", "减速度系数：");
const char *const max_speed_label = QT_TRANSLATE_NOOP("MotionModeSection", "最大速度：");
const char *const target_position_label = QT_TRANSLATE_NOOP("MotionModeSection", "目标位置：");
const char *const target_speed_label = QT_TRANSLATE_NOOP("MotionModeSection", "目标速度：");
const char *const accel_label = QT_TRANSLATE_NOOP("MotionModeSection", "加速度：");
const char *const decel_label = QT_TRANSLATE_NOOP("MotionModeSection", "减速度：");
const char *const run_speed_label = QT_TRANSLATE_NOOP("MotionModeSection", "运行速度：");

// The validator is shared between fields and stays the caller's, since setValidator() takes no
// ownership. It restrains typing only: a half-typed "-" or an empty field can still be read back,
// so wide_value() has to check the text again.
QLineEdit *integer_edit(QIntValidator *validator, const QString &text)
{
    auto *edit = new QLineEdit(text);
    edit->setValidator(validator);
    edit->setFixedWidth(100);
    return edit;
}

// A coefficient goes out in one register: 0..65535.
QSpinBox *coefficient_box()
{
    auto *box = new QSpinBox;
    box->setFixedWidth(100);
    box->setRange(0, 65535);
    box->setValue(1);
    return box;
}

QLabel *unit_label(const QString &text, int width)
{
    auto *label = new QLabel(text);
    label->setMinimumWidth(width); // the units line up, yet a wider font is not cut
    return label;
}

// A row of the parameter grid: label right-aligned in column 0, the field and
// whatever follows it left-aligned in column 1. The label names the first
// field for assistive tools (its buddy); a row of several choices names each
// of them after the label too, unless it has a text of its own.
void add_row(QGridLayout *grid, int row, const QString &label, std::initializer_list<QWidget *> fields)
{
    // The first field is dereferenced here without a test, so a row needs at least one.
    auto *text = new QLabel(label);
    text->setBuddy(*fields.begin());
    grid->addWidget(text, row, 0, Qt::AlignRight);
    // Both the full-width and the ASCII colon are dropped, so "加速度：" is announced as "加速度".
    const QString name = QString(label).remove(u'：').remove(u':').trimmed();
    // Unit labels keep their own text as their name, and so do check boxes, radio buttons and push
    // buttons, which are all QAbstractButtons.
    for (QWidget *field : fields)
        if (!qobject_cast<QLabel *>(field) && !qobject_cast<QAbstractButton *>(field))
            field->setAccessibleName(name);
    auto *cell = new QHBoxLayout;
    for (QWidget *field : fields)
        cell->addWidget(field);
    cell->addStretch();
    grid->addLayout(cell, row, 1, Qt::AlignLeft);
}

// Narrows by saturating, where a bare cast would wrap. 4294967297 becomes 2147483647, which a
// coefficient box then limits to 65535; a wrapped cast would show a believable 1.
int clamp_to_int(std::int64_t value)
{
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                      std::numeric_limits<int>::max()));
}
} // namespace

MotionModeSection::MotionModeSection(QIntValidator *int_validator, QWidget *param_buttons, QWidget *parent)
    : QGroupBox(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setStyleSheet(QLatin1String(spin_box_arrows_style));
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(15);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *mode_box = new QGroupBox;
    mode_box->setMinimumHeight(300);
    auto *mode_layout = new QVBoxLayout(mode_box);
    auto *buttons = new QHBoxLayout;
    // The number given to each button is the index of its page in the stack filled below.
    position_mode_btn = mode_button(tr("位置模式"), 0);
    speed_mode_btn = mode_button(tr("速度模式"), 1);
    pp_mode_btn = mode_button(tr("PP模式"), 2);
    pv_mode_btn = mode_button(tr("PV模式"), 3);
    for (QPushButton *button : {position_mode_btn, speed_mode_btn, pp_mode_btn, pv_mode_btn})
        buttons->addWidget(button);
    mode_layout->addLayout(buttons);

    // The order of these addWidget() calls sets the page indexes and must match the numbers given
    // to the mode buttons.
    stacked_widget = new QStackedWidget;
    stacked_widget->addWidget(build_position_page(int_validator));
    stacked_widget->addWidget(build_velocity_page(int_validator));
    stacked_widget->addWidget(build_pp_page(int_validator));
    stacked_widget->addWidget(build_pv_page(int_validator));
    mode_layout->addWidget(stacked_widget);
    layout->addWidget(mode_box);
    layout->addWidget(param_buttons);

    // Comes after the buttons and pages exist: checking the button emits toggled, which runs
    // switch_window(0), and that uses all four buttons and the stack.
    position_mode_btn->setChecked(true);
    stacked_widget->setCurrentIndex(0);

    // Escape anywhere in the motor view stops the motion of the page shown,
    // as its stop button does (a shortcut of a hidden view does not fire).
    auto *stop = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    stop->setContext(Qt::WindowShortcut);
    // click() takes the same path as a mouse click, so whatever is connected to the stop button
    // runs, and a disabled button ignores the key.
    connect(stop, &QShortcut::activated, this, [this] { current_stop_button()->click(); });
}

QPushButton *MotionModeSection::current_stop_button() const
{
    QPushButton *const stops[] = {posi_stop_btn, velo_stop_btn, pp_stop_btn, pv_stop_btn};
    // An empty stack reports index -1; the clamp keeps the array access within 0..3.
    return stops[std::clamp(stacked_widget->currentIndex(), 0, 3)];
}

QPushButton *MotionModeSection::mode_button(const QString &text, int index)
{
    auto *button = new QPushButton(text);
    button->setCheckable(true);
    // One mode is always checked (an exclusive group: auto-exclusion would
    // take in the pages' radio buttons); a click, the keyboard or an
    // assistive tool's press or toggle action checks a button, and checking
    // shows its page.
    if (!mode_group_)
        mode_group_ = new QButtonGroup(this);
    // The group is made with the first button and is exclusive by Qt's default, so checking one
    // button releases the previous one.
    mode_group_->addButton(button, index);
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: #f0f0f0; color: #333333; }"
                                         " QPushButton:hover { background-color: #e0e0e0; }"
                                         " QPushButton:checked { background-color: #2196F3; color: white; }"));
    // A mode change emits toggled twice, once for the released button and once for the checked
    // one. Only the checked one may switch the page.
    connect(button, &QPushButton::toggled, this, [this, index](bool on) {
        if (on)
            switch_window(index);
    });
    return button;
}

// The button shows nothing but a tick mark, so the accessible name and the tip carry its meaning.
// The style sheet selects by object name, so the name and the selector must be changed together.
// Two pages use buttons of the same name, which works because each button holds its own copy of
// the style.
QPushButton *MotionModeSection::speed_button()
{
    auto *button = new QPushButton(QStringLiteral("√"));
    button->setObjectName(QStringLiteral("set_target_speed"));
    button->setAccessibleName(tr("设定运行速度"));
    button->setToolTip(tr("设定运行速度"));
    button->setMinimumSize(10, 30);
    button->setStyleSheet(QStringLiteral(
        "QPushButton#set_target_speed { background-color: #FF9800 !important; color: white !important;"
        " border: none !important; border-radius: 5px !important; }"
        " QPushButton#set_target_speed:hover { background-color: #FB8C00 !important; }"
        " QPushButton#set_target_speed:pressed { background-color: #EF6C00 !important; }"));
    return button;
}

// Completes a page around a finished grid and returns the two new buttons through the references,
// which the callers bind to the members of that page.
QWidget *MotionModeSection::page_with(QLayout *grid, QPushButton *&start_btn, QPushButton *&stop_btn)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    // The fields had no parent until now; adding the grid to the page's layout makes them children
    // of the page.
    layout->addLayout(grid);
    auto *row = new QHBoxLayout;
    start_btn = new QPushButton(tr("启动步进"));
    stop_btn = new QPushButton(tr("停止步进"));
    row->addWidget(start_btn);
    row->addWidget(stop_btn);
    layout->addLayout(row);
    return page;
}

QWidget *MotionModeSection::build_position_page(QIntValidator *int_validator)
{
    auto *grid = new QGridLayout;
    posi_isabsolute = new QCheckBox(tr("绝对"));
    posi_forward_direction = new QRadioButton(tr("正向"));
    // The two radio buttons exclude each other because they end up under the same parent.
    // position_values() reads only this one, so a cleared forward button means reverse.
    posi_forward_direction->setChecked(true);
    posi_reverse_direction = new QRadioButton(tr("反向"));
    posi_accel_coef = coefficient_box();
    posi_decel_coef = coefficient_box();
    // Starts as "0" so that an untouched field still reads as an integer.
    posi_max_speed = integer_edit(int_validator, QStringLiteral("0"));
    posi_target_position = integer_edit(int_validator, QStringLiteral("0"));
    add_row(grid, 0, tr("定位模式："), {posi_isabsolute});
    add_row(grid, 1, tr("转动方向："), {posi_forward_direction, posi_reverse_direction});
    add_row(grid, 2, tr(accel_coef_label), {posi_accel_coef});
    add_row(grid, 3, tr(decel_coef_label), {posi_decel_coef});
    add_row(grid, 4, tr(max_speed_label), {posi_max_speed});
    add_row(grid, 5, tr(target_position_label), {posi_target_position});
    return page_with(grid, posi_start_btn, posi_stop_btn);
}

QWidget *MotionModeSection::build_velocity_page(QIntValidator *int_validator)
{
    auto *grid = new QGridLayout;
    velo_accel_coef = coefficient_box();
    velo_decel_coef = coefficient_box();
    velo_target_speed = integer_edit(int_validator, QStringLiteral("0"));
    // Lets a new speed be sent apart from a start; velocity_speed() checks the text for both uses.
    velo_set_target_speed = speed_button();
    add_row(grid, 0, tr(accel_coef_label), {velo_accel_coef});
    add_row(grid, 1, tr(decel_coef_label), {velo_decel_coef});
    add_row(grid, 2, tr(target_speed_label),
            {velo_target_speed, unit_label(QStringLiteral("pps"), 30), velo_set_target_speed});
    return page_with(grid, velo_start_btn, velo_stop_btn);
}

QWidget *MotionModeSection::build_pp_page(QIntValidator *int_validator)
{
    auto *grid = new QGridLayout;
    pp_accel_edit = integer_edit(int_validator, QStringLiteral("500"));
    pp_decel_edit = integer_edit(int_validator, QStringLiteral("500"));
    pp_run_speed = integer_edit(int_validator, QStringLiteral("0"));
    pp_target_position = integer_edit(int_validator, QStringLiteral("0"));
    control_word_im = new QCheckBox(tr("立即"));
    control_word_absolute = new QCheckBox(tr("绝对"));
    control_word_no_brake = new QCheckBox(tr("不制动"));
    for (QCheckBox *box : {control_word_im, control_word_absolute, control_word_no_brake})
        box->setMinimumHeight(30);
    add_row(grid, 0, tr(accel_label), {pp_accel_edit, unit_label(QStringLiteral("pps/s"), 50)});
    add_row(grid, 1, tr(decel_label), {pp_decel_edit, unit_label(QStringLiteral("pps/s"), 50)});
    add_row(grid, 2, tr(run_speed_label), {pp_run_speed, unit_label(QStringLiteral("pps"), 50)});
    add_row(grid, 3, tr(target_position_label), {pp_target_position});
    // The control word's three bits in two rows, so that the page stays as
    // narrow as the others.
    add_row(grid, 4, tr("控制字："), {control_word_im, control_word_absolute});
    control_word_no_brake->setAccessibleName(QString(tr("控制字：")).remove(u'：').remove(u':').trimmed());
    // The third box sits in the field column with no label of its own, directly below the row it
    // continues.
    grid->addWidget(control_word_no_brake, 5, 1, Qt::AlignLeft);
    return page_with(grid, pp_start_btn, pp_stop_btn);
}

QWidget *MotionModeSection::build_pv_page(QIntValidator *int_validator)
{
    auto *grid = new QGridLayout;
    // Both acceleration fields start empty and need a read or an entry before a start: empty text
    // is not a decimal integer, so pv_param() refuses it.
    pv_accel_edit = integer_edit(int_validator, QString());
    pv_decel_edit = integer_edit(int_validator, QString());
    pv_target_speed = integer_edit(int_validator, QStringLiteral("0"));
    pv_set_target_speed = speed_button();
    add_row(grid, 0, tr(accel_label), {pv_accel_edit, unit_label(QStringLiteral("pps/s"), 50)});
    add_row(grid, 1, tr(decel_label), {pv_decel_edit, unit_label(QStringLiteral("pps/s"), 50)});
    add_row(grid, 2, tr(run_speed_label),
            {pv_target_speed, unit_label(QStringLiteral("pps"), 30), pv_set_target_speed});
    return page_with(grid, pv_start_btn, pv_stop_btn);
}

// Calls itself once more through toggled when the checked button changes, and stops there because
// setting an unchanged state emits nothing. Going from page 0 to 2, button 0 first refuses to be
// unchecked, being the checked one of an exclusive group; checking button 2 then releases it.
void MotionModeSection::switch_window(int index)
{
    QPushButton *buttons[] = {position_mode_btn, speed_mode_btn, pp_mode_btn, pv_mode_btn};
    for (int i = 0; i < 4; ++i)
        buttons[i]->setChecked(i == index);
    stacked_widget->setCurrentIndex(index);
}

int MotionModeSection::control_word() const
{
    // With no box ticked the word is 16. Immediate and absolute together give 16 + 32 + 64 = 112,
    // and adding no braking makes 624.
    int word = 16;
    if (control_word_im->isChecked())
        word |= 32;
    if (control_word_absolute->isChecked())
        word |= 64;
    if (control_word_no_brake->isChecked())
        word |= 512;
    return word;
}

// The braces fill the struct by position, in the order its fields are declared. Swapping two
// fields of the same type in the struct, such as the coefficients, would still compile and would
// exchange their values. Texts are copied as typed; position_param() checks them later.
PositionPageValues MotionModeSection::position_values() const
{
    return {posi_isabsolute->isChecked(), posi_forward_direction->isChecked(), posi_accel_coef->value(),
            posi_decel_coef->value(), posi_max_speed->text(), posi_target_position->text()};
}

VelocityPageValues MotionModeSection::velocity_values() const
{
    return {velo_accel_coef->value(), velo_decel_coef->value(), velo_target_speed->text()};
}

// The control word is worked out here, while the widgets may be read, so pp_param() needs only the
// number.
PpPageValues MotionModeSection::pp_values() const
{
    return {pp_accel_edit->text(), pp_decel_edit->text(), pp_run_speed->text(), pp_target_position->text(),
            control_word()};
}

PvPageValues MotionModeSection::pv_values() const
{
    return {pv_accel_edit->text(), pv_decel_edit->text(), pv_target_speed->text()};
}

// The records are checked whole before a task sends its first frame: a
// coefficient must fit one register, a speed, acceleration or position the
// signed 32-bit range of its two registers.
std::int64_t MotionModeSection::coefficient(int value, const char *label)
{
    // The spin boxes already hold to 0..65535, but the struct carries a plain int, so the limit is
    // checked again for the record.
    return RegisterRange::unsigned16().checked(value, RegisterRange::field_name(tr(label)));
}

// Takes the typed text, so it settles both whether it is an integer and whether it fits.
// "2147483648" is one above the range and is refused.
std::int64_t MotionModeSection::wide_value(const QString &text, const char *label)
{
    return RegisterRange::signed32().value_of(text, RegisterRange::field_name(tr(label)));
}

// The start record and the separate speed button share this check, so both report the field under
// the label this page gives it. The PV page calls its speed by another label, hence a second
// function.
std::int64_t MotionModeSection::velocity_speed(const QString &text) { return wide_value(text, target_speed_label); }

std::int64_t MotionModeSection::pv_speed(const QString &text) { return wide_value(text, run_speed_label); }

// Fields are checked in the order of the page, so with several bad values the first one is
// reported, and no partly filled record leaves the function.
NormalModeParam MotionModeSection::position_param(const PositionPageValues &v)
{
    NormalModeParam p;
    p.isabsolute = v.isabsolute;
    p.direction = v.forward ? 1 : 0;
    p.accel_coef = coefficient(v.accel_coef, accel_coef_label);
    p.decel_coef = coefficient(v.decel_coef, decel_coef_label);
    p.max_speed = wide_value(v.max_speed, max_speed_label);
    p.target_position = wide_value(v.target_position, target_position_label);
    return p;
}

NormalModeParam MotionModeSection::velocity_param(const VelocityPageValues &v)
{
    NormalModeParam p;
    p.accel_coef = coefficient(v.accel_coef, accel_coef_label);
    p.decel_coef = coefficient(v.decel_coef, decel_coef_label);
    // The target speed travels in max_speed. Direction, positioning mode and target position are
    // not on this page and keep the record's defaults.
    p.max_speed = velocity_speed(v.target_speed);
    return p;
}

PP_PVModeParam MotionModeSection::pp_param(const PpPageValues &v)
{
    PP_PVModeParam p;
    p.accel = wide_value(v.accel, accel_label);
    p.decel = wide_value(v.decel, decel_label);
    p.run_speed = wide_value(v.run_speed, run_speed_label);
    p.target_position = wide_value(v.target_position, target_position_label);
    // Passed on as it is: control_word() builds it from fixed bits, so there is no typed text to
    // check.
    p.control_word = v.control_word;
    return p;
}

// Leaves the target position and the control word at the record's defaults, as the PV page has
// neither.
PP_PVModeParam MotionModeSection::pv_param(const PvPageValues &v)
{
    PP_PVModeParam p;
    p.accel = wide_value(v.accel, accel_label);
    p.decel = wide_value(v.decel, decel_label);
    p.run_speed = pv_speed(v.run_speed);
    return p;
}

// The node is noted even when the records hold no values; show_values() alone leaves it as it was.
void MotionModeSection::fill(const NormalModeParam &n, const PP_PVModeParam &pp, int node_id)
{
    filled_from_ = node_id;
    show_values(n, pp);
}

// One set of values serves two pages: the coefficients go to the position and velocity pages, the
// accelerations and the running speed to PP and PV. Target positions, the direction, the control
// word boxes and the speeds of the first two pages are left untouched.
void MotionModeSection::show_values(const NormalModeParam &n, const PP_PVModeParam &pp)
{
    // Tests whether a value is present, not whether it is nonzero, so a coefficient of 0 is shown
    // too.
    if (n.accel_coef)
        posi_accel_coef->setValue(clamp_to_int(*n.accel_coef));
    if (n.decel_coef)
        posi_decel_coef->setValue(clamp_to_int(*n.decel_coef));
    if (n.accel_coef)
        velo_accel_coef->setValue(clamp_to_int(*n.accel_coef));
    if (n.decel_coef)
        velo_decel_coef->setValue(clamp_to_int(*n.decel_coef));
    // setText() is not held back by the validator, so the value appears exactly as the record
    // holds it.
    auto show = [](QLineEdit *edit, const ParamInt &value) {
        if (value)
            edit->setText(QString::number(*value));
    };
    show(pp_accel_edit, pp.accel);
    show(pp_decel_edit, pp.decel);
    show(pp_run_speed, pp.run_speed);
    show(pv_accel_edit, pp.accel);
    show(pv_decel_edit, pp.decel);
    show(pv_target_speed, pp.run_speed);
}
