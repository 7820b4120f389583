#pragma once
// "总线监听" (Bus monitor): a window of its own that listens to a bus another
// master drives and sends nothing. Port and line settings, the reply
// time-out and the files the transactions (CSV) and raw frames (pcap) stream
// to; the table of transactions with a filter by node and register (a ring of
// the latest); per node the counts of the link statistics panel; the last
// value seen of each register per node. The monitor (BusMonitor) works on a
// thread of its own; its transactions come here in batches.
#include "services/bus_monitor.h"

#include <QWidget>

#include <memory>

class BusPanel;
class QCheckBox;
class QComboBox;
class QLabel;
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
    // defaults: the port and line settings to start from (the main window's).
    explicit BusMonitorWindow(const MonitorSettings &defaults, QWidget *parent = nullptr);
    ~BusMonitorWindow() override;

    // Starts listening with the fields' settings; false (with a message box)
    // when the port cannot be opened.
    bool start_listening();
    void stop_listening();
    bool listening() const;
    BusMonitor *monitor() const { return monitor_; }

    QComboBox *port_combo = nullptr;
    QComboBox *baud_combo = nullptr;
    QComboBox *parity_combo = nullptr;
    QSpinBox *timeout_spin = nullptr;
    QPushButton *start_btn = nullptr;
    QPushButton *stop_btn = nullptr;
    QPushButton *csv_btn = nullptr;
    QPushButton *pcap_btn = nullptr;
    QLabel *export_label = nullptr;
    QSpinBox *node_filter = nullptr;
    QLineEdit *register_filter = nullptr;
    QCheckBox *follow_box = nullptr;
    QTableView *table = nullptr;
    TransactionModel *model = nullptr;
    TransactionFilter *filter = nullptr;
    BusPanel *counts_panel = nullptr;
    QTableWidget *values_table = nullptr;
    QLabel *line_label = nullptr;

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
    MonitorSettings settings_from_fields() const;

    QThread *thread_ = nullptr;
    BusMonitor *monitor_ = nullptr;
    QTimer *refresh_timer_ = nullptr;
    QString csv_path_;
    QString pcap_path_;
};
