#include "views/node_config_window.h"

#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

NodeConfigWindow::NodeConfigWindow(RequestService *request_service, MainWindowApp *main_window, QWidget *parent)
    : QWidget(parent), request_service_(request_service), main_window_(main_window)
{
    auto *layout = new QVBoxLayout(this);
    device_id = new QLabel(this);
    device_name = new QLabel(this);
    hw_version = new QLabel(this);
    sw_version = new QLabel(this);
    id_spinbox = new QSpinBox(this);
    baudrate_combo = new QComboBox(this);
    for (QWidget *w : {static_cast<QWidget *>(device_id), static_cast<QWidget *>(device_name),
                       static_cast<QWidget *>(hw_version), static_cast<QWidget *>(sw_version),
                       static_cast<QWidget *>(id_spinbox), static_cast<QWidget *>(baudrate_combo)})
        layout->addWidget(w);
}
