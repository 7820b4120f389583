// Serial connection: the settings dialog, connect and disconnect.
#include "views/main_window/main_window.h"

#include "core/errors.h"
#include "device/serial_param.h"
#include "services/operations/node_operations.h"
#include "views/shared/app_settings.h"
#include "views/main_window/connection_status.h"
#include "views/main_window/status_notice.h"
#include "views/shared/message_box.h"

#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace {
const char *const settings_dialog_style = R"(
QDialog {
    background-color: #ffffff;
    border-radius: 8px;
    border: 1px solid #cccccc;
}
QComboBox, QPushButton {
    background-color: #f0f0f0;
    border: 1px solid #cccccc;
    border-radius: 4px;
    padding: 5px;
    font-size: 14px;
}
QPushButton {
    background-color: #2196F3;
    color: white;
    font-weight: bold;
}
QPushButton:hover {
    background-color: #1976D2;
}
QPushButton:pressed {
    background-color: #1565C0;
}
QComboBox { color: #222222; }
QComboBox:focus, QPushButton:focus { border: 1px solid #0D47A1; }
QComboBox:focus { background-color: #E3F2FD; }
QComboBox QAbstractItemView {
    color: #222222;
    background-color: white;
    selection-color: white;
    selection-background-color: #1976D2;
}
QLabel {
    color: #333333;
    font-size: 14px;
}
)";

QString parity_letter(const QString &parity)
{
    // "None" -> "N", "Even" -> "E", "Odd" -> "O", "Mark" -> "M", "Space" -> "S"
    return parity.left(1);
}

// The dialog opens with the settings in use (or kept from an earlier run).
// The port goes in as typed text, so that it stays when the listed ports arrive.
void show_serial_choice(const SerialChoice &choice, QComboBox *port, QComboBox *baudrate, QComboBox *parity,
                        QComboBox *databits, QComboBox *stopbits)
{
    port->setEditText(choice.port);
    baudrate->setCurrentText(QString::number(choice.baudrate));
    parity->setCurrentText(choice.parity);
    databits->setCurrentText(QString::number(choice.databits));
    stopbits->setCurrentText(choice.stopbits);
}
} // namespace

void MainWindowApp::select_serial_port()
{
    if (is_connected) {
        MessageBox::information(this, tr("提示"), tr("串口已连接。"));
        return;
    }

    QDialog dialog(this);
    dialog.setWindowTitle(tr("串口设置"));
    dialog.setStyleSheet(QString::fromUtf8(settings_dialog_style));
    auto *layout = new QFormLayout(&dialog);

    // The port box is editable so that a port the system does not list (a
    // pseudo-terminal, a virtual port) can be typed in; the listed ports fill
    // it as they arrive from the port list task.
    auto *ports = new QComboBox(&dialog);
    ports->setEditable(true);
    ports->setInsertPolicy(QComboBox::NoInsert);
    port_combo = ports;
    loop->submit([this]() -> QCoro::Task<> {
        fill_serial_port_combo_async();
        co_return;
    });

    auto *baudrate_combo = new QComboBox(&dialog);
    fill_baudrate(baudrate_combo);
    baudrate_combo->setCurrentText(QString::number(static_cast<int>(Baudrate::B9600)));

    auto *parity_combo = new QComboBox(&dialog);
    parity_combo->addItems({QStringLiteral("None"), QStringLiteral("Even"), QStringLiteral("Odd"),
                            QStringLiteral("Mark"), QStringLiteral("Space")});

    auto *databits_combo = new QComboBox(&dialog);
    databits_combo->addItems({QStringLiteral("8"), QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7")});

    auto *stopbits_combo = new QComboBox(&dialog);
    stopbits_combo->addItems({QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2")});

    if (selected_port && selected_baudrate && selected_parity && selected_databits && selected_stopbits)
        show_serial_choice({*selected_port, *selected_baudrate, *selected_parity, *selected_databits,
                            QString::number(*selected_stopbits)},
                           ports, baudrate_combo, parity_combo, databits_combo, stopbits_combo);

    layout->addRow(tr("串口:"), ports);
    layout->addRow(tr("波特率:"), baudrate_combo);
    layout->addRow(tr("校验:"), parity_combo);
    layout->addRow(tr("数据位:"), databits_combo);
    layout->addRow(tr("停止位:"), stopbits_combo);
    auto *remote_note = new QLabel(&dialog);
    layout->addRow(remote_note);
    follow_port_kind(ports, {baudrate_combo, parity_combo, databits_combo, stopbits_combo}, remote_note);

    auto *buttons = new QHBoxLayout;
    auto *ok_button = new QPushButton(tr("确定"), &dialog);
    auto *cancel_button = new QPushButton(tr("取消"), &dialog);
    buttons->addWidget(ok_button);
    buttons->addWidget(cancel_button);
    layout->addRow(buttons);

    connect(ok_button, &QPushButton::clicked, &dialog, [&]() {
        selected_port = ports->currentText().trimmed();
        selected_baudrate = baudrate_combo->currentText().toInt();
        selected_parity = parity_combo->currentText();
        selected_parity_short = parity_letter(*selected_parity);
        selected_databits = databits_combo->currentText().toInt();
        selected_stopbits = stopbits_combo->currentText().toDouble();
        log_message(QStringLiteral("Selected port: ") + *selected_port + QStringLiteral(", Baudrate: ")
                    + QString::number(*selected_baudrate) + QStringLiteral(", Parity: ") + *selected_parity_short
                    + QStringLiteral(", Data Bits: ") + QString::number(*selected_databits)
                    + QStringLiteral(", Stop Bits: ") + stopbits_combo->currentText());
        dialog.accept();
    });
    connect(cancel_button, &QPushButton::clicked, &dialog, &QDialog::reject);

    dialog.exec();
    // The box dies with the dialog; port_combo, a guarded pointer, is then null,
    // so a port list that arrives late is dropped.
}

void MainWindowApp::fill_serial_port_combo_async()
{
    // On the I/O worker. No failure callback: a failure leaves the box empty.
    const QStringList ports = request_service->list_serial_ports();
    if (ports.isEmpty()) {
        QMetaObject::invokeMethod(
            this,
            [this]() {
                MessageBox::warning(this, QStringLiteral("No Ports Found"), QStringLiteral("No serial ports detected!"));
            },
            Qt::QueuedConnection);
        return;
    }
    emit fill_serial_port_signal(ports);
}

void MainWindowApp::fill_serial_port(const QStringList &serial_ports)
{
    if (!port_combo || serial_ports.isEmpty())
        return;
    // A name the user already typed stays in the box; otherwise the first
    // listed port becomes the choice.
    const bool typed = port_combo->currentIndex() < 0 && !port_combo->currentText().isEmpty();
    const QString text = port_combo->currentText();
    port_combo->addItems(serial_ports);
    if (typed)
        port_combo->setEditText(text);
}

void MainWindowApp::fill_baudrate(QComboBox *baudrate_combo)
{
    for (const Baudrate baudrate : all_baudrates)
        baudrate_combo->addItem(QString::number(static_cast<int>(baudrate)));
}

void MainWindowApp::connect_serial()
{
    // Connecting again on a live connection would fail on the port's own
    // lock; it is no error: the user is told that the bus is connected.
    if (is_connected && connection_status->state() == ConnectionStatus::State::Connected) {
        const QString text = tr("总线已连接; 要换用其他设置, 请先断开");
        log_message(text);
        status_notice->show_success(text);
        return;
    }
    // The settings are copied here, on the GUI thread, when the user acts.
    const auto port = selected_port;
    const auto baudrate = selected_baudrate;
    const auto parity = selected_parity_short;
    const auto parity_name = selected_parity;
    const auto databits = selected_databits;
    const auto stopbits = selected_stopbits;
    // Connecting again with the settings of a lost connection brings its
    // stations back: their ids are probed first, a full scan is offered after.
    std::optional<SerialChoice> choice;
    if (port && baudrate && parity && databits && stopbits)
        choice = SerialChoice{*port, *baudrate, parity_name.value_or(*parity), *databits, QString::number(*stopbits)};
    const QList<int> known = choice && lost_choice_ == choice ? offline_station_ids() : QList<int>();
    const bool restore = !known.isEmpty();
    loop->submit(
        [this, port, baudrate, parity, databits, stopbits, choice, known, restore]() -> QCoro::Task<> {
            if (!choice)
                throw PortError(tr("请先在串口设置中选择串口").toStdString());
            request_service->connect_serial(*port, *baudrate, *parity, *databits, *stopbits);
            // Kept for the next run once they have worked.
            AppSettings::set_serial_choice(*choice);
            log_message(tr("串口已连接"));
            QMetaObject::invokeMethod(this, [this, choice] { connected(*choice); }, Qt::QueuedConnection);
            if (restore) {
                QList<int> answering;
                for (const int id : known) {
                    try {
                        if (NodeOperations(*request_service).probe(id))
                            answering << id;
                    } catch (...) {
                        if (request_service->report_if_port_lost(std::current_exception()))
                            co_return;
                    }
                }
                is_connected = true;
                QMetaObject::invokeMethod(this, [this, answering] { stations_restored(answering); },
                                          Qt::QueuedConnection);
                co_return;
            }
            is_connected = true;
            emit add_stations_signal();
            co_return;
        },
        on_failure());
}

void MainWindowApp::disconnect_serial()
{
    // No failure callback: a disconnect before any connect changes nothing.
    loop->submit([this]() -> QCoro::Task<> {
        request_service->disconnect_serial();
        log_message(tr("串口已断开"));
        is_connected = false;
        emit clear_station_list_signal();
        co_return;
    });
}

void MainWindowApp::clear_station_list()
{
    if (station_list)
        empty_station_list();
    hide_main_window();
    connected_choice_.reset();
    lost_choice_.reset();
    if (full_scan_btn)
        full_scan_btn->hide();
    if (connection_status)
        connection_status->set_connection(ConnectionStatus::State::Disconnected);
}
