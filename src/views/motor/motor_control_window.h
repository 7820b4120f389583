#pragma once
// Motor control view: status lights and their monitor, the motion parameter
// panel with the whole-parameter read and write, and the four motion modes.
//
// Every controller operation runs as a task on the I/O worker. The handlers
// copy what the task needs from the widgets first; results come back only
// through the view's signals, queued to the GUI thread. The values a running
// task consults (node, device type and name, the monitor switch) are atomics
// or guarded.
#include "core/guarded.h"
#include "device/motor_param.h"
#include "services/operations/motion_operations.h"
#include "device/xqt518nw.h"
#include "views/params/param_file_target.h"

#include <QCoro/QCoroTask>
#include <QMainWindow>
#include <QMap>
#include <QString>

#include "core/single_flight.h"

#include <atomic>
#include <cstdint>
#include <optional>

class ViewHost;
class RequestService;
class QCheckBox;
class QLabel;
class QIntValidator;
class QPushButton;
class QScrollArea;
class QSplitter;
class MotorStatusSection;
class MotionParamPanel;
class MotionModeSection;
class MotionMonitorPane;
class MotionSampler;
class ParamFileActions;

class MotorControlWindow : public QMainWindow, public ParamFileTarget {
    Q_OBJECT
public:
    MotorControlWindow(RequestService *request_service, ViewHost *host, QWidget *parent = nullptr);

    // Submits the whole-parameter read (the read button; the first entry into the view).
    void read_all_params();
    // The main window's call after a station click, once the new node's
    // identity task is submitted: while this view is shown, the panel is read
    // again for the new node, so it never shows another controller's values.
    void station_selected();
    // The node of the last whole-parameter read asked for; -1 before the first.
    int last_read_node() const { return last_read_node_; }
    // Starts the status monitor when its switch is on, or greys the lights when
    // it is off. A loop that still runs is kept: there is one at a time.
    void sync_on_status_monitor_changed();
    // Called on the I/O worker by the device information task: the type is
    // stored at once, the widgets follow on the GUI thread.
    void set_device_type(DeviceType device_type);
    // The same for a type that arrived while selected_node was the node selected.
    void set_device_type(DeviceType device_type, int selected_node);
    DeviceType device_type() const override;

    // What the parameter-file actions use (motor_control_window_files.cpp).
    QWidget *dialog_parent() override { return this; }
    int panel_node() const override { return node_id; }
    MotorParam panel_motor_param() const override;
    QStringList unwritten_fields() const override;
    bool panel_read_from_controller() const override;
    void show_file_values(const ParamFile &file, DeviceType type) override;

    // Whether the start check of a start's operation let it go ahead; its
    // refusal (the motor moves, an external stop is active, it has stalled,
    // the speed is 0 or exceeds 200000) is shown in the warning box. Any thread.
    bool is_can_start_stepping(const NodeOutcome &outcome);

    // True while a status poll loop is on the task loop.
    bool status_monitor_running() const { return monitor_.running(); }
    // How many poll loops have been started since construction.
    int status_monitor_loops() const { return monitor_loops_; }

    std::atomic<int> node_id{-1}; // -1: no station selected yet
    Guarded<std::optional<QString>> device_name;
    std::atomic<bool> read_status_interrupt{false};
    QMap<int, QString> ext_stop_mode_map;
    QIntValidator *int_validator = nullptr;

    MotorStatusSection *status_section = nullptr;
    QCheckBox *status_monitor = nullptr;
    QSplitter *control_splitter = nullptr;
    MotionParamPanel *param_panel = nullptr;
    MotionModeSection *mode_section = nullptr;
    QPushButton *read_btn = nullptr;
    QPushButton *write_btn = nullptr;
    QPushButton *save_btn = nullptr;
    // Says how many fields of the panel the controller does not hold yet.
    QLabel *unwritten_label = nullptr;
    // Parameter files: save, load, compare and apply to stations.
    ParamFileActions *file_actions = nullptr;
    // The live plot and register watch under the controls, and the poll's
    // reads for them.
    MotionMonitorPane *monitor_pane = nullptr;
    MotionSampler *sampler = nullptr;

signals:
    void edit_status_monitor_ui_signal(bool is_update, int error_status, int controller_status);
    // node_id and device_type: what the read addressed (device_type -1: none).
    void fill_all_params_signal(const MotorParam &motor_param, const NormalModeParam &normal_mode_param,
                                const PP_PVModeParam &pp_pv_mode_param, int node_id, int device_type);
    void read_motor_position_signal(qint64 posi);
    // The counter read by the status monitor for node.
    void live_position_signal(int node, qint64 posi);
    // The controller acknowledged this record's fields (a write of all parameters).
    void params_written_signal(int node, const MotorParam &written);
    // The motor-enable box shows what node's controller holds (after a write
    // that was or was not acknowledged).
    void motor_enable_known_signal(int node, bool enabled);
    void enable_read_all_button_signal();
    void enable_write_all_button_signal();
    void error_tips_signal(const QString &err_msg);
    void device_type_signal(int device_type); // -1: none
    void status_monitor_failed_signal();

public slots:
    void edit_status_monitor_ui(bool is_update, int error_status, int controller_status);
    void error_tips(const QString &err_msg);
    void clear_motor_status();
    void clear_control_status();

    void write_all_params();
    void save_all_params();
    void motor_enable_changed();
    void read_motor_position();
    void fill_motor_position(qint64 posi);
    void set_solenoid_value();
    void fill_all_params(const MotorParam &motor_param, const NormalModeParam &normal_mode_param,
                         const PP_PVModeParam &pp_pv_mode_param, int node_id, int device_type);
    void enable_read_all_button();
    void show_unwritten(int count);
    void enable_write_all_button();

    void switch_window(int index);
    void start_stepping_position();
    void start_stepping_velocity();
    void start_stepping_pp();
    void start_stepping_pv();
    void update_velo_target_speed();
    void update_pv_target_speed();
    void stop_stepping();

    void set_initial_ratio();
    // Shows or hides the plot and watch pane under the controls.
    void show_monitor_pane(bool on);
    // Lays the view out for this width of its scroll area: the status lights
    // in one row or two, the parameters and the motion modes side by side or
    // one above the other, so that nothing needs scrolling sideways.
    void fit_to_width(int width);

private slots:
    void apply_device_type(int device_type);
    // A poll failed and its loop ended: the switch goes off and the lights
    // show that nothing is known, so the view never seems to monitor.
    void status_monitor_failed();

private:
    QWidget *content_ = nullptr; // the view's widgets, inside its scroll area
    QScrollArea *scroll_ = nullptr;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // A selector or number field that the wheel changes only once focused.
    void guard_wheel(QWidget *field);
    QWidget *build_param_buttons();
    QCoro::Task<> status_poll_loop();
    // Submits a one-step task with the common failure callback.
    void submit_call(std::function<void()> fn);
    // Runs a write sequence with the monitor held off, released also on
    // failure; returns what the sequence returned.
    template<typename F>
    auto with_status_interrupt(F &&fn);
    // Sends a start with the monitor held off and reports its outcome; a
    // stop of the node asked for after stops_seen (the count at the click)
    // ends it before its next frame.
    NodeOutcome start(int node, MotionOperations::Mode mode, const NormalModeParam &normal,
                      const PP_PVModeParam &pp_pv, std::uint32_t stops_seen);
    // Refuses (with a warning) a start of values read from another node.
    // GUI thread.
    bool may_submit_start(int node);

    RequestService *request_service_;
    ViewHost *host_;
    std::atomic<int> device_type_{-1};
    std::atomic<int> device_type_node_{-1}; // the node selected when the type arrived
    int last_read_node_ = -1; // the node of the last whole-parameter read asked for (GUI thread)
    bool loading_watch_ = false; // a device type's watch list is being put in (GUI thread)
    std::atomic<bool> monitor_on_{true}; // the state of status_monitor, for the poll loop
    SingleFlight monitor_;
    std::atomic<int> monitor_loops_{0};
};
