#include "views/motor/motor_control_window.h"

#include "core/precise_sleep.h"
#include "modbus/trace_origin.h"

#include "core/errors.h"
#include "services/operations/motion_operations.h"
#include "services/operations/node_operations.h"
#include "services/operations/param_operations.h"
#include "services/request_service.h"
#include "views/shared/app_settings.h"
#include "views/shared/view_host.h"
#include "views/shared/message_box.h"
#include "views/motor/motion_mode_section.h"
#include "views/motor/motion_monitor_pane.h"
#include "views/motor/motion_plot.h"
#include "views/motor/motion_sampler.h"
#include "views/motor/motion_param_panel.h"
#include "views/motor/motor_status_section.h"
#include "views/params/param_file_actions.h"
#include "views/motor/register_watch.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QWheelEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

using namespace std::chrono_literals;

namespace {
// The least height of the plot and watch pane when shown.
constexpr int monitor_pane_height = 320;

const char *const view_style = R"(
QMainWindow { background-color: #f0f0f0; }
QGroupBox {
    border: 2px solid #b0bec5; border-radius: 8px; margin-top: 15px;
    font-weight: bold; font-size: 14px; background-color: #ffffff;
}
QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top center; padding: 0 10px; color: #37474f; }
QPushButton {
    background-color: #5DADE2; color: white; font-weight: bold; border: none;
    padding: 6px 5px; border-radius: 5px; min-width: 6px;
}
QPushButton:hover { background-color: #3498DB; }
QPushButton:pressed { background-color: #1C5984; }
QPushButton:disabled { background-color: #A9A9A9; color: #D3D3D3; }
QLineEdit, QSpinBox, QComboBox {
    padding: 6px; border: 2px solid #b0bec5; border-radius: 5px; background-color: #ffffff; min-height: 10px;
}
QLineEdit:focus, QSpinBox:focus, QComboBox:focus { border: 2px solid #42a5f5; }
QTabWidget::pane { border: 1px solid #b0bec5; border-radius: 5px; background: white; }
QTabBar::tab {
    background: #cfd8dc; padding: 3px 10px; margin-right: 2px;
    border-top-left-radius: 5px; border-top-right-radius: 5px; font-size: 10px; min-width: 20px;
}
QTabBar::tab:selected { background: #42a5f5; color: white; }
QLabel { color: #37474f; font-size: 13px; }
QComboBox { padding-top: 2px; padding-bottom: 2px; min-height: 20px; }
QComboBox::drop-down { border: none; }
QComboBox::down-arrow { image: url(resources:icons/down_arrow.png); width: 12px; height: 20px; }
)";
} // namespace

MotorControlWindow::MotorControlWindow(RequestService *request_service, ViewHost *host, QWidget *parent)
    : QMainWindow(parent), request_service_(request_service), host_(host)
{
    // A page of the main window, not a window of its own (a QMainWindow made
    // with a parent is one). Set before there are children: made a page
    // later, the whole finished view would be styled again.
    if (parent)
        setWindowFlag(Qt::Window, false);
    qRegisterMetaType<MotorParam>("MotorParam");
    qRegisterMetaType<NormalModeParam>("NormalModeParam");
    qRegisterMetaType<PP_PVModeParam>("PP_PVModeParam");

    ext_stop_mode_map = {{0, tr("下降沿")}, {1, tr("上升沿")}};
    int_validator = new QIntValidator(this);

    setStyleSheet(QString::fromUtf8(view_style));
    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    layout->setSpacing(5);
    layout->setContentsMargins(1, 1, 1, 1);

    status_section = new MotorStatusSection;
    status_monitor = status_section->status_monitor; // checked before its signal is connected
    layout->addWidget(status_section);

    file_actions = new ParamFileActions(*this, request_service_, host_, this);
    control_splitter = new QSplitter(Qt::Horizontal);
    param_panel = new MotionParamPanel(int_validator, ext_stop_mode_map);
    mode_section = new MotionModeSection(int_validator, build_param_buttons());
    control_splitter->addWidget(param_panel);
    control_splitter->addWidget(mode_section);
    control_splitter->setChildrenCollapsible(false);
    control_splitter->setHandleWidth(1);
    control_splitter->setStretchFactor(0, 3);
    control_splitter->setStretchFactor(1, 2);
    layout->addWidget(control_splitter);
    monitor_pane = new MotionMonitorPane;
    monitor_pane->hide();
    layout->addWidget(monitor_pane, 10);
    layout->addStretch();
    sampler = new MotionSampler(request_service_, monitor_pane, this);
    // The view scrolls rather than squeezing its controls when the plot pane
    // takes its share of a short window (see show_monitor_pane).
    content_ = central;
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(central);
    setCentralWidget(scroll);
    // The layout follows the room the scroll area has, never the reverse:
    // the view scrolls up and down, never sideways.
    scroll_ = scroll;
    scroll->viewport()->installEventFilter(this);
    for (QWidget *field : central->findChildren<QComboBox *>())
        guard_wheel(field);
    for (QWidget *field : central->findChildren<QAbstractSpinBox *>())
        guard_wheel(field);

    connect(this, &MotorControlWindow::edit_status_monitor_ui_signal, this,
            &MotorControlWindow::edit_status_monitor_ui, Qt::QueuedConnection);
    connect(this, &MotorControlWindow::fill_all_params_signal, this, &MotorControlWindow::fill_all_params,
            Qt::QueuedConnection);
    connect(this, &MotorControlWindow::read_motor_position_signal, this, &MotorControlWindow::fill_motor_position,
            Qt::QueuedConnection);
    connect(
        this, &MotorControlWindow::live_position_signal, this,
        [this](int node, qint64 position) {
            const auto from = param_panel->filled_from();
            if (node == node_id && from && from->node_id == node)
                param_panel->show_live_position(position);
        },
        Qt::QueuedConnection);
    connect(
        this, &MotorControlWindow::params_written_signal, this,
        [this](int node, const MotorParam &written) {
            const auto from = param_panel->filled_from();
            if (from && from->node_id == node)
                param_panel->note_written(written);
        },
        Qt::QueuedConnection);
    connect(
        this, &MotorControlWindow::motor_enable_known_signal, this,
        [this](int node, bool enabled) {
            if (node != node_id)
                return;
            param_panel->motor_enable->setChecked(enabled);
            MotorParam held;
            held.motor_enable = enabled ? 1 : 0;
            const auto from = param_panel->filled_from();
            if (from && from->node_id == node)
                param_panel->note_written(held);
        },
        Qt::QueuedConnection);
    connect(param_panel, &MotionParamPanel::unwritten_changed, this, &MotorControlWindow::show_unwritten);
    connect(monitor_pane->plot, &MotionPlot::exported, this, [this](const QString &message) { host_->show_success(message); });
    connect(this, &MotorControlWindow::enable_read_all_button_signal, this,
            &MotorControlWindow::enable_read_all_button, Qt::QueuedConnection);
    connect(this, &MotorControlWindow::enable_write_all_button_signal, this,
            &MotorControlWindow::enable_write_all_button, Qt::QueuedConnection);
    connect(this, &MotorControlWindow::error_tips_signal, this, &MotorControlWindow::error_tips,
            Qt::QueuedConnection);
    connect(this, &MotorControlWindow::device_type_signal, this, &MotorControlWindow::apply_device_type,
            Qt::QueuedConnection);
    connect(this, &MotorControlWindow::status_monitor_failed_signal, this,
            &MotorControlWindow::status_monitor_failed, Qt::QueuedConnection);

    connect(status_monitor, &QCheckBox::stateChanged, this, [this](int state) {
        monitor_on_ = state != Qt::Unchecked;
        sync_on_status_monitor_changed();
    });
    connect(status_section->plot_box, &QCheckBox::toggled, this, [this](bool on) {
        show_monitor_pane(on);
        sampler->set_enabled(on);
        AppSettings::set_plot_shown(on);
    });
    status_section->plot_box->setChecked(AppSettings::plot_shown());
    // The watch list is kept per device type.
    connect(monitor_pane->watch, &RegisterWatch::entries_changed, this, [this] {
        const int type = device_type_;
        if (type < 0 || loading_watch_)
            return;
        QStringList entries;
        for (const WatchEntry &e : monitor_pane->watch->entries())
            entries << to_setting(e);
        AppSettings::set_watch_list(type, entries);
    });
    connect(status_section->clear_motor_btn, &QPushButton::clicked, this, &MotorControlWindow::clear_motor_status);
    connect(status_section->clear_control_btn, &QPushButton::clicked, this,
            &MotorControlWindow::clear_control_status);

    // clicked comes from the user alone (mouse, keyboard, an assistive tool's
    // press), never from a fill: showing a controller's value writes nothing.
    connect(param_panel->motor_enable, &QCheckBox::clicked, this, &MotorControlWindow::motor_enable_changed);
    connect(param_panel->read_position, &QPushButton::clicked, this, &MotorControlWindow::read_motor_position);
    connect(param_panel->set_solenoid, &QPushButton::clicked, this, &MotorControlWindow::set_solenoid_value);

    MotionModeSection *m = mode_section;
    connect(m->posi_start_btn, &QPushButton::clicked, this, &MotorControlWindow::start_stepping_position);
    connect(m->velo_start_btn, &QPushButton::clicked, this, &MotorControlWindow::start_stepping_velocity);
    connect(m->pp_start_btn, &QPushButton::clicked, this, &MotorControlWindow::start_stepping_pp);
    connect(m->pv_start_btn, &QPushButton::clicked, this, &MotorControlWindow::start_stepping_pv);
    for (QPushButton *stop : {m->posi_stop_btn, m->velo_stop_btn, m->pp_stop_btn, m->pv_stop_btn})
        connect(stop, &QPushButton::clicked, this, &MotorControlWindow::stop_stepping);
    connect(m->velo_set_target_speed, &QPushButton::clicked, this, &MotorControlWindow::update_velo_target_speed);
    connect(m->pv_set_target_speed, &QPushButton::clicked, this, &MotorControlWindow::update_pv_target_speed);

    QTimer::singleShot(0, this, &MotorControlWindow::set_initial_ratio);
}

QWidget *MotorControlWindow::build_param_buttons()
{
    auto *box = new QGroupBox;
    auto *layout = new QVBoxLayout(box);
    read_btn = new QPushButton(tr("读所有参数"));
    write_btn = new QPushButton(tr("写所有参数"));
    save_btn = new QPushButton(tr("掉电保存所有参数"));
    unwritten_label = new QLabel;
    unwritten_label->setObjectName(QStringLiteral("unwritten_label"));
    unwritten_label->setWordWrap(true);
    unwritten_label->setStyleSheet(QStringLiteral("QLabel { background-color: #fff3cd; color: #7a5b00;"
                                                  " border-radius: 4px; padding: 2px 4px; }"));
    unwritten_label->hide();
    // Above the buttons, where it is seen without scrolling.
    layout->addWidget(unwritten_label);
    for (QPushButton *button : {read_btn, write_btn, save_btn, file_actions->menu_button()}) {
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        layout->addWidget(button);
    }
    connect(read_btn, &QPushButton::clicked, this, &MotorControlWindow::read_all_params);
    connect(write_btn, &QPushButton::clicked, this, &MotorControlWindow::write_all_params);
    connect(save_btn, &QPushButton::clicked, this, &MotorControlWindow::save_all_params);
    return box;
}

bool MotorControlWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (scroll_ && watched == scroll_->viewport() && event->type() == QEvent::Resize)
        fit_to_width(scroll_->viewport()->width());
    // The wheel scrolls the view; it changes a selector or a number only
    // once the user has clicked into it, never in passing.
    if (event->type() == QEvent::Wheel && scroll_ && watched != scroll_->viewport()) {
        auto *field = qobject_cast<QWidget *>(watched);
        if (field && !field->hasFocus()) {
            QCoreApplication::sendEvent(scroll_->verticalScrollBar(), event);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MotorControlWindow::guard_wheel(QWidget *field)
{
    field->setFocusPolicy(Qt::StrongFocus);
    field->installEventFilter(this);
}

void MotorControlWindow::fit_to_width(int width)
{
    const QMargins margins = content_->layout()->contentsMargins();
    content_->ensurePolished(); // measured with the style sheet's fonts
    // A little room to spare: a vertical scroll bar that comes with a
    // taller layout must not make the chosen one too wide.
    const int usable = width - margins.left() - margins.right() - scroll_->verticalScrollBar()->sizeHint().width();
    status_section->fit_width(usable);
    const int side_by_side = param_panel->minimumSizeHint().width() + mode_section->minimumSizeHint().width()
                             + control_splitter->handleWidth();
    const Qt::Orientation wanted = usable >= side_by_side ? Qt::Horizontal : Qt::Vertical;
    if (control_splitter->orientation() == wanted)
        return;
    control_splitter->setOrientation(wanted);
    if (wanted == Qt::Vertical) {
        // One above the other, no wider than the wider of the two wants.
        control_splitter->setMaximumWidth(
            std::max(param_panel->minimumSizeHint().width(), mode_section->minimumSizeHint().width()) * 6 / 5);
        control_splitter->setSizes({param_panel->sizeHint().height(), mode_section->sizeHint().height()});
    } else {
        control_splitter->setMaximumWidth(QWIDGETSIZE_MAX);
        set_initial_ratio();
    }
}

void MotorControlWindow::show_monitor_pane(bool on)
{
    monitor_pane->setVisible(on);
    // The plot takes the height it needs to be read; the controls keep their
    // own, and the view scrolls up and down when the window is shorter.
    monitor_pane->setMinimumHeight(on ? monitor_pane_height : 0);
}

void MotorControlWindow::set_initial_ratio()
{
    const int width = control_splitter->width();
    const int left = static_cast<int>(width * 0.6);
    control_splitter->setSizes({left, width - left});
}

void MotorControlWindow::submit_call(std::function<void()> fn)
{
    // Every action of the view on its node comes through here: none while the
    // selected station has left the list and no other is selected.
    if (host_->selected_station_gone())
        return;
    host_->submit_call(std::move(fn));
}

template<typename F>
auto MotorControlWindow::with_status_interrupt(F &&fn)
{
    read_status_interrupt = true;
    try {
        auto result = fn();
        read_status_interrupt = false;
        return result;
    } catch (...) {
        read_status_interrupt = false;
        throw;
    }
}

// --- device type and status monitor ---

DeviceType MotorControlWindow::device_type() const
{
    const int type = device_type_;
    return type < 0 ? DeviceType() : DeviceType(type);
}

void MotorControlWindow::set_device_type(DeviceType device_type) { set_device_type(device_type, node_id.load()); }

void MotorControlWindow::set_device_type(DeviceType device_type, int selected_node)
{
    const int type = device_type ? *device_type : -1;
    device_type_node_ = selected_node;
    device_type_ = type;
    emit device_type_signal(type);
}

void MotorControlWindow::apply_device_type(int device_type)
{
    param_panel->apply_device_type(device_type < 0 ? DeviceType() : DeviceType(device_type));
    if (device_type >= 0 && AppSettings::is_open()) {
        std::vector<WatchEntry> entries;
        for (const QString &text : AppSettings::watch_list(device_type))
            if (const auto entry = from_setting(text))
                entries.push_back(*entry);
        loading_watch_ = true;
        monitor_pane->watch->set_entries(entries);
        loading_watch_ = false;
    }
}

void MotorControlWindow::sync_on_status_monitor_changed()
{
    monitor_on_ = status_monitor->isChecked();
    if (!monitor_on_) {
        edit_status_monitor_ui(false, 0, 0);
        return; // a running loop ends at its next cycle
    }
    if (!monitor_.try_enter())
        return; // the running loop goes on
    ++monitor_loops_;
    host_->submit_task([this]() -> QCoro::Task<> { co_await status_poll_loop(); });
}

QCoro::Task<> MotorControlWindow::status_poll_loop()
{
    try {
        for (;;) {
            const bool on = monitor_on_;
            const bool shown = host_->page_shown(ViewHost::Page::MotorControl);
            const int id = node_id;
            if (on && shown && id >= 0) {
                if (read_status_interrupt) {
                    co_await sleep_precisely(1s);
                    continue;
                }
                const auto cycle_start = std::chrono::steady_clock::now();
                const auto [error_status, controller_status] = [this, id] {
                    const TraceOriginScope polling(TraceOrigin::StatusPoll);
                    return MotionOperations(*request_service_).status(id);
                }();
                emit edit_status_monitor_ui_signal(true, error_status, controller_status);
                if (!sampler->enabled()) {
                    // The position field shows the live counter while the monitor runs.
                    const std::int64_t position = [this, id] {
                        const TraceOriginScope polling(TraceOrigin::StatusPoll);
                        return MotionOperations(*request_service_).position(id);
                    }();
                    emit live_position_signal(id, position);
                    co_await sleep_precisely(500ms);
                    continue;
                }
                // With the plot on, a cycle lasts the chosen period, or as long
                // as its reads take on a slower bus.
                if (const std::optional<std::int64_t> position = sampler->sample(id, controller_status))
                    emit live_position_signal(id, *position);
                const auto spent = std::chrono::steady_clock::now() - cycle_start;
                const std::chrono::milliseconds period(sampler->period_ms());
                co_await sleep_precisely(
                    spent < period ? std::chrono::duration_cast<std::chrono::milliseconds>(period - spent) : 0ms);
            } else if (on && shown) {
                co_await sleep_precisely(1500ms);
                co_await sleep_precisely(500ms);
            } else {
                monitor_.leave();
                // The view entered or the box ticked again just before the flag
                // fell found this loop running and left the polling to it.
                if (monitor_on_ && host_->page_shown(ViewHost::Page::MotorControl) && monitor_.try_enter())
                    continue;
                co_return;
            }
        }
    } catch (...) {
        monitor_.leave();
        emit status_monitor_failed_signal();
        throw;
    }
}

void MotorControlWindow::status_monitor_failed()
{
    // The user's choice stays: the switch stays ticked, the lights show
    // unknown, and polling resumes at the next entry of the view (after a
    // reconnect too) or when the switch is ticked again.
    monitor_on_ = false;
    status_section->show_unknown();
}

void MotorControlWindow::edit_status_monitor_ui(bool is_update, int error_status, int controller_status)
{
    // A poll's result queued before the switch went off lights nothing.
    if (is_update && !status_monitor->isChecked())
        return;
    status_section->show_status(is_update, error_status, controller_status);
}

void MotorControlWindow::error_tips(const QString &err_msg)
{
    MessageBox::warning(nullptr, tr("提示"), err_msg);
}

void MotorControlWindow::clear_motor_status()
{
    const int id = node_id;
    submit_call([this, id] { host_->report(MotionOperations(*request_service_).clear_motor_status(id)); });
}

void MotorControlWindow::clear_control_status()
{
    const int id = node_id;
    submit_call([this, id] { host_->report(MotionOperations(*request_service_).clear_control_status(id)); });
}

// --- motion parameter panel ---

void MotorControlWindow::read_all_params()
{
    if (host_->selected_station_gone())
        return;
    read_btn->setEnabled(false);
    last_read_node_ = node_id;
    const int id = node_id;
    host_->submit_task(
        [this, id]() -> QCoro::Task<> {
            bool interrupting = false;
            try {
                // The type arrives with the identity, whose task may still be
                // ahead of this one: it is taken when the read starts. A type
                // that arrived for another node (this node's read of it
                // failed) would read, and later write, the wrong register set.
                const DeviceType type = device_type();
                if (id > 0 && type && device_type_node_ == id) {
                    read_status_interrupt = true;
                    interrupting = true;
                    co_await sleep_precisely(500ms);
                    auto [motor_param, normal_mode_param, pp_pv_mode_param] =
                        ParamOperations(*request_service_).read(id, type);
                    read_status_interrupt = false;
                    interrupting = false;
                    emit fill_all_params_signal(motor_param, normal_mode_param, pp_pv_mode_param, id, *type);
                }
            } catch (...) {
                if (interrupting)
                    read_status_interrupt = false;
                emit enable_read_all_button_signal();
                throw;
            }
            emit enable_read_all_button_signal();
        });
}

void MotorControlWindow::station_selected()
{
    if (host_->page_shown(ViewHost::Page::MotorControl) && node_id != last_read_node_)
        read_all_params();
}

void MotorControlWindow::write_all_params()
{
    if (host_->selected_station_gone())
        return; // the button stays usable for the next station
    write_btn->setEnabled(false);
    const MotionPanelValues values = param_panel->values();
    const int id = node_id;
    const DeviceType type = device_type();
    submit_call([this, values, id, type] {
        try {
            // Only what was read from this controller goes back to it: a panel
            // filled from another station, or never filled, is refused whole.
            if (values.filled_from != PanelSource{id, type})
                throw InputError(tr("参数面板不是从站点 %1 读取的，请先读所有参数再写入").arg(id).toStdString());
            const MotorParam param = MotionParamPanel::to_motor_param(values, type);
            const NodeOutcome outcome =
                with_status_interrupt([&] { return ParamOperations(*request_service_).write_all(id, type, param); });
            if (host_->report(outcome, tr("站点 %1 的全部参数已写入").arg(id))) {
                emit params_written_signal(id, param);
                sampler->mark(MotionPlot::Mark::WriteAll);
            }
        } catch (...) {
            emit enable_write_all_button_signal();
            throw;
        }
        emit enable_write_all_button_signal();
    });
}

void MotorControlWindow::save_all_params()
{
    const int id = node_id;
    if (host_->selected_station_gone())
        return;
    // The controller saves what it holds, not what the panel shows.
    const QStringList unwritten = param_panel->unwritten_fields();
    if (!unwritten.isEmpty()
        && MessageBox::question(this, tr("掉电保存所有参数"),
                                tr("面板上有 %1 个参数尚未写入 (%2)。\n"
                                   "掉电保存只保存站点 %3 控制器中现有的值, 不含这些修改。仍然保存吗?")
                                    .arg(unwritten.size())
                                    .arg(unwritten.join(QStringLiteral(", ")))
                                    .arg(id),
                                {id})
               != QMessageBox::Yes)
        return;
    submit_call([this, id] {
        host_->report(NodeOperations(*request_service_).save_power_down(id),
                      tr("站点 %1 控制器中的参数已掉电保存").arg(id));
    });
}

void MotorControlWindow::motor_enable_changed()
{
    // The node is the one selected when the user clicked, not when the task runs.
    const int id = node_id;
    const bool enable = param_panel->motor_enable->isChecked();
    submit_call([this, id, enable] {
        const bool done = host_->report(MotionOperations(*request_service_).set_motor_enable(id, enable),
                                        enable ? tr("站点 %1 的马达已使能").arg(id)
                                               : tr("站点 %1 的马达已取消使能").arg(id));
        // Not acknowledged: the box goes back to what the controller last said.
        emit motor_enable_known_signal(id, done ? enable : !enable);
    });
}

void MotorControlWindow::read_motor_position()
{
    const int id = node_id;
    submit_call([this, id] { emit read_motor_position_signal(MotionOperations(*request_service_).position(id)); });
}

void MotorControlWindow::fill_motor_position(qint64 posi)
{
    param_panel->show_position(posi);
}

void MotorControlWindow::set_solenoid_value()
{
    const int id = node_id;
    const QString text = param_panel->solenoid->text();
    submit_call([this, id, text] {
        const std::int64_t value = MotionParamPanel::solenoid_value(text);
        host_->report(MotionOperations(*request_service_).set_solenoid(id, value));
    });
}

void MotorControlWindow::fill_all_params(const MotorParam &motor_param, const NormalModeParam &normal_mode_param,
                                         const PP_PVModeParam &pp_pv_mode_param, int node_id, int device_type)
{
    // A read of a station chosen before the current one shows nothing: the
    // current one's read follows it.
    if (node_id != this->node_id)
        return;
    param_panel->fill(motor_param, node_id, device_type < 0 ? DeviceType() : DeviceType(device_type),
                      device_name.get());
    mode_section->fill(normal_mode_param, pp_pv_mode_param, node_id);
    host_->show_success(tr("已读取站点 %1 的全部参数").arg(node_id));
}

void MotorControlWindow::enable_read_all_button() { read_btn->setEnabled(true); }

void MotorControlWindow::show_unwritten(int count)
{
    unwritten_label->setVisible(count > 0);
    const QStringList fields = param_panel->unwritten_fields();
    unwritten_label->setText(tr("%n 个参数与控制器不同, 尚未写入", nullptr, count));
    unwritten_label->setToolTip(fields.join(u'\n'));
}

void MotorControlWindow::enable_write_all_button() { write_btn->setEnabled(true); }

// --- mode pages ---

void MotorControlWindow::switch_window(int index) { mode_section->switch_window(index); }

bool MotorControlWindow::is_can_start_stepping(const NodeOutcome &outcome)
{
    // The start check is the operation's; its refusal is shown in the
    // warning box, and nowhere else.
    const OutcomeFailure *f = outcome.first_failure();
    if (f && f->kind == FailureKind::Held) {
        emit error_tips_signal(f->message);
        return false;
    }
    return true;
}

NodeOutcome MotorControlWindow::start(int node, MotionOperations::Mode mode, const NormalModeParam &normal,
                                      const PP_PVModeParam &pp_pv, std::uint32_t stops_seen)
{
    const NodeOutcome outcome = with_status_interrupt(
        [&] { return MotionOperations(*request_service_).start(node, mode, normal, pp_pv, stops_seen); });
    if (is_can_start_stepping(outcome))
        host_->report(outcome);
    return outcome;
}

bool MotorControlWindow::may_submit_start(int node)
{
    if (host_->selected_station_gone())
        return false;
    // The pages' values read from another controller never go to this one.
    if (const std::optional<int> from = mode_section->filled_from(); from && *from != node) {
        error_tips(tr("模式页的参数读自站点 %1, 不是站点 %2; 请先读所有参数").arg(*from).arg(node));
        return false;
    }
    return true;
}

void MotorControlWindow::start_stepping_position()
{
    const PositionPageValues values = mode_section->position_values();
    const int id = node_id;
    if (!may_submit_start(id))
        return;
    const std::uint32_t stops = request_service_->stops_asked(id);
    submit_call([this, values, id, stops] {
        // The whole record is checked before the status read and the first write.
        const NormalModeParam param = MotionModeSection::position_param(values);
        // The plot marks a start only when the controller confirmed its
        // start command (whatever else it did not confirm).
        if (start(id, MotionOperations::Mode::Position, param, {}, stops).started)
            sampler->position_start_sent(param);
    });
}

void MotorControlWindow::start_stepping_velocity()
{
    const VelocityPageValues values = mode_section->velocity_values();
    const int id = node_id;
    if (!may_submit_start(id))
        return;
    const std::uint32_t stops = request_service_->stops_asked(id);
    submit_call([this, values, id, stops] {
        const NormalModeParam param = MotionModeSection::velocity_param(values);
        if (start(id, MotionOperations::Mode::Velocity, param, {}, stops).started)
            sampler->run_start_sent();
    });
}

void MotorControlWindow::start_stepping_pp()
{
    const PpPageValues values = mode_section->pp_values();
    const int id = node_id;
    if (!may_submit_start(id))
        return;
    const std::uint32_t stops = request_service_->stops_asked(id);
    submit_call([this, values, id, stops] {
        const PP_PVModeParam param = MotionModeSection::pp_param(values);
        if (start(id, MotionOperations::Mode::ProfilePosition, {}, param, stops).started)
            sampler->pp_start_sent(param);
    });
}

void MotorControlWindow::start_stepping_pv()
{
    const PvPageValues values = mode_section->pv_values();
    const int id = node_id;
    if (!may_submit_start(id))
        return;
    const std::uint32_t stops = request_service_->stops_asked(id);
    submit_call([this, values, id, stops] {
        const PP_PVModeParam param = MotionModeSection::pv_param(values);
        if (start(id, MotionOperations::Mode::ProfileVelocity, {}, param, stops).started)
            sampler->run_start_sent();
    });
}

void MotorControlWindow::update_velo_target_speed()
{
    const QString text = mode_section->velo_target_speed->text();
    const int id = node_id;
    submit_call([this, text, id] {
        const std::int64_t speed = MotionModeSection::velocity_speed(text);
        if (host_->report(
                MotionOperations(*request_service_).change_speed(id, MotionOperations::Mode::Velocity, speed)))
            sampler->mark(MotionPlot::Mark::SpeedChange);
    });
}

void MotorControlWindow::update_pv_target_speed()
{
    const QString text = mode_section->pv_target_speed->text();
    const int id = node_id;
    submit_call([this, text, id] {
        const std::int64_t speed = MotionModeSection::pv_speed(text);
        if (host_->report(MotionOperations(*request_service_)
                              .change_speed(id, MotionOperations::Mode::ProfileVelocity, speed)))
            sampler->mark(MotionPlot::Mark::SpeedChange);
    });
}

void MotorControlWindow::stop_stepping()
{
    // The node highlighted at the click. The stop does not queue behind the
    // view's tasks: it goes out before the next exchange of whatever runs.
    if (host_->selected_station_gone())
        return;
    const int id = node_id;
    request_service_->request_stop(id, [this, id] {
        if (host_->report(MotionOperations(*request_service_).stop(id)))
            sampler->mark(MotionPlot::Mark::Stop);
    });
}
