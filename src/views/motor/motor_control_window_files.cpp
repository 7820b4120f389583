// The motor control view as the parameter-file actions see it (ParamFileTarget).
#include "views/motor/motor_control_window.h"

#include "views/motor/motion_mode_section.h"
#include "views/motor/motion_param_panel.h"

#include <QCheckBox>
#include <QSignalBlocker>

MotorParam MotorControlWindow::panel_motor_param() const
{
    return MotionParamPanel::to_motor_param(param_panel->values(), device_type());
}

QStringList MotorControlWindow::unwritten_fields() const { return param_panel->unwritten_fields(); }

bool MotorControlWindow::panel_read_from_controller() const { return param_panel->filled_from().has_value(); }

void MotorControlWindow::show_file_values(const ParamFile &file, DeviceType type)
{
    {
        // A changed "马达使能" box would send its write: loading sends nothing.
        const QSignalBlocker blocker(param_panel->motor_enable);
        param_panel->show_values(file.motor, type, device_name.get());
    }
    mode_section->show_values(file.normal, file.pp_pv);
}
