#include "views/monitor/bus_monitor_window.h"

#include "model/frame_values.h"
#include "model/serial_param.h"
#include "model/trace_frame.h"
#include "services/tcp_link.h"
#include "views/main_window/bus_panel.h"
#include "views/monitor/transaction_model.h"
#include "views/shared/file_dialog.h"
#include "views/shared/message_box.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

BusMonitorWindow::BusMonitorWindow(const MonitorSettings &defaults, QWidget *parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(tr("总线监听"));
    setObjectName(QStringLiteral("bus_monitor_window"));
    resize(1100, 640);
    auto *layout = new QVBoxLayout(this);

    // Port and line.
    auto *line = new QHBoxLayout;
    port_combo = new QComboBox(this);
    port_combo->setEditable(true);
    port_combo->setMinimumWidth(220);
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        port_combo->addItem(info.systemLocation());
    if (!defaults.port.isEmpty())
        port_combo->setCurrentText(defaults.port);
    baud_combo = new QComboBox(this);
    for (const Baudrate b : all_baudrates)
        baud_combo->addItem(QString::number(static_cast<int>(b)), static_cast<int>(b));
    baud_combo->setCurrentText(QString::number(defaults.baudrate));
    parity_combo = new QComboBox(this);
    parity_combo->addItems({QStringLiteral("N"), QStringLiteral("E"), QStringLiteral("O"), QStringLiteral("M"), QStringLiteral("S")});
    parity_combo->setCurrentText(defaults.parity);
    timeout_spin = new QSpinBox(this);
    timeout_spin->setRange(10, 10000);
    timeout_spin->setSingleStep(50);
    timeout_spin->setSuffix(QStringLiteral(" ms"));
    timeout_spin->setValue(static_cast<int>(defaults.timeout_ms));
    line->addWidget(new QLabel(tr("端口"), this));
    line->addWidget(port_combo, 1);
    line->addWidget(new QLabel(tr("波特率"), this));
    line->addWidget(baud_combo);
    line->addWidget(new QLabel(tr("校验位"), this));
    line->addWidget(parity_combo);
    line->addWidget(new QLabel(tr("应答超时"), this));
    line->addWidget(timeout_spin);
    start_btn = new QPushButton(tr("开始监听(&S)"), this);
    stop_btn = new QPushButton(tr("停止(&T)"), this);
    line->addWidget(start_btn);
    line->addWidget(stop_btn);
    layout->addLayout(line);

    // Exports and filter.
    auto *row = new QHBoxLayout;
    csv_btn = new QPushButton(tr("CSV 文件…"), this);
    pcap_btn = new QPushButton(tr("pcap 文件…"), this);
    export_label = new QLabel(tr("不导出"), this);
    row->addWidget(csv_btn);
    row->addWidget(pcap_btn);
    row->addWidget(export_label, 1);
    node_filter = new QSpinBox(this);
    node_filter->setRange(0, 247);
    node_filter->setSpecialValueText(tr("全部"));
    register_filter = new QLineEdit(this);
    register_filter->setPlaceholderText(tr("名称或地址"));
    register_filter->setClearButtonEnabled(true);
    follow_box = new QCheckBox(tr("跟随最新"), this);
    follow_box->setChecked(true);
    row->addWidget(new QLabel(tr("节点"), this));
    row->addWidget(node_filter);
    row->addWidget(new QLabel(tr("寄存器"), this));
    row->addWidget(register_filter);
    row->addWidget(follow_box);
    layout->addLayout(row);

    auto *tabs = new QTabWidget(this);
    model = new TransactionModel(20000, this);
    filter = new TransactionFilter(this);
    filter->setSourceModel(model);
    table = new QTableView(this);
    table->setModel(filter);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    table->horizontalHeader()->setStretchLastSection(true);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table->setColumnWidth(TransactionModel::Time, 100);
    table->setColumnWidth(TransactionModel::Node, 45);
    table->setColumnWidth(TransactionModel::Function, 220);
    table->setColumnWidth(TransactionModel::Register, 220);
    table->setColumnWidth(TransactionModel::Values, 380);
    table->setColumnWidth(TransactionModel::ReplyMs, 75);
    tabs->addTab(table, tr("事务"));

    monitor_ = new BusMonitor();
    thread_ = new QThread(this);
    thread_->setObjectName(QStringLiteral("BusMonitorThread"));
    monitor_->moveToThread(thread_);
    thread_->start();
    counts_panel = new BusPanel(monitor_->stats(), this);
    tabs->addTab(counts_panel, tr("节点统计"));
    values_table = new QTableWidget(0, 5, this);
    values_table->setHorizontalHeaderLabels({tr("节点"), tr("寄存器"), tr("值"), tr("读/写"), tr("时间")});
    values_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    values_table->verticalHeader()->hide();
    values_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tabs->addTab(values_table, tr("最近值"));
    layout->addWidget(tabs, 1);

    line_label = new QLabel(this);
    layout->addWidget(line_label);

    connect(monitor_, &BusMonitor::transactions, this, &BusMonitorWindow::take);
    connect(monitor_, &BusMonitor::failed, this, [this](const QString &message) {
        update_buttons();
        MessageBox::warning(this, tr("总线监听"), message);
    });
    connect(start_btn, &QPushButton::clicked, this, &BusMonitorWindow::start_listening);
    connect(stop_btn, &QPushButton::clicked, this, &BusMonitorWindow::stop_listening);
    connect(node_filter, &QSpinBox::valueChanged, filter, &TransactionFilter::set_node);
    connect(register_filter, &QLineEdit::textChanged, filter, &TransactionFilter::set_register);
    connect(timeout_spin, &QSpinBox::valueChanged, this, [this](int ms) {
        QMetaObject::invokeMethod(monitor_, [m = monitor_, ms] { m->set_timeout_ms(ms); });
    });
    auto choose = [this](QString &path, const QString &caption, const QString &filter_text) {
        path = FileDialog::get_save_file_name(this, caption, QString(), filter_text);
        QStringList files;
        if (!csv_path_.isEmpty())
            files << csv_path_;
        if (!pcap_path_.isEmpty())
            files << pcap_path_;
        export_label->setText(files.isEmpty() ? tr("不导出") : tr("开始监听时写入: %1").arg(files.join(QStringLiteral(", "))));
    };
    connect(csv_btn, &QPushButton::clicked, this, [this, choose] { choose(csv_path_, tr("事务导出为 CSV"), tr("CSV 文件 (*.csv)")); });
    connect(pcap_btn, &QPushButton::clicked, this,
            [this, choose] { choose(pcap_path_, tr("原始帧导出为 pcap"), tr("pcap 文件 (*.pcap)")); });
    connect(port_combo, &QComboBox::currentTextChanged, this, [this](const QString &port) {
        const bool remote = TcpLink::is_tcp_name(port);
        baud_combo->setEnabled(!remote && !listening());
        parity_combo->setEnabled(!remote && !listening());
    });

    refresh_timer_ = new QTimer(this);
    refresh_timer_->setInterval(1000);
    connect(refresh_timer_, &QTimer::timeout, this, &BusMonitorWindow::refresh);
    refresh_timer_->start();
    update_buttons();
    refresh();
}

BusMonitorWindow::~BusMonitorWindow()
{
    QMetaObject::invokeMethod(monitor_, [m = monitor_] { m->stop(); }, Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
    delete monitor_;
}

bool BusMonitorWindow::listening() const { return monitor_->listening(); }

MonitorSettings BusMonitorWindow::settings_from_fields() const
{
    MonitorSettings s;
    s.port = port_combo->currentText().trimmed();
    s.baudrate = baud_combo->currentText().toInt();
    s.parity = parity_combo->currentText();
    s.timeout_ms = timeout_spin->value();
    s.csv_path = csv_path_;
    s.pcap_path = pcap_path_;
    return s;
}

bool BusMonitorWindow::start_listening()
{
    const MonitorSettings settings = settings_from_fields();
    if (settings.port.isEmpty()) {
        MessageBox::warning(this, tr("总线监听"), tr("请先选择端口"));
        return false;
    }
    QString error;
    QMetaObject::invokeMethod(
        monitor_,
        [&] {
            try {
                monitor_->start(settings);
            } catch (const std::exception &e) {
                error = QString::fromStdString(e.what());
            }
        },
        Qt::BlockingQueuedConnection);
    update_buttons();
    if (!error.isEmpty()) {
        MessageBox::warning(this, tr("总线监听"), tr("无法监听 %1: %2").arg(settings.port, error));
        return false;
    }
    model->clear();
    values_table->setRowCount(0);
    emit listening_changed(true);
    return true;
}

void BusMonitorWindow::stop_listening()
{
    QMetaObject::invokeMethod(monitor_, [m = monitor_] { m->stop(); }, Qt::BlockingQueuedConnection);
    update_buttons();
    refresh();
    emit listening_changed(false);
}

void BusMonitorWindow::update_buttons()
{
    const bool on = listening();
    start_btn->setEnabled(!on);
    stop_btn->setEnabled(on);
    port_combo->setEnabled(!on);
    const bool remote = TcpLink::is_tcp_name(port_combo->currentText());
    baud_combo->setEnabled(!on && !remote);
    parity_combo->setEnabled(!on && !remote);
    csv_btn->setEnabled(!on);
    pcap_btn->setEnabled(!on);
}

void BusMonitorWindow::take(const QList<BusTransaction> &batch)
{
    model->append(batch);
    if (follow_box->isChecked())
        table->scrollToBottom();
}

void BusMonitorWindow::refresh()
{
    const MonitorCounts c = monitor_->counts();
    QString text = listening() ? tr("正在监听 %1 (不发送任何字节)").arg(monitor_->port()) : tr("未监听");
    text += QStringLiteral("  |  ")
        + tr("事务 %1, 字节 %2, 帧 %3, CRC 错误帧 %4, 无法成帧的字节 %5, 表中保留最近 %6 条")
              .arg(c.transactions)
              .arg(c.framer.bytes)
              .arg(c.framer.frames)
              .arg(c.framer.crc_errors)
              .arg(c.framer.unframed_bytes)
              .arg(model->capacity());
    if (const QString e = monitor_->export_error(); !e.isEmpty())
        text += QStringLiteral("  |  ") + tr("导出失败: %1").arg(e);
    line_label->setText(text);
    refresh_values();
}

void BusMonitorWindow::refresh_values()
{
    const auto last = monitor_->last_values();
    int rows = 0;
    for (const auto &[node, values] : last)
        rows += static_cast<int>(values.size());
    values_table->setRowCount(rows);
    int row = 0;
    for (const auto &[node, values] : last) {
        for (const auto &[key, seen] : values) {
            const QString cells[5] = {QString::number(node), frame_values::name(seen.value),
                                      frame_values::value_text(seen.value), seen.written ? tr("写") : tr("读"),
                                      TraceFrame::time_of_day(seen.time).toString(QStringLiteral("HH:mm:ss.zzz"))};
            for (int column = 0; column < 5; ++column) {
                QTableWidgetItem *item = values_table->item(row, column);
                if (!item) {
                    item = new QTableWidgetItem;
                    values_table->setItem(row, column, item);
                }
                item->setText(cells[column]);
            }
            ++row;
        }
    }
}

void BusMonitorWindow::closeEvent(QCloseEvent *event)
{
    stop_listening();
    QWidget::closeEvent(event);
}
