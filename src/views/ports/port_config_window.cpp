/*
 * Shows the controller's twelve I/O lines as lights, drives an output port when its light is
 * clicked, and reads, edits and saves the ports' directions and functions. The slots run on the
 * GUI thread and hand controller access to the host as tasks; the monitor and the configuration
 * read answer through signals, which Qt queues back to the GUI thread. node_id is the selected
 * station and config_node_ the one the selectors were read from. A save is refused unless the two
 * match, so a read has to come before it, also after a change of station.
 */
#include "views/ports/port_config_window.h"

#include "core/precise_sleep.h"
#include "device/gpio_layout.h"

#include <QAbstractItemView>

#include "services/operations/port_operations.h"
#include "services/request_service.h"
#include "views/shared/message_box.h"
#include "views/shared/view_host.h"
#include "views/ports/port_enums.h"
#include "views/shared/status_light.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QTime>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// Set on the view itself, so it reaches the child widgets too. Its combo box rules add to the
// width of an entry, which is why init_ui() asks for a minimum contents length.
const char *const view_style = R"(
QGroupBox {
    font-weight: bold;
    border: 1px solid #cccccc;
    border-radius: 6px;
    margin-top: 8px;
    padding-top: 6px;
}
QGroupBox::title {
    subcontrol-origin: margin;
    left: 10px;
    padding: 0 3px;
}
QPushButton {
    min-width: 80px;
}
QComboBox {
    border: 1px solid #cccccc;
    border-radius: 4px;
    background: #f9f9f9;
    font-size: 12px;
}
QComboBox::drop-down {
    width: 15px;
    border-left: 1px solid darkgray;
}
QComboBox::down-arrow {
    image: url(resources:icons/down_arrow.png);
    width: 10px;
    height: 20px;
}
QLabel {
    font-size: 12px;
}
)";

QString button_style(const char *background, const char *hover)
{
    return QStringLiteral("QPushButton { background-color: %1; color: white; font-size: 14px; border-radius: 5px; }"
                          " QPushButton:hover { background-color: %2; }")
        .arg(QLatin1String(background), QLatin1String(hover));
}

QSpacerItem *expanding_spacer()
{
    // A new item for each call, because the layout it is added to takes ownership and deletes it.
    return new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

// Clears the monitor's running flag however the loop ends (normally or by a failed read).

} // namespace

PortConfigWindow::PortConfigWindow(RequestService *request_service, ViewHost *host, QWidget *parent)
    : QWidget(parent), request_service_(request_service), host_(host)
{
    // Has to come first: the connections and the combo loop below dereference the widgets created
    // here.
    init_ui();

    // Both signals are emitted from tasks on the I/O worker. With the default connection type Qt
    // queues the slot to this widget's thread, so the widgets are updated there and not on the
    // worker.
    connect(this, &PortConfigWindow::port_config_read_signal, this, &PortConfigWindow::port_config_read);
    connect(this, &PortConfigWindow::update_port_status_ui_signal, this, &PortConfigWindow::update_port_status_ui);

    // The light is asked for its state inside the handler, so the value passed on is the one it
    // has after the click. P1 to P8 are connected; the EXT and ENC lights get no handler and only
    // display.
    connect(p1_led, &StatusLight::clicked, this, [this] { edit_port_status1(p1_led->is_on()); });
    connect(p2_led, &StatusLight::clicked, this, [this] { edit_port_status2(p2_led->is_on()); });
    connect(p3_led, &StatusLight::clicked, this, [this] { edit_port_status3(p3_led->is_on()); });
    connect(p4_led, &StatusLight::clicked, this, [this] { edit_port_status4(p4_led->is_on()); });
    connect(p5_led, &StatusLight::clicked, this, [this] { edit_port_status5(p5_led->is_on()); });
    connect(p6_led, &StatusLight::clicked, this, [this] { edit_port_status6(p6_led->is_on()); });
    connect(p7_led, &StatusLight::clicked, this, [this] { edit_port_status7(p7_led->is_on()); });
    connect(P8_led, &StatusLight::clicked, this, [this] { edit_port_status8(P8_led->is_on()); });

    connect(port_monitor, &QCheckBox::toggled, this, [this](bool checked) {
        // Stored before the call below, because the monitor task reads this flag and not the box.
        // After an untick a running loop sees it at its next cycle and switches the lights off;
        // with no loop running, the new task does so itself and ends.
        port_monitor_ticked_ = checked;
        update_port_status();
    });
    connect(read_config_btn, &QPushButton::clicked, this, &PortConfigWindow::read_port_config);
    connect(save_config_btn, &QPushButton::clicked, this, &PortConfigWindow::save_port_config);

    const auto dirs = direction_combos();
    const auto configs = config_combos();
    for (int k = 0; k < 8; ++k) {
        QComboBox *dir = dirs[k];
        QComboBox *config = configs[k];
        // The direction list is filled first, since the function list is chosen by the direction's
        // text. Connecting after both fills keeps them from triggering the refill; each pair
        // starts as INPUT with FLOATING.
        fill_port_direction_combo(dir);
        fill_port_config_combo(config, dir);
        connect(dir, &QComboBox::currentTextChanged, this, [this, dir, config] { fill_port_config_combo(config, dir); });
    }
}

void PortConfigWindow::init_ui()
{
    setStyleSheet(QString::fromLatin1(view_style));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(15);

    // Row 1: the lights with the monitor box, and the two buttons.
    auto *status_row = new QHBoxLayout;
    status_row->setSpacing(5);

    auto *status_group = new QGroupBox(tr("端口状态"), this);
    status_group->setFixedHeight(100);
    auto *status_grid = new QGridLayout(status_group);
    // Each light takes two grid columns, itself and its label, so the callers step the column by
    // 2.
    auto add_light = [&](const QString &name, int row, int column) {
        auto *light = new StatusLight(true, status_group);
        light->setObjectName(name + QStringLiteral("_led"));
        light->set_name(name);
        status_grid->addWidget(light, row, column, Qt::AlignRight);
        auto *label = new QLabel(name, status_group);
        label->setBuddy(light);
        status_grid->addWidget(label, row, column + 1, Qt::AlignLeft);
        return light;
    };
    p1_led = add_light(QStringLiteral("P1"), 0, 0);
    p2_led = add_light(QStringLiteral("P2"), 0, 2);
    p3_led = add_light(QStringLiteral("P3"), 0, 4);
    p4_led = add_light(QStringLiteral("P4"), 0, 6);
    p5_led = add_light(QStringLiteral("P5"), 0, 8);
    p6_led = add_light(QStringLiteral("P6"), 0, 10);
    p7_led = add_light(QStringLiteral("P7"), 0, 12);
    EXT1_led = add_light(QStringLiteral("EXT1"), 1, 0);
    EXT2_led = add_light(QStringLiteral("EXT2"), 1, 2);
    ENC1_led = add_light(QStringLiteral("ENC1"), 1, 4);
    ENC2_led = add_light(QStringLiteral("ENC2"), 1, 6);
    P8_led = add_light(QStringLiteral("P8"), 1, 8);
    status_grid->addItem(expanding_spacer(), 1, 10);
    status_grid->addItem(expanding_spacer(), 1, 11);
    port_monitor = new QCheckBox(tr("端口监控"), status_group);
    // Agrees with the initial true of port_monitor_ticked_. The toggled signal is not connected
    // yet, so this starts no monitor loop; that waits for a call of update_port_status().
    port_monitor->setChecked(true);
    status_grid->addWidget(port_monitor, 1, 12, Qt::AlignLeft);
    status_grid->addItem(expanding_spacer(), 1, 13);
    status_row->addWidget(status_group);

    auto *button_column = new QVBoxLayout;
    button_column->setSpacing(5);
    button_column->setContentsMargins(0, 0, 0, 0);
    read_config_btn = new QPushButton(tr("读端口设置"), this);
    read_config_btn->setMinimumSize(120, 40);
    read_config_btn->setStyleSheet(button_style("#4CAF50", "#45a049"));
    save_config_btn = new QPushButton(tr("保存端口设置"), this);
    save_config_btn->setMinimumSize(120, 40);
    save_config_btn->setStyleSheet(button_style("#008CBA", "#007bb5"));
    button_column->addWidget(read_config_btn);
    button_column->addWidget(save_config_btn);
    status_row->addLayout(button_column);
    layout->addLayout(status_row);

    // Rows 2 and 3: one selector per port, label at its left.
    auto selector_group = [&](const QString &title) {
        auto *group = new QGroupBox(title, this);
        auto *grid = new QGridLayout(group);
        std::array<QComboBox *, 8> combos{};
        for (int k = 0; k < 8; ++k) {
            // Two rows of four: every selector shows its longest entry whole.
            const int row = k / 4;
            // Three grid columns per port: label, selector and a spacer that is left out after the
            // fourth. P6 has k = 5, so it gets row 1 and column 3, with its selector in column 4.
            const int column = 3 * (k % 4);
            auto *label = new QLabel(QStringLiteral("P%1").arg(k + 1), group);
            grid->addWidget(label, row, column, Qt::AlignRight);
            combos[k] = new QComboBox(group);
            // As wide as its longest entry (FLOATING, the function names),
            // at any font and scale.
            combos[k]->setSizeAdjustPolicy(QComboBox::AdjustToContents);
            // The view's style sheet pads the text beyond what the contents
            // measure: room for one character more than FLOATING.
            combos[k]->setMinimumContentsLength(9);
            combos[k]->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
            label->setBuddy(combos[k]);
            combos[k]->setAccessibleName(QStringLiteral("%1 P%2").arg(title).arg(k + 1));
            grid->addWidget(combos[k], row, column + 1, Qt::AlignLeft);
            if (k % 4 < 3)
                grid->addItem(expanding_spacer(), row, column + 2);
        }
        layout->addWidget(group);
        // The array starts out null, so the first call (directions) fills slot 0 and the second
        // (functions) slot 1. A third group would overwrite slot 1 and no longer be greyed with
        // the others.
        selector_groups_[selector_groups_[0] ? 1 : 0] = group;
        return combos;
    };
    const auto dirs = selector_group(tr("端口方向"));
    port_direction_combo1 = dirs[0];
    port_direction_combo2 = dirs[1];
    port_direction_combo3 = dirs[2];
    port_direction_combo4 = dirs[3];
    port_direction_combo5 = dirs[4];
    port_direction_combo6 = dirs[5];
    port_direction_combo7 = dirs[6];
    port_direction_combo8 = dirs[7];
    const auto configs = selector_group(tr("端口配置"));
    port_config_combo1 = configs[0];
    port_config_combo2 = configs[1];
    port_config_combo3 = configs[2];
    port_config_combo4 = configs[3];
    port_config_combo5 = configs[4];
    port_config_combo6 = configs[5];
    port_config_combo7 = configs[6];
    port_config_combo8 = configs[7];

    // Row 4: the EXT2/AIN switch with its hint.
    auto *switch_row = new QHBoxLayout;
    switch_row->setSpacing(10);
    switch_row->addWidget(new QLabel(tr("端口功能切换:"), this));
    // The two radio buttons share this widget as parent, so Qt keeps them mutually exclusive and
    // checking one is enough to clear the other.
    ext2_radio = new QRadioButton(QStringLiteral("EXT2"), this);
    ain_radio = new QRadioButton(QStringLiteral("AIN"), this);
    ext2_radio->setChecked(true);
    switch_row->addWidget(ext2_radio);
    switch_row->addWidget(ain_radio);
    switch_row->addWidget(new QLabel(tr("提示: 端口功能切换后，需要保存端口设置、重新上电才生效"), this));
    switch_row->addStretch();
    layout->addLayout(switch_row);
    config_source = new QLabel(this);
    config_source->setObjectName(QStringLiteral("config_source"));
    layout->addWidget(config_source);
    // Needs the groups, radio buttons, save button and label to exist already, so it stays below
    // their creation.
    show_config_unread();

    layout->addStretch();
}

std::array<StatusLight *, 12> PortConfigWindow::lights() const
{
    // The position in this list is the bit number in the status word: P1 to P7 are 0 to 6, EXT1 to
    // ENC2 are 7 to 10 and P8 is 11. update_port_status_ui() indexes it by bit, so a reordering
    // would light the wrong lamps.
    return {p1_led, p2_led, p3_led, p4_led, p5_led, p6_led, p7_led, EXT1_led, EXT2_led, ENC1_led, ENC2_led, P8_led};
}

std::array<QComboBox *, 8> PortConfigWindow::direction_combos() const
{
    return {port_direction_combo1, port_direction_combo2, port_direction_combo3, port_direction_combo4,
            port_direction_combo5, port_direction_combo6, port_direction_combo7, port_direction_combo8};
}

std::array<QComboBox *, 8> PortConfigWindow::config_combos() const
{
    return {port_config_combo1, port_config_combo2, port_config_combo3, port_config_combo4,
            port_config_combo5, port_config_combo6, port_config_combo7, port_config_combo8};
}

// ---- port monitor ----

void PortConfigWindow::update_port_status()
{
    host_->submit_task(
        [this]() -> QCoro::Task<> {
            // One loop at a time: a loop that is already running sees the new
            // state of the box and of the view at its next cycle.
            if (!monitor_.try_enter())
                co_return;
            // Lives as long as the loop, so the entry taken by try_enter() is held until the
            // coroutine leaves this scope and a later call can start a new loop.
            SingleFlight::Guard running{monitor_};
            for (;;) {
                // Box, page and station are sampled anew in each cycle, so a change takes effect
                // without restarting the loop, after the current wait of 500 ms or 2 s. The
                // station is copied once, so the check and the read use the same number.
                const bool ticked = port_monitor_ticked_;
                const bool shown = host_->page_shown(ViewHost::Page::PortTest);
                const int id = node_id;
                if (ticked && shown && id >= 0) {
                    const std::uint16_t status = PortOperations(*request_service_).levels(id);
                    emit update_port_status_ui_signal(true, status);
                    co_await sleep_precisely(500ms);
                } else if (ticked && shown) {
                    // No station selected yet: look again in 2 s.
                    co_await sleep_precisely(1500ms);
                    co_await sleep_precisely(500ms);
                } else {
                    // Reached when the box is unticked or the page is hidden. The loop ends here
                    // and does not resume by itself: the next tick of the box or entry into the
                    // view has to call update_port_status() again.
                    emit update_port_status_ui_signal(false, 0);
                    co_return;
                }
            }
        });
}

void PortConfigWindow::update_port_status_ui(bool is_update, int port_status)
{
    // With is_update false the status is ignored and all lights go off. Otherwise each light takes
    // its own bit: a status of 0x0801 has bits 0 and 11 set and lights P1 and P8.
    const auto all = lights();
    for (int bit = 0; bit < 12; ++bit)
        all[bit]->setState(is_update ? (port_status >> bit) & 1 : 0);
}

// ---- driving a port ----

void PortConfigWindow::edit_port_status(int port, bool state)
{
    // Taken when the light is clicked and copied into the task, so a station chosen while the task
    // waits does not receive this write.
    const int id = acting_node();
    if (id < 0)
        return;
    const int bit = port_bit(port);
    host_->submit_task(
        [this, id, bit, state]() -> QCoro::Task<> {
            PortOperations ports(*request_service_);
            // The direction is read from the controller and not taken from the selectors, which
            // may hold unsaved edits or another station's values. An input port is left alone and
            // nothing is written.
            const std::uint16_t direction = ports.config(id).first;
            if ((direction >> bit) & 1) { // an output: only those are driven
                // The write carries the whole word, so the other lines' bits are sent back as just
                // read. The port's bit is cleared and then set again if wanted: switching P8 on
                // (bit 11) turns 0x0005 into 0x0805, switching it off turns 0x0805 into 0x0005.
                std::uint16_t status = ports.levels(id);
                status &= static_cast<std::uint16_t>(~(1u << bit));
                if (state)
                    status |= static_cast<std::uint16_t>(1u << bit);
                host_->report(ports.drive_outputs(id, status));
            }
            co_return;
        });
}

// ---- reading and saving the configuration ----

void PortConfigWindow::read_port_config()
{
    const int id = acting_node();
    if (id < 0)
        return;
    host_->submit_task(
        [this, id]() -> QCoro::Task<> {
            const auto [direction, config] = PortOperations(*request_service_).config(id);
            // The station number travels with the result, so that port_config_read() can drop an
            // answer that arrives after another station was chosen.
            emit port_config_read_signal(id, direction, static_cast<qint64>(config));
            co_return;
        });
}

void PortConfigWindow::port_config_read(int node, int port_direction, qint64 port_config)
{
    // A read of a station chosen before the current one shows nothing.
    if (node != node_id)
        return;
    fill_port_config_ui(port_direction, port_config);
    // From here config_is_current() holds for this station and save_port_config() accepts the
    // selections. It is set only after the selectors are filled, so it vouches for what they show.
    config_node_ = node;
    set_config_widgets_enabled(true);
    config_source->setText(tr("端口设置读自站点 %1 (%2)")
                               .arg(node)
                               .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))));
    host_->show_success(tr("已读取站点 %1 的端口设置").arg(node));
}

void PortConfigWindow::station_selected()
{
    // Choosing the station whose configuration is already shown keeps the selectors, including
    // edits not saved yet.
    if (config_is_current())
        return;
    show_config_unread();
    if (host_->page_shown(ViewHost::Page::PortTest))
        read_port_config();
}

void PortConfigWindow::show_config_unread()
{
    // The old entries stay in the greyed selectors, but -1 makes config_is_current() false for
    // whatever node_id holds, so they cannot be saved to another station.
    config_node_ = -1;
    set_config_widgets_enabled(false);
    config_source->setText(node_id >= 0 ? tr("站点 %1 的端口设置尚未读取; 读取后才能保存").arg(node_id.load())
                                        : tr("端口设置尚未读取"));
}

void PortConfigWindow::set_config_widgets_enabled(bool enabled)
{
    for (QGroupBox *group : selector_groups_)
        if (group)
            group->setEnabled(enabled);
    ext2_radio->setEnabled(enabled);
    ain_radio->setEnabled(enabled);
    save_config_btn->setEnabled(enabled);
}

void PortConfigWindow::fill_port_config_ui(int port_direction, qint64 port_config)
{
    const auto dirs = direction_combos();
    const auto configs = config_combos();
    for (int port = 1; port <= 8; ++port) {
        // One direction bit and two function bits per port. P8 sits at bit 11, so its function is
        // in bits 22 and 23: a configuration of 0x00400000 gives it the value 1, which is IPU for
        // an input and PP for an output.
        const int bit = port_bit(port);
        fill_port_config(dirs[port - 1], (port_direction >> bit) & 1, configs[port - 1],
                         static_cast<int>((port_config >> (2 * bit)) & 3));
    }
    if (PortOperations::switch_is_ain(static_cast<std::uint32_t>(port_config)))
        ain_radio->setChecked(true);
    else
        ext2_radio->setChecked(true);
}

void PortConfigWindow::fill_port_config(QComboBox *port_direction_combo, int port_dir, QComboBox *port_config_combo,
                                        int port_config)
{
    // A changed direction refills the function list through currentTextChanged.
    port_direction_combo->setCurrentIndex(port_direction_combo->findText(*port_enum_name<PortDirectionEnum>(port_dir)));
    // The same number means different functions in the two directions, so the name is looked up in
    // the list of this direction: 1 is PP for an output and IPU for an input, while 2 is IPD for
    // an input and has no name for an output. By now the function list has been refilled to match,
    // so findText() searches the right entries.
    const auto name = port_dir == static_cast<int>(PortDirectionEnum::OUTPUT)
        ? port_enum_name<PortConfigOutputEnum>(port_config)
        : port_enum_name<PortConfigInputEnum>(port_config);
    if (name) // a value with no name for this direction leaves the selector as it is
        port_config_combo->setCurrentIndex(port_config_combo->findText(*name));
}

void PortConfigWindow::fill_port_direction_combo(QComboBox *combo)
{
    // Filled in value order, so the index of an entry is the number the controller uses;
    // current_selection() relies on that.
    combo->clear();
    combo->addItems(port_enum_names<PortDirectionEnum>());
}

void PortConfigWindow::fill_port_config_combo(QComboBox *port_config_combo, QComboBox *port_direction_combo)
{
    // After the refill Qt selects the first entry, FLOATING or OD, so a change of direction drops
    // the function chosen before. fill_port_config() therefore sets the direction first and the
    // function second.
    port_config_combo->clear();
    if (port_direction_combo->currentText() == *port_enum_name<PortDirectionEnum>(static_cast<int>(PortDirectionEnum::INPUT)))
        port_config_combo->addItems(port_enum_names<PortConfigInputEnum>());
    else
        port_config_combo->addItems(port_enum_names<PortConfigOutputEnum>());
}

PortConfigChange PortConfigWindow::current_selection() const
{
    PortConfigChange selection;
    const auto dirs = direction_combos();
    const auto configs = config_combos();
    // Indexes are passed on as values without a lookup: OUTPUT with PP becomes {1, 1} and INPUT
    // with AIN becomes {0, 3}.
    for (int k = 0; k < 8; ++k)
        selection.ports[k] = PortConfigChange::Port{dirs[k]->currentIndex(), configs[k]->currentIndex()};
    selection.ain = ain_radio->isChecked();
    return selection;
}

int PortConfigWindow::acting_node() const
{
    // A station that has left the list yields -1 even though node_id still holds its number, so
    // callers need to test only for a negative result.
    return host_->selected_station_gone() ? -1 : int(node_id);
}

void PortConfigWindow::save_port_config()
{
    const int id = acting_node();
    if (id < 0)
        return;
    // Only selections made over this node's own configuration go to it.
    if (!config_is_current()) {
        // The save button is greyed in this state, but the slot is public and can be called
        // without it, so the check is made here as well.
        MessageBox::warning(this, tr("提示"), tr("端口设置不是从站点 %1 读取的; 请先读端口设置").arg(id));
        return;
    }
    // The controller's words are read and the selections merged in by the
    // operation, in the task: bits no selector stands for stay as they are.
    const PortConfigChange selection = current_selection();
    // The task works on copies of the station number and the selections, so edits made after the
    // click do not change what is written, and the worker does not touch the widgets.
    host_->submit_task(
        [this, id, selection]() -> QCoro::Task<> {
            host_->report(PortOperations(*request_service_).configure(id, selection),
                          tr("站点 %1 的端口配置已保存").arg(id));
            co_return;
        });
}
