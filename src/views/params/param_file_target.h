#pragma once
// What the parameter-file actions need of the view whose panel they save,
// load, compare and apply: its node, the device type, the panel's values and
// a way to show a file's values. The motor control view implements it.
#include "model/param_file.h"

#include <QStringList>

class QWidget;

class ParamFileTarget {
public:
    virtual ~ParamFileTarget() = default;

    // The widget the actions' dialogs and message boxes belong to.
    virtual QWidget *dialog_parent() = 0;
    // The node the view acts on, -1 while none is selected.
    virtual int panel_node() const = 0;
    // That node's device type, empty while it is not known.
    virtual DeviceType device_type() const = 0;
    // The panel's values as the motor record of that type; throws for a field
    // that is not a value of its register.
    virtual MotorParam panel_motor_param() const = 0;
    // The labels of the panel's fields that the controller does not hold yet.
    virtual QStringList unwritten_fields() const = 0;
    // Whether the panel was filled by a read of a controller (its unwritten
    // fields are counted against that one).
    virtual bool panel_read_from_controller() const = 0;
    // Shows a file's values in the panel, shaped for type, and on the mode
    // pages, sending nothing; fields the file does not hold stay as they are.
    virtual void show_file_values(const ParamFile &file, DeviceType type) = 0;
};
