// The motor control, port test and offline programming views are hidden at
// start and made on first entry, so that the window shows without them. A
// view made later is set up as one made at start would be by then: the
// selected node, and for the motor view the last identity read; view_made
// lets the window's memory give it its remembered splitter sizes.
#include "views/main_window/main_window.h"

#include "views/shared/label_buddies.h"
#include "views/shared/numeric_fields.h"
#include "views/motor/motor_control_window.h"
#include "views/offline/offline_program_window.h"
#include "views/ports/port_config_window.h"

#include <QStackedWidget>

MotorControlWindow *MainWindowApp::motor_view()
{
    if (motor_control)
        return motor_control;
    auto *view = new MotorControlWindow(request_service, this, stacked_widget);
    view->node_id = node_id.load();
    {
        // Published with the record under one lock: an identity that arrives
        // on the worker meanwhile goes either to the record or to the view.
        std::lock_guard lock(views_mutex_);
        if (device_record_) {
            view->set_device_type(device_record_->type, device_record_->node_id);
            view->device_name = device_record_->name;
        }
        motor_control = view;
    }
    place_page(view, static_cast<int>(Page::MotorControl));
    return view;
}

PortConfigWindow *MainWindowApp::port_view()
{
    if (port_test)
        return port_test;
    port_test = new PortConfigWindow(request_service, this, stacked_widget);
    port_test->node_id = node_id.load();
    place_page(port_test, static_cast<int>(Page::PortTest));
    return port_test;
}

OfflineProgramWindow *MainWindowApp::offline_view()
{
    if (offline_prog)
        return offline_prog;
    offline_prog = new OfflineProgramWindow(request_service, this, offline_catalogue_, stacked_widget);
    offline_prog->node_id = node_id.load();
    place_page(offline_prog, static_cast<int>(Page::OfflineProgram));
    return offline_prog;
}

void MainWindowApp::place_page(QWidget *view, int page)
{
    // Made before its page is shown: the placeholder is never the current page.
    QWidget *placeholder = stacked_widget->widget(page);
    stacked_widget->insertWidget(page, view);
    stacked_widget->removeWidget(placeholder);
    delete placeholder;
    pair_labels_with_fields(view);
    fit_numeric_fields(view);
    emit view_made(view);
}

void MainWindowApp::note_device(DeviceType device_type, const std::optional<QString> &device_name)
{
    std::lock_guard lock(views_mutex_);
    device_record_ = DeviceRecord{node_id.load(), device_type, device_name};
    if (motor_control) {
        motor_control->set_device_type(device_type, device_record_->node_id);
        motor_control->device_name = device_name;
    }
}
