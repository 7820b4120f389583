#include "views/motor/motor_status_section.h"

#include "model/controller_flags.h"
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
    setMinimumHeight(80);
    setMaximumHeight(150);
    auto *outer = new QVBoxLayout(this);
    outer->setSpacing(10);
    outer->setContentsMargins(1, 1, 1, 1);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(4);
    outer->addLayout(grid);

    grid->addWidget(new QLabel(tr("电机状态：")), 0, 0, Qt::AlignCenter);
    undervoltage_led = add_light(grid, 0, 1, tr("欠压"));
    b_error_led = add_light(grid, 0, 3, tr("B相错误"));
    a_error_led = add_light(grid, 0, 5, tr("A相错误"));
    b_overcurrent_led = add_light(grid, 0, 7, tr("B相过流"));
    a_overcurrent_led = add_light(grid, 0, 9, tr("A相过流"));
    // The overheat light sits in a small grid of its own in column 11, above
    // the monitor switch.
    auto *overheat_grid = new QGridLayout;
    overheat_led = add_light(overheat_grid, 0, 0, tr("过热"));
    grid->addLayout(overheat_grid, 0, 11, Qt::AlignLeft);
    clear_motor_btn = new QPushButton(tr("清除"));
    clear_motor_btn->setAccessibleName(tr("清除电机状态"));
    clear_motor_btn->setToolTip(tr("清除电机状态"));
    grid->addWidget(clear_motor_btn, 0, 12, Qt::AlignRight);

    grid->addWidget(new QLabel(tr("控制状态：")), 1, 0, Qt::AlignCenter);
    ext_stop1 = add_light(grid, 1, 1, tr("外部停止1"));
    ext_stop2 = add_light(grid, 1, 3, tr("外部停止2"));
    ext_stop3 = add_light(grid, 1, 5, tr("外部停止3"));
    blockage = add_light(grid, 1, 7, tr("堵转"));
    busy = add_light(grid, 1, 9, tr("忙"));
    status_monitor = new QCheckBox(tr("状态监控"));
    status_monitor->setChecked(true);
    plot_box = new QCheckBox(tr("曲线"));
    auto *monitor_boxes = new QHBoxLayout;
    monitor_boxes->addWidget(status_monitor);
    monitor_boxes->addWidget(plot_box);
    grid->addLayout(monitor_boxes, 1, 11, Qt::AlignLeft);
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
    grid->addWidget(clear_control_btn, 1, 12, Qt::AlignRight);
}

StatusLight *MotorStatusSection::add_light(QGridLayout *grid, int row, int column, const QString &text)
{
    auto *light = new StatusLight(false);
    light->set_name(text);
    grid->addWidget(light, row, column, Qt::AlignRight);
    auto *label = new QLabel(text);
    label->setBuddy(light);
    grid->addWidget(label, row, column + 1, Qt::AlignLeft);
    return light;
}

void MotorStatusSection::show_unknown()
{
    for (StatusLight *light : {undervoltage_led, b_error_led, a_error_led, b_overcurrent_led, a_overcurrent_led,
                               overheat_led, ext_stop1, ext_stop2, ext_stop3, blockage, busy})
        light->setUnknown();
}

void MotorStatusSection::show_status(bool is_update, int error_status, int controller_status)
{
    if (!is_update)
        error_status = controller_status = 0;
    undervoltage_led->setState(error_status & error_status::undervoltage);
    b_error_led->setState(error_status & error_status::b_error);
    a_error_led->setState(error_status & error_status::a_error);
    b_overcurrent_led->setState(error_status & error_status::b_overcurrent);
    a_overcurrent_led->setState(error_status & error_status::a_overcurrent);
    overheat_led->setState(error_status & error_status::overheat);
    ext_stop1->setState(controller_status & controller_status::ext_stop_1);
    ext_stop2->setState(controller_status & controller_status::ext_stop_2);
    ext_stop3->setState(controller_status & controller_status::ext_stop_3);
    blockage->setState(controller_status & controller_status::stall);
    busy->setState(controller_status & controller_status::busy);
}
