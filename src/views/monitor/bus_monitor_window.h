#pragma once
// "总线监听" (Bus monitor): a window of its own that listens to a bus another
// master drives and sends nothing. Port and line settings, the reply
// time-out, the echo window and the adapter's latency, and the files the
// transactions (CSV) and raw frames (pcap) stream to; the table of
// transactions with a filter by node (broadcasts too) and register (a ring of
// the latest); per node the counts of the link statistics panel; the last
// whole value seen of each register, coil and input per node. The monitor
// (BusMonitor) works on a thread of its own; its transactions come here in
// batches. The window keeps its width whatever it shows: long texts are cut
// and whole in their tool tips.
#include "services/bus_monitor.h"

#include <QWidget>

#include <memory>

class BusPanel;
class ElidedLabel;
class NodeFilterBox;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableView;
class QTableWidget;
class QThread;
class QTimer;
class TransactionFilter;
class TransactionModel;

class BusMonitorWindow : public QWidget {
    Q_OBJECT
public:
    // defaults: the main window's line settings to start from; its port is
    // the master's own, which is not offered as the port to listen to (the
    // first other port is).
    explicit BusMonitorWindow(const MonitorSettings &defaults, QWidget *parent = nullptr);
    ~BusMonitorWindow() override;

    // Starts listening with the fields' settings; false (with a message box)
    // when the port cannot be opened.
    bool start_listening();
    void stop_listening();
    bool listening() const;
    BusMonitor *monitor() const { return monitor_; }
    // The port the window offers at first: a listed port other than master_port.
    static QString default_port(const QStringList &ports, const QString &master_port);
    // Why a port could not be opened, naming the program that holds its lock.
    static QString open_failure(const QString &port, const QString &error);
    // The size the window opens at on a screen with this room.
    static QSize opening_size(const QSize &available);

    QComboBox *port_combo = nullptr;
    QComboBox *baud_combo = nullptr;
    QComboBox *parity_combo = nullptr;
    QSpinBox *timeout_spin = nullptr;
    QSpinBox *echo_spin = nullptr;
    QSpinBox *latency_spin = nullptr;
    QPushButton *start_btn = nullptr;
    QPushButton *stop_btn = nullptr;
    QPushButton *csv_btn = nullptr;
    QPushButton *pcap_btn = nullptr;
    ElidedLabel *export_label = nullptr;
    NodeFilterBox *node_filter = nullptr;
    QLineEdit *register_filter = nullptr;
    QCheckBox *follow_box = nullptr;
    QTableView *table = nullptr;
    TransactionModel *model = nullptr;
    TransactionFilter *filter = nullptr;
    BusPanel *counts_panel = nullptr;
    QTableWidget *values_table = nullptr;
    ElidedLabel *line_label = nullptr;

signals:
    void listening_changed(bool listening);

public slots:
    void refresh();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void take(const QList<BusTransaction> &batch);
    void refresh_values();
    void update_buttons();
    void show_exports();
    MonitorSettings settings_from_fields() const;

    QThread *thread_ = nullptr;
    BusMonitor *monitor_ = nullptr;
    QTimer *refresh_timer_ = nullptr;
    QString csv_path_;
    QString pcap_path_;
};
