/*
 * Builds the view that shows a controller's identity and lets the user write it a new node id or
 * baud rate. A click reads both inputs and hands them to edit_config, which runs its checks and
 * questions on the GUI thread and then submits the actual write to the I/O worker through the
 * host. An edit needs identity_id_ to equal node_id: show_identity sets identity_id_,
 * selection_changed resets it for a different station or none, and both refresh the button. After
 * a write the worker emits one signal, for the new id or for the disconnect that a new rate
 * requires.
 */
#include "views/node/node_config_window.h"

#include "views/shared/spin_box_style.h"

#include "core/errors.h"
#include "model/scan_options.h"
#include "device/serial_param.h"
#include "services/operations/node_operations.h"
#include "services/request_service.h"
#include "views/shared/view_host.h"
#include "views/shared/message_box.h"

#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
// The [class="..."] selectors match the dynamic property that styled_label sets, not a C++ class.
// A label whose value is not title, label or value falls back to the plain QLabel rule. Set on a
// group box, the sheet also reaches the widgets inside it.
const char *const group_style = R"(
QGroupBox {
    background-color: #ffffff;
    border-radius: 12px;
}
QLabel {
    font-size: 14px;
    color: #333333;
}
QLabel[class="title"] {
    font-size: 18px;
    font-weight: bold;
    color: #1a73e8;
    padding-top: 15px;
    padding-bottom: 15px;
}
QLabel[class="label"] {
    color: #333333;
    font-weight: 500;
    font-size: 15px;
}
QLabel[class="value"] {
    color: #555555;
    font-size: 14px;
    padding-top: 5px;
    padding-bottom: 5px;
}
QPushButton {
    background-color: #5DADE2;
    color: white;
    border: none;
    padding: 12px 25px;
    border-radius: 5px;
    min-width: 50px;
    font-size: 14px;
    font-weight: 600;
}
QPushButton:hover {
    background-color: #3498DB;
}
QPushButton:pressed {
    background-color: #1C5984;
}
QSpinBox {
    padding: 6px;
    border: 2px solid #b0bec5;
    border-radius: 5px;
    background-color: #ffffff;
    min-height: 25px;
}
QSpinBox:focus {
    border-color: #42a5f5;
}
QComboBox {
    padding: 6px;
    border: 2px solid #b0bec5;
    border-radius: 5px;
    background-color: #ffffff;
    min-height: 15px;
}
QComboBox:focus {
    border-color: #42a5f5;
}
QComboBox::drop-down {
    border: none;
}
QComboBox::down-arrow {
    image: url(resources:icons/down_arrow.png);
    width: 12px;
    height: 20px;
}
)";

// The property is set before the label is first shown, because Qt evaluates property selectors
// when it polishes a widget. Changing it on a visible label would need a re-polish to take effect.
QLabel *styled_label(const QString &text, const char *style_class, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setProperty("class", QString::fromLatin1(style_class));
    return label;
}

// The visible line is only the background colour of a frame 2 pixels high, so no frame shape is
// needed.
QFrame *separator(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(2);
    line->setStyleSheet(QStringLiteral("background-color: #e0e0e0; border-radius: 1px;"));
    return line;
}
} // namespace

// The service and the host are kept as plain pointers and not deleted here. Both must outlive the
// view and the edit tasks it submits, which use them from the worker.
NodeConfigWindow::NodeConfigWindow(RequestService *request_service, ViewHost *host, QWidget *parent)
    : QWidget(parent), request_service_(request_service), host_(host)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 2, 5, 2);
    layout->setSpacing(20);

    // Identity of the selected controller.
    auto *info_group = new QGroupBox(this);
    info_group->setStyleSheet(QString::fromUtf8(group_style));
    info_group->setMinimumHeight(180);
    auto *info_layout = new QVBoxLayout(info_group);
    info_layout->setContentsMargins(25, 2, 5, 2);
    info_layout->setSpacing(15);
    info_layout->addWidget(styled_label(tr("设备信息"), "title", info_group));
    info_layout->addWidget(separator(info_group));
    // Created without a parent: addLayout below gives the form its owner.
    auto *info_form = new QFormLayout;
    info_form->setSpacing(15);
    info_form->setContentsMargins(25, 2, 5, 2);
    // The four value labels start empty and are filled by show_identity.
    device_id = styled_label(QString(), "value", info_group);
    device_name = styled_label(QString(), "value", info_group);
    hw_version = styled_label(QString(), "value", info_group);
    sw_version = styled_label(QString(), "value", info_group);
    info_form->addRow(styled_label(tr("设备ID:"), "label", info_group), device_id);
    info_form->addRow(styled_label(tr("设备名称:"), "label", info_group), device_name);
    info_form->addRow(styled_label(tr("硬件版本:"), "label", info_group), hw_version);
    info_form->addRow(styled_label(tr("软件版本:"), "label", info_group), sw_version);
    info_layout->addLayout(info_form);
    layout->addWidget(info_group);

    // The node id and baud rate to write.
    auto *config_group = new QGroupBox(this);
    // Both sheets go into one call, since a second setStyleSheet would replace the first. The
    // arrow rules come last, so they win over group_style at equal specificity.
    config_group->setStyleSheet(QString::fromUtf8(group_style) + QLatin1String(spin_box_arrows_style));
    auto *config_layout = new QVBoxLayout(config_group);
    config_layout->setContentsMargins(25, 2, 5, 2);
    config_layout->setSpacing(10);
    config_layout->addWidget(styled_label(tr("设备配置"), "title", config_group));
    config_layout->addWidget(separator(config_group));
    auto *config_row = new QHBoxLayout;
    config_row->setSpacing(10);
    config_row->setContentsMargins(25, 2, 5, 2);
    auto *grid = new QGridLayout;
    id_spinbox = new QSpinBox(config_group);
    // Three digits always reach the box: an id above 247 is shown and
    // refused with a line below it, never cut to two digits.
    id_spinbox->setRange(min_node_id, 999);
    id_spinbox->setFixedWidth(100);
    id_problem = new QLabel(config_group);
    id_problem->setObjectName(QStringLiteral("id_problem"));
    id_problem->setStyleSheet(QStringLiteral("QLabel { color: #c62828; font-size: 13px; }"));
    // Hidden until check_typed_id finds an id that is too high.
    id_problem->hide();
    baudrate_combo = new QComboBox(config_group);
    fill_baudrate(baudrate_combo);
    edit_config_btn = new QPushButton(tr("修改配置"), config_group);
    grid->addWidget(styled_label(tr("设备ID:"), "label", config_group), 0, 0, Qt::AlignRight);
    grid->addWidget(id_spinbox, 0, 1, Qt::AlignLeft);
    grid->addWidget(styled_label(tr("波特率:"), "label", config_group), 1, 0, Qt::AlignRight);
    // The message sits to the right of the spin box, in a column of its own. The button spans
    // columns 0 and 1 only, so it stays centred under the inputs when the message appears.
    grid->addWidget(id_problem, 0, 2, Qt::AlignLeft);
    grid->addWidget(baudrate_combo, 1, 1, Qt::AlignLeft);
    grid->addWidget(edit_config_btn, 2, 0, 1, 2, Qt::AlignCenter);
    config_row->addLayout(grid);
    // Takes the spare width, which keeps the grid at the left edge.
    config_row->addStretch();
    config_layout->addLayout(config_row);
    layout->addWidget(config_group);

    layout->addStretch();

    connect(edit_config_btn, &QPushButton::clicked, this, &NodeConfigWindow::sync_edit_config);
    // Connected after setRange, which can itself change the value, so the check first runs on a
    // change made once the view is built.
    connect(id_spinbox, &QSpinBox::valueChanged, this, &NodeConfigWindow::check_typed_id);
    // With the default connection type, an emission from another thread is queued to the view's
    // thread, so the station list is changed there.
    connect(this, &NodeConfigWindow::remove_node_id_signal, this, &NodeConfigWindow::remove_node_id);
    // identity_id_ is still -1 here, so the button starts disabled.
    update_edit_button();
}

// Drops the identity when the current entry moves to another controller. With identity 5 shown,
// selecting 5 again changes nothing, while selecting 7 or no station resets it.
void NodeConfigWindow::selection_changed(const std::optional<Station> &station)
{
    // The same id again keeps its identity.
    if (station && station->id == identity_id_)
        return;
    // The labels and the spin box keep their old contents. Only the edit is blocked, until
    // show_identity brings the new identity.
    identity_id_ = -1;
    update_edit_button();
}

// device_infos is read by position: name, hardware version, software version. QStringList::value
// gives an empty string past the end, so a short list leaves blank labels.
void NodeConfigWindow::show_identity(int shown_id, const QStringList &device_infos,
                                     std::optional<int> connection_baudrate)
{
    device_id->setText(QString::number(shown_id));
    device_name->setText(device_infos.value(0));
    hw_version->setText(device_infos.value(1));
    sw_version->setText(device_infos.value(2));
    // A changed value runs check_typed_id at once, while identity_id_ still has its old value. An
    // unchanged value emits nothing. The explicit update at the end covers both cases.
    id_spinbox->setValue(shown_id);
    // Without a known connection rate the combo keeps its selection. The combo is not editable, so
    // a rate missing from its list leaves the selection as it is too.
    if (connection_baudrate)
        baudrate_combo->setCurrentText(QString::number(*connection_baudrate));
    identity_id_ = shown_id;
    update_edit_button();
}

// The button needs a known identity, the same node selected, and an id within range. With node_id
// and identity_id_ both 5, typing 247 enables it and 248 disables it. The test for >= 0 matters
// when nothing is selected: both are then -1 and would compare equal. Assigning node_id does not
// run this method, so edit_config checks the match again.
void NodeConfigWindow::update_edit_button()
{
    const bool addressable = id_spinbox->value() <= max_node_id;
    edit_config_btn->setEnabled(identity_id_ >= 0 && identity_id_ == node_id && addressable);
}

// Runs on each value change, by default also while digits are typed: 24 shows no message, 248
// does. No lower check is needed, because the box's range starts at min_node_id.
void NodeConfigWindow::check_typed_id()
{
    const int id = id_spinbox->value();
    id_problem->setVisible(id > max_node_id);
    if (id > max_node_id)
        id_problem->setText(tr("节点ID %1 超出范围: 只能是 1 到 247").arg(id));
    update_edit_button();
}

// Each entry's text is the bare number. show_identity selects by that text and sync_edit_config
// parses it back with toInt, so adding a unit would break both.
void NodeConfigWindow::fill_baudrate(QComboBox *combo)
{
    for (const Baudrate baudrate : all_baudrates)
        combo->addItem(QString::number(static_cast<int>(baudrate)));
}

void NodeConfigWindow::sync_edit_config()
{
    // Everything the task needs is taken here, on the GUI thread.
    edit_config(id_spinbox->value(), baudrate_combo->currentText().toInt());
}

// Returns true when the task was handed over or when nothing differs, so true does not mean the
// controller took the change. The order matters: the identity check comes first, then the
// refusals, then the questions, so the user is not asked about a change that would be refused.
bool NodeConfigWindow::edit_config(int new_id, int new_baudrate)
{
    // The atomic is read once, so the checks, the questions and the task use the same node even if
    // the selection changes while a message box is open.
    const int old_id = node_id;
    if (old_id < 0 || identity_id_ != old_id)
        return false; // the selected station's identity has not arrived yet
    const bool id_change = old_id != new_id;
    const std::optional<int> connection_baudrate = host_->connection_baudrate();
    // An empty optional differs from any number, so without a known connection rate this counts as
    // a rate change.
    const bool baudrate_change = connection_baudrate != new_baudrate;
    // Nothing is sent for a refused change: an id outside the bus's range, or
    // an id and a rate together (the rate would go to the id the controller
    // has just left).
    if (const auto refusal = NodeOperations::config_refusal(old_id, new_id, baudrate_change)) {
        MessageBox::warning(this, tr("提示"), *refusal);
        return false;
    }
    // Checked only for a new id, since the edited station itself holds the old one.
    if (id_change) {
        if (const std::optional<Station> holder = host_->station_holding(new_id)) {
            MessageBox::warning(this, tr("提示"), NodeOperations::id_taken(new_id, holder->text()));
            return false;
        }
    }
    // Past this point at least one of the two differs, so "not an id change" below means a rate
    // change.
    if (!baudrate_change && !id_change)
        return true;
    // A new id moves the controller away from the id everything addresses
    // it by: asked first, naming both ids.
    if (id_change) {
        QString question = tr("把站点 {old} 的节点ID改为 {new} 并掉电保存?")
                               .replace(QStringLiteral("{old}"), QString::number(old_id))
                               .replace(QStringLiteral("{new}"), QString::number(new_id));
        // A warning, not a refusal: with the range the text names, 130 adds this line and 126 does
        // not.
        if (new_id < ScanOptions::default_first_id || new_id > ScanOptions::default_last_id)
            question += u'\n' + tr("注意: 节点ID %1 超出扫描范围 (1 到 126), 以后的普通扫描将找不到这个控制器。")
                                     .arg(new_id);
        if (MessageBox::question(this, tr("修改节点ID"), question, {old_id}) != QMessageBox::Yes)
            return false;
    }
    // A new rate cuts the link to every station on the bus: asked first.
    if (!id_change
        && MessageBox::question(this, tr("修改波特率"),
                                tr("把站点 {node} 的波特率从 {old} 改为 {new} 并掉电保存?\n"
                                   "完成后连接将断开, 需以 {new} 波特重新连接。")
                                    .replace(QStringLiteral("{node}"), QString::number(old_id))
                                    .replace(QStringLiteral("{old}"),
                                             connection_baudrate ? QString::number(*connection_baudrate)
                                                                 : QStringLiteral("?"))
                                    .replace(QStringLiteral("{new}"), QString::number(new_baudrate)),
                                {old_id})
               != QMessageBox::Yes)
        return false;
    // Copied here because the task runs on the worker, which must not read widgets.
    const QString name = device_name->text();
    // The edit task, on the I/O worker.
    const auto async_edit_node_id = [this, old_id, new_id, new_baudrate, id_change, name] {
        // Exactly one of the two writes runs, chosen by id_change. The rate text uses {rate}
        // twice, and QString::replace fills in both places.
        NodeOperations operations(*request_service_);
        const NodeOutcome outcome =
            id_change ? operations.change_id(old_id, new_id) : operations.change_baud(old_id, new_baudrate);
        const QString done =
            id_change ? tr("站点 {old} 的节点ID已改为 {new} 并保存")
                            .replace(QStringLiteral("{old}"), QString::number(old_id))
                            .replace(QStringLiteral("{new}"), QString::number(new_id))
                      : tr("站点 {node} 的波特率已改为 {rate} 并保存; 连接已断开, 请以 {rate} 波特重新连接")
                            .replace(QStringLiteral("{node}"), QString::number(old_id))
                            .replace(QStringLiteral("{rate}"), QString::number(new_baudrate));
        // Not confirmed, but the node confirmed the save at its new id: it
        // moved, and the station moves with it.
        if (!host_->report(outcome, done) && !(id_change && outcome.answers_at == new_id))
            return; // the station stays listed and the link stays open
        // The controller answers at its new id, or at the new rate only.
        if (id_change)
            emit node_id_changed_signal(old_id, new_id, name);
        else
            emit disconnect_serial_signal();
    };
    // The values are captured by copy, but the view itself through this, so it must still exist
    // when the task runs. The outcome arrives through host_->report and the signals, not through
    // the return value.
    host_->submit_call(async_edit_node_id);
    return true;
}

// The parameter's longer name keeps it from hiding the member node_id, which may be a different
// station.
void NodeConfigWindow::remove_node_id(int node_id_to_remove)
{
    host_->remove_stations_of(node_id_to_remove);
}
