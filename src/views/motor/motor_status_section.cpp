#include "views/motor/motor_status_section.h"

#include "device/controller_flags.h"
#include "device/status_flags.h"
#include "views/shared/status_light.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

MotorStatusSection::MotorStatusSection(QWidget *parent) : QGroupBox(tr("状态信息"), parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setSpacing(10);
    outer->setContentsMargins(1, 1, 1, 1);
    grid_ = new QGridLayout;
    grid_->setHorizontalSpacing(8);
    grid_->setVerticalSpacing(4);
    outer->addLayout(grid_);

    motor_label_ = new QLabel(tr("电机状态："));
    // Each light shows one flag of a status word, with the flag's own text.
    auto flag_cell = [this](StatusLight **light, StatusWord word, std::uint16_t bit) {
        const StatusFlag &flag = status_flag(word, bit);
        QWidget *cell = make_light(light, status_flag_label(flag));
        flag_lights_.push_back({&flag, *light});
        return cell;
    };
    const auto E = StatusWord::Error;
    const auto C = StatusWord::Controller;
    motor_cells_ = {flag_cell(&undervoltage_led, E, error_status::undervoltage),
                    flag_cell(&b_error_led, E, error_status::b_error),
                    flag_cell(&a_error_led, E, error_status::a_error),
                    flag_cell(&b_overcurrent_led, E, error_status::b_overcurrent),
                    flag_cell(&a_overcurrent_led, E, error_status::a_overcurrent),
                    flag_cell(&overheat_led, E, error_status::overheat)};
    clear_motor_btn = new QPushButton(tr("清除"));
    clear_motor_btn->setAccessibleName(tr("清除电机状态"));
    clear_motor_btn->setToolTip(tr("清除电机状态"));

    control_label_ = new QLabel(tr("控制状态："));
    control_cells_ = {flag_cell(&ext_stop1, C, controller_status::ext_stop_1),
                      flag_cell(&ext_stop2, C, controller_status::ext_stop_2),
                      flag_cell(&ext_stop3, C, controller_status::ext_stop_3),
                      flag_cell(&blockage, C, controller_status::stall), flag_cell(&busy, C, controller_status::busy)};
    status_monitor = new QCheckBox(tr("状态监控"));
    status_monitor->setChecked(true);
    plot_box = new QCheckBox(tr("曲线"));
    auto *switches = new QWidget;
    auto *switch_row = new QHBoxLayout(switches);
    switch_row->setContentsMargins(0, 0, 0, 0);
    switch_row->addWidget(status_monitor);
    switch_row->addWidget(plot_box);
    switch_row->addStretch();
    control_cells_ << switches;
    clear_control_btn = new QPushButton(tr("清除"));
    clear_control_btn->setAccessibleName(tr("清除控制状态"));
    clear_control_btn->setToolTip(tr("清除控制状态"));
    // The view's style sheet draws button texts bold with 5 px padding; the
    // grid must not squeeze a clear button below its text.
    for (QPushButton *button : {clear_motor_btn, clear_control_btn}) {
        QFont bold = button->font();
        bold.setBold(true);
        button->setMinimumWidth(QFontMetrics(bold).horizontalAdvance(button->text()) + 20);
    }
    place(6);
}

QWidget *MotorStatusSection::make_light(StatusLight **light, const QString &text)
{
    auto *cell = new QWidget;
    auto *row = new QHBoxLayout(cell);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    *light = new StatusLight(false);
    (*light)->set_name(text);
    auto *label = new QLabel(text);
    label->setBuddy(*light);
    row->addWidget(*light);
    row->addWidget(label);
    row->addStretch();
    return cell;
}

void MotorStatusSection::place(int per_row)
{
    if (per_row == per_row_)
        return;
    per_row_ = per_row;
    while (grid_->count() > 0)
        delete grid_->takeAt(0); // the items only: the widgets are placed again
    for (int c = 0; c < grid_->columnCount(); ++c)
        grid_->setColumnStretch(c, 0);
    // Each status word starts a row with its name and ends it with its clear
    // button; its lights fill rows of per_row cells.
    int row = 0;
    auto lay_out = [&](QLabel *label, const QList<QWidget *> &cells, QPushButton *clear) {
        grid_->addWidget(label, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
        grid_->addWidget(clear, row, per_row + 1, Qt::AlignRight | Qt::AlignVCenter);
        for (int i = 0; i < cells.size(); ++i)
            grid_->addWidget(cells[i], row + i / per_row, 1 + i % per_row);
        row += (int(cells.size()) + per_row - 1) / per_row;
    };
    lay_out(motor_label_, motor_cells_, clear_motor_btn);
    lay_out(control_label_, control_cells_, clear_control_btn);
    for (int c = 1; c <= per_row; ++c)
        grid_->setColumnStretch(c, 1);
    grid_->invalidate();
}

int MotorStatusSection::fit_width(int width)
{
    // Measured with the fonts of the view's style sheet, also before the
    // section is first shown.
    ensurePolished();
    // The least width of a layout just rebuilt, its caches dropped first.
    auto least = [this] {
        layout()->invalidate();
        return layout()->totalMinimumSize().width();
    };
    // Six to a row is tried again only when the width has grown to what it
    // took last time: a resize of the window does not rebuild the grid twice.
    if (per_row_ == 6 || width >= six_wide_) {
        place(6);
        six_wide_ = least();
        if (six_wide_ > width)
            place(3);
        updateGeometry();
    }
    return least();
}

void MotorStatusSection::show_unknown()
{
    for (const auto &[flag, light] : flag_lights_)
        light->setUnknown();
}

void MotorStatusSection::show_status(bool is_update, int error_status, int controller_status)
{
    if (!is_update)
        error_status = controller_status = 0;
    for (const auto &[flag, light] : flag_lights_)
        light->setState((flag->word == StatusWord::Error ? error_status : controller_status) & flag->bit);
}
