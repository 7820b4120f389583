// The commissioning dialogs of the "总线" menu: the search for a controller
// whose line speed or id is not known, and the addressing of new ones.
#include "views/main_window/main_window.h"

#include "views/commission/address_dialog.h"
#include "views/commission/find_controller_dialog.h"
#include "views/shared/message_box.h"

// Hands the window's serial settings to the two dialogs and carries their results back into the
// connection and the station list. Each dialog is made on demand, deletes itself on close and is
// merely raised while it is still open. The finder's choice overwrites the selected_* members,
// which connect_serial then reads; the addressing dialog starts from those same members and
// reports addressed units back. This method collects them for the finder, leaving the SerialChoice
// default wherever nothing was chosen.
SerialChoice MainWindowApp::chosen_line() const
{
    SerialChoice line;
    if (selected_port)
        line.port = *selected_port;
    if (selected_baudrate)
        line.baudrate = *selected_baudrate;
    if (selected_parity)
        line.parity = *selected_parity;
    if (selected_databits)
        line.databits = *selected_databits;
    if (selected_stopbits)
        line.stopbits = QString::number(*selected_stopbits);
    return line;
}

FindControllerDialog *MainWindowApp::find_dialog() const { return find_dialog_; }

AddressDialog *MainWindowApp::address_dialog() const { return address_dialog_; }

void MainWindowApp::open_find_dialog()
{
    if (!find_dialog_) {
        // The lambda reads is_connected at each call, so the dialog sees the present state and not
        // the one at opening.
        auto *dialog = new FindControllerDialog(request_service, this, chosen_line(), AppSettings::known_stations(),
                                                [this] { return bool(is_connected); }, this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(dialog, &FindControllerDialog::connect_requested, this, &MainWindowApp::connect_with);
        find_dialog_ = dialog;
    }
    find_dialog_->show();
    find_dialog_->raise();
    find_dialog_->activateWindow();
}

// The members must be set before connect_serial, which copies them when it starts. Parity is kept
// twice, as "Even" for the settings dialog and "E" for the port, and stop bits "1.5" become the
// number 1.5.
void MainWindowApp::connect_with(const SerialChoice &choice)
{
    selected_port = choice.port;
    selected_baudrate = choice.baudrate;
    selected_parity = choice.parity;
    selected_parity_short = choice.parity.left(1);
    selected_databits = choice.databits;
    selected_stopbits = choice.stopbits.toDouble();
    log_message(QStringLiteral("Selected port: ") + choice.port + QStringLiteral(", Baudrate: ")
                + QString::number(choice.baudrate) + QStringLiteral(", Parity: ") + *selected_parity_short
                + QStringLiteral(", Data Bits: ") + QString::number(choice.databits)
                + QStringLiteral(", Stop Bits: ") + choice.stopbits);
    connect_serial();
}

void MainWindowApp::open_address_dialog()
{
    // Tested before the connection, so a dialog that is open can still be brought forward after a
    // disconnect.
    if (address_dialog_) {
        address_dialog_->show();
        address_dialog_->raise();
        address_dialog_->activateWindow();
        return;
    }
    if (!is_connected || !selected_port || !selected_baudrate) {
        MessageBox::information(this, tr("提示"), tr("请先以新控制器的出厂波特率连接串口, 再分配地址。"));
        return;
    }
    AddressingOptions line;
    line.port = *selected_port;
    line.factory_baud = *selected_baudrate;
    // Takes the one-letter parity, not the name; unset values fall back to N, 8 and 1.
    line.parity = selected_parity_short.value_or(QStringLiteral("N"));
    line.data_bits = selected_databits.value_or(8);
    line.stop_bits = selected_stopbits.value_or(1);
    line.first_id = 2;
    line.last_id = ScanOptions::default_last_id;
    auto *dialog = new AddressDialog(request_service, this, line, [this] { return bool(is_connected); }, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &AddressDialog::unit_addressed, this,
            [this](int factory_id, int id, const QString &name, bool reachable) {
                // At another speed the unit is out of this connection's reach.
                if (reachable)
                    station_moved(factory_id, id, name);
                else
                    remove_stations_of(factory_id);
            });
    address_dialog_ = dialog;
    dialog->show();
}
