/*
 * Builds the view with a controller's identity and the inputs for its node id and baud rate, and
 * writes changes to the controller. A click copies the inputs on the GUI thread into a task for
 * the main window's loop, submitted together with its on_failure() handler. The task calls the
 * request service and reports back through signals, which the constructor connects to the removal
 * of list entries and to the disconnect.
 */
#include "views/node_config_window.h"

#include "core/errors.h"
#include "model/serial_param.h"
#include "services/request_service.h"
#include "views/main_window.h"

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
// The [class="..."] selectors depend on the property set by styled_label; other labels get the
// plain QLabel look. Each group box carries the sheet and passes it on to its children.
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
    image: url(./resources/icons/down_arrow.png);
    width: 12px;
    height: 20px;
}
)";

// Sets the property before the label is shown, so the matching selector applies at the first
// polish. style_class must be one of the values group_style names to have an effect.
QLabel *styled_label(const QString &text, const char *style_class, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setProperty("class", QString::fromLatin1(style_class));
    return label;
}

// A frame 2 pixels high whose background colour is the line. Its own style sheet keeps it
// independent of group_style.
QFrame *separator(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(2);
    line->setStyleSheet(QStringLiteral("background-color: #e0e0e0; border-radius: 1px;"));
    return line;
}
} // namespace

// Neither pointer is owned here. main_window_ must not be null: sync_edit_config and
// remove_node_id use it without a check, and the last connection below needs it as receiver.
NodeConfigWindow::NodeConfigWindow(RequestService *request_service, MainWindowApp *main_window, QWidget *parent)
    : QWidget(parent), request_service_(request_service), main_window_(main_window)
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
    // Has no parent until addLayout places it in the group's layout.
    auto *info_form = new QFormLayout;
    info_form->setSpacing(15);
    info_form->setContentsMargins(25, 2, 5, 2);
    // These labels start empty and are public members, so their text can be set from outside the
    // class.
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
    config_group->setStyleSheet(QString::fromUtf8(group_style));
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
    id_spinbox->setRange(1, 255);
    id_spinbox->setFixedWidth(100);
    baudrate_combo = new QComboBox(config_group);
    // Filled before any selection, so currentText() already gives a number when the button is
    // clicked, provided all_baudrates is not empty.
    fill_baudrate(baudrate_combo);
    edit_config_btn = new QPushButton(tr("修改配置"), config_group);
    grid->addWidget(styled_label(tr("设备ID:"), "label", config_group), 0, 0, Qt::AlignRight);
    grid->addWidget(id_spinbox, 0, 1, Qt::AlignLeft);
    grid->addWidget(styled_label(tr("波特率:"), "label", config_group), 1, 0, Qt::AlignRight);
    grid->addWidget(baudrate_combo, 1, 1, Qt::AlignLeft);
    // Spans both grid columns, which centres the button under the two inputs.
    grid->addWidget(edit_config_btn, 2, 0, 1, 2, Qt::AlignCenter);
    config_row->addLayout(grid);
    config_row->addStretch();
    config_layout->addLayout(config_row);
    layout->addWidget(config_group);

    layout->addStretch();

    connect(edit_config_btn, &QPushButton::clicked, this, &NodeConfigWindow::sync_edit_config);
    // The task emits this signal instead of touching the list itself. If it runs on another
    // thread, the default connection type queues the call to the view's thread.
    connect(this, &NodeConfigWindow::remove_node_id_signal, this, &NodeConfigWindow::remove_node_id);
    // Connected straight to the main window, which owns the reaction; this view only announces
    // that the link has to be closed.
    connect(this, &NodeConfigWindow::disconnect_serial_signal, main_window_, &MainWindowApp::disconnect_serial);
}

// Static, so another combo can be filled with the same entries without an instance. The text is
// the bare number because sync_edit_config reads it back with toInt.
void NodeConfigWindow::fill_baudrate(QComboBox *combo)
{
    for (const Baudrate baudrate : all_baudrates)
        combo->addItem(QString::number(static_cast<int>(baudrate)));
}

// Returns after submitting the task. Errors raised in the task therefore cannot be caught here and
// are left to the handler passed with it.
void NodeConfigWindow::sync_edit_config()
{
    // Everything the task needs is taken here, on the GUI thread.
    const int old_id = node_id;
    const int new_id = id_spinbox->value();
    const int new_baudrate = baudrate_combo->currentText().toInt();
    // Copied by value, so a later change of the selected rate does not affect the comparison in
    // the task.
    const std::optional<int> connection_baudrate = main_window_->selected_baudrate;
    // The captures live in the closure, not in the coroutine frame. The body has no co_await and
    // so runs through without suspending; adding one would require the closure to stay alive until
    // the coroutine ends.
    main_window_->loop->submit(
        [this, old_id, new_id, new_baudrate, connection_baudrate]() -> QCoro::Task<> {
            // async_edit_node_id
            const bool baudrate_change = connection_baudrate != new_baudrate;
            // With old id 5, new id 5 and an unchanged rate, the task ends without sending
            // anything. If no rate is selected, the empty optional differs from any number and
            // counts as a rate change.
            const bool id_change = old_id != new_id;
            if (!baudrate_change && !id_change)
                co_return;
            // With no station selected old_id is -1 while the spin box gives at least 1, so
            // id_change is true and this check is reached despite the early return above.
            if (old_id < 0)
                throw AppError(tr("未选择站点").toStdString());
            // The old list entry is removed here only if the rate stays the same. When both
            // change, the disconnect at the end is the only signal.
            if (id_change) {
                request_service_->edit_device_id(old_id, new_id);
                if (!baudrate_change)
                    emit remove_node_id_signal(old_id);
            }
            // Both writes go to the node at its old id: the new id is only
            // saved below.
            if (baudrate_change)
                request_service_->edit_baudrate(old_id, new_baudrate);
            request_service_->save_param_power_down(old_id);
            if (id_change)
                request_service_->save_param_power_down(new_id);
            // Emitted after the last request, because closing the link earlier would cut off the
            // saves.
            if (baudrate_change)
                emit disconnect_serial_signal();
            co_return;
        },
        main_window_->on_failure());
}

// Matches by the id parsed from each entry's text, so several entries of one node are all handled.
void NodeConfigWindow::remove_node_id(int node_id_to_remove)
{
    QListWidget *list = main_window_->station_list;
    if (!list)
        return;
    // Runs from the last row up, because removing a row shifts the ones below it. With matches in
    // rows 1 and 2, counting upward would move the second into row 1 and skip it.
    for (int row = list->count() - 1; row >= 0; --row) {
        if (MainWindowApp::node_id_of_entry(list->item(row)->text()) == node_id_to_remove)
            main_window_->remove_station(row, node_id_to_remove);
    }
}
