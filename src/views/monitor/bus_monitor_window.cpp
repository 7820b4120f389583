/*
 * Builds the listening window and passes work between it and a BusMonitor living on a second
 * thread. Start, stop and changed times run on that thread through invokeMethod(), start and stop
 * waiting until they are done. Transactions come back by signal to take(), which feeds the model
 * behind the filter and the table, while refresh() fetches counts and last values once a second.
 * The fields' enabled state follows listening(), so update_buttons() has to run after it changes.
 * The waiting calls need the thread's event loop, which therefore runs from the constructor to the
 * destructor.
 */
#include "views/monitor/bus_monitor_window.h"

#include "model/frame_decoder.h"
#include "model/frame_values.h"
#include "device/serial_param.h"
#include "modbus/trace_frame.h"
#include "services/port_holder.h"
#include "modbus/tcp_link.h"
#include "views/main_window/bus_panel.h"
#include "views/monitor/node_filter_box.h"
#include "views/monitor/transaction_model.h"
#include "views/shared/elided_label.h"
#include "views/shared/file_dialog.h"
#include "views/shared/message_box.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSerialPortInfo>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Makes a millisecond box. The range is set before the value because a spin box clamps what it is
// given: with the default range of 0..99 a value of 1000 would become 99. Fractions are cut off,
// so 12.7 shows as 12.
QSpinBox *ms_box(QWidget *parent, int low, int high, int step, double value, const QString &tip)
{
    auto *box = new QSpinBox(parent);
    box->setRange(low, high);
    box->setSingleStep(step);
    box->setSuffix(QStringLiteral(" ms"));
    box->setValue(static_cast<int>(value));
    box->setToolTip(tip);
    return box;
}

// Start and Stop look enabled or disabled at a glance: coloured when they
// can be pressed, grey when not.
const char *button_style = R"(
QPushButton { padding: 4px 14px; border-radius: 3px; border: 1px solid #8a8a8a; }
QPushButton#monitor_start:enabled { background: #2e7d32; color: white; font-weight: bold; border-color: #1b5e20; }
QPushButton#monitor_stop:enabled { background: #c62828; color: white; font-weight: bold; border-color: #8e0000; }
QPushButton:disabled { background: #e4e4e4; color: #a0a0a0; border: 1px solid #d0d0d0; font-weight: normal; }
)";

} // namespace

// Returns the first port that is not the master's, or an empty string when there is none. Paths
// are compared with links resolved too, so a link that leads to /dev/ttyUSB0 is passed over when
// the master uses /dev/ttyUSB0 itself.
QString BusMonitorWindow::default_port(const QStringList &ports, const QString &master_port)
{
    const QString master = QFileInfo(master_port).canonicalFilePath();
    for (const QString &port : ports) {
        const QString canonical = QFileInfo(port).canonicalFilePath();
        if (port != master_port && (master.isEmpty() || canonical != master))
            return port;
    }
    return {};
}

// Goes from the most specific cause to the least: the lock held by this very program, by a program
// known by name, by one known by its process number, and by an unknown one. This program is tested
// first because its message tells the user to take another port.
QString BusMonitorWindow::open_failure(const QString &port, const QString &error)
{
    const auto holder = PortHolder::find(port, error);
    // With no holder found the error text itself is shown. Both values go into one arg() call, so
    // a %1 or %2 inside the port or the error is not replaced in turn.
    if (!holder)
        return tr("无法监听 %1: %2").arg(port, error);
    if (holder->is_this_process())
        return tr("无法监听 %1: 本程序的主站连接正占用该端口. 监听需要另一个端口 (例如第二个 RS-485 适配器).").arg(port);
    if (!holder->program.isEmpty())
        return tr("无法监听 %1: 端口被 %2 占用 (进程 %3, 锁文件 %4)").arg(port, holder->program).arg(holder->pid).arg(holder->lock_file);
    if (holder->pid > 0)
        return tr("无法监听 %1: 端口被另一程序占用 (进程 %2, 锁文件 %3)").arg(port).arg(holder->pid).arg(holder->lock_file);
    return tr("无法监听 %1: 端口被另一程序占用").arg(port);
}

// Qt::Window makes this a window of its own even with a parent, which still owns it. The fields
// get their starting values before the signals are connected, so filling them triggers none of the
// handlers below, and the monitor exists before the panel and the calls that read from it.
BusMonitorWindow::BusMonitorWindow(const MonitorSettings &defaults, QWidget *parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(tr("总线监听"));
    setObjectName(QStringLiteral("bus_monitor_window"));
    auto *layout = new QVBoxLayout(this);

    // Port and line; Start and Stop.
    auto *line = new QHBoxLayout;
    port_combo = new QComboBox(this);
    port_combo->setEditable(true);
    port_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    port_combo->setMinimumContentsLength(22);
    QStringList ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        ports << info.systemLocation();
    // The master's own port is listed last: listening needs a port of its own.
    const QString master = defaults.port;
    for (const QString &port : ports)
        if (port != master)
            port_combo->addItem(port);
    if (!master.isEmpty() && ports.contains(master))
        port_combo->addItem(master, QStringLiteral("master"));
    // When no other port is present default_port() gives an empty string and the field stays
    // blank, although the master's port may be in the list. start_listening() then asks for a port
    // instead of opening the master's.
    port_combo->setCurrentText(default_port(ports, master));
    port_combo->setToolTip(tr("监听的端口 (第二个适配器或设备服务器 tcp://主机:端口); 主站的端口列在最后"));
    baud_combo = new QComboBox(this);
    for (const Baudrate b : all_baudrates)
        baud_combo->addItem(QString::number(static_cast<int>(b)), static_cast<int>(b));
    // This combo box is not editable, so a rate missing from the list is ignored and the first
    // entry stays selected. The same holds for the parity below.
    baud_combo->setCurrentText(QString::number(defaults.baudrate));
    parity_combo = new QComboBox(this);
    parity_combo->addItems({QStringLiteral("N"), QStringLiteral("E"), QStringLiteral("O"), QStringLiteral("M"), QStringLiteral("S")});
    parity_combo->setCurrentText(defaults.parity);
    line->addWidget(new QLabel(tr("端口"), this));
    line->addWidget(port_combo, 1);
    line->addWidget(new QLabel(tr("波特率"), this));
    line->addWidget(baud_combo);
    line->addWidget(new QLabel(tr("校验位"), this));
    line->addWidget(parity_combo);
    line->addSpacing(16);
    start_btn = new QPushButton(tr("开始监听(&S)"), this);
    // The style sheet picks the two buttons by these object names, so a name changed here has to
    // be changed in button_style as well.
    start_btn->setObjectName(QStringLiteral("monitor_start"));
    stop_btn = new QPushButton(tr("停止(&T)"), this);
    stop_btn->setObjectName(QStringLiteral("monitor_stop"));
    for (QPushButton *b : {start_btn, stop_btn})
        b->setStyleSheet(QString::fromLatin1(button_style));
    line->addWidget(start_btn);
    line->addWidget(stop_btn);
    layout->addLayout(line);

    // Times and exports.
    auto *times = new QHBoxLayout;
    timeout_spin = ms_box(this, 10, 10000, 50, defaults.timeout_ms,
                          tr("请求结束后, 应答的第一个字节在此时间内开始才算应答"));
    echo_spin = ms_box(this, 1, 1000, 5, defaults.echo_window_ms,
                       tr("功能码 5 和 6 的回显在此时间内开始; 更晚的相同帧是主站重发"));
    latency_spin = ms_box(this, 0, 1000, 5, defaults.latency_ms,
                          tr("适配器交付字节的最大延迟 (USB 适配器的延迟计时器); 不完整的帧保留其传输时间加上此时间"));
    times->addWidget(new QLabel(tr("应答超时"), this));
    times->addWidget(timeout_spin);
    times->addWidget(new QLabel(tr("回显窗口"), this));
    times->addWidget(echo_spin);
    times->addWidget(new QLabel(tr("适配器延迟"), this));
    times->addWidget(latency_spin);
    times->addSpacing(16);
    csv_btn = new QPushButton(tr("CSV 文件…"), this);
    pcap_btn = new QPushButton(tr("pcap 文件…"), this);
    export_label = new ElidedLabel(this, Qt::ElideMiddle);
    times->addWidget(csv_btn);
    times->addWidget(pcap_btn);
    times->addWidget(export_label, 1);
    layout->addLayout(times);

    // Filters, on a row of their own so that nothing squeezes them.
    auto *filters = new QHBoxLayout;
    node_filter = new NodeFilterBox(this);
    node_filter->setMinimumWidth(node_filter->fontMetrics().horizontalAdvance(QStringLiteral("247")) * 3);
    register_filter = new QLineEdit(this);
    register_filter->setPlaceholderText(tr("名称或地址"));
    register_filter->setClearButtonEnabled(true);
    register_filter->setMinimumWidth(register_filter->fontMetrics().horizontalAdvance(QStringLiteral("MOTOR_POSITION_X")) + 40);
    follow_box = new QCheckBox(tr("跟随最新"), this);
    follow_box->setChecked(true);
    filters->addWidget(new QLabel(tr("节点"), this));
    filters->addWidget(node_filter);
    filters->addSpacing(8);
    filters->addWidget(new QLabel(tr("寄存器"), this));
    filters->addWidget(register_filter);
    filters->addSpacing(8);
    filters->addWidget(follow_box);
    filters->addStretch(1);
    layout->addLayout(filters);

    auto *tabs = new QTabWidget(this);
    model = new TransactionModel(20000, this);
    // The table sees the filter and not the model, so its row numbers are those of the filtered
    // rows. New transactions are appended to the model.
    filter = new TransactionFilter(this);
    filter->setSourceModel(model);
    table = new QTableView(this);
    table->setModel(filter);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    // Every column in view at any width: the values take what the others leave.
    QHeaderView *header = table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionResizeMode(TransactionModel::Values, QHeaderView::Stretch);
    header->setStretchLastSection(false);
    // Columns as wide as their longest text in the language shown.
    const QFontMetrics fm = table->fontMetrics();
    // Takes the widest of the heading and the samples and adds 16 pixels: a heading of 50 with
    // samples of 60 and 84 gives a column of 100. The heading is read from the model, so a
    // translated one is measured as shown.
    auto fit = [&](int column, const QStringList &samples) {
        int width = fm.horizontalAdvance(model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
        for (const QString &sample : samples)
            width = std::max(width, fm.horizontalAdvance(sample));
        table->setColumnWidth(column, width + 16);
    };
    QStringList functions, statuses;
    for (const int f : {1, 2, 3, 4, 5, 6, 15, 16, 23})
        functions << FrameDecoder::function_name(static_cast<std::uint8_t>(f));
    for (const auto s : {TransactionStatus::Ok, TransactionStatus::NoReply, TransactionStatus::Exception,
                         TransactionStatus::CrcError, TransactionStatus::Invalid, TransactionStatus::Broadcast,
                         TransactionStatus::Unanswerable})
        statuses << status_text(s);
    fit(TransactionModel::Time, {QStringLiteral("00:00:00.000")});
    fit(TransactionModel::Node, {QStringLiteral("247")});
    fit(TransactionModel::Function, functions);
    fit(TransactionModel::Register, {QStringLiteral("PP_PV_MODE_TARGET_POSITION ×2")});
    fit(TransactionModel::ReplyMs, {QStringLiteral("≈1000.0")});
    fit(TransactionModel::Status, statuses);
    tabs->addTab(table, tr("事务"));

    // Made without a parent, because Qt does not move an object that has one to another thread.
    // The destructor therefore has to delete it by hand.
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
    values_table->verticalHeader()->setDefaultSectionSize(table->verticalHeader()->defaultSectionSize());
    values_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    values_table->horizontalHeader()->setStretchLastSection(true);
    tabs->addTab(values_table, tr("最近值"));
    layout->addWidget(tabs, 1);

    line_label = new ElidedLabel(this);
    layout->addWidget(line_label);

    connect(monitor_, &BusMonitor::transactions, this, &BusMonitorWindow::take);
    connect(monitor_, &BusMonitor::failed, this, [this](const QString &message) {
        update_buttons();
        MessageBox::warning(this, tr("总线监听"), message);
    });
    connect(start_btn, &QPushButton::clicked, this, &BusMonitorWindow::start_listening);
    connect(stop_btn, &QPushButton::clicked, this, &BusMonitorWindow::stop_listening);
    // The box's value is passed on unchanged: its -1 for every node is what the filter takes as no
    // restriction, and its 0 selects the broadcasts.
    connect(node_filter, &QSpinBox::valueChanged, filter, &TransactionFilter::set_node);
    connect(register_filter, &QLineEdit::textChanged, filter, &TransactionFilter::set_register);
    // The reply time-out and the echo window can be changed while listening. The monitor lives on
    // another thread, so the call is queued and runs there later, which is why the number and the
    // pointer are captured by value.
    connect(timeout_spin, &QSpinBox::valueChanged, this, [this](int ms) {
        QMetaObject::invokeMethod(monitor_, [m = monitor_, ms] { m->set_timeout_ms(ms); });
    });
    connect(echo_spin, &QSpinBox::valueChanged, this, [this](int ms) {
        QMetaObject::invokeMethod(monitor_, [m = monitor_, ms] { m->set_echo_window_ms(ms); });
    });
    // The answer replaces the old path whatever it is, so an empty one takes that file off the
    // list in show_exports(). The path is a reference to the member, which settings_from_fields()
    // reads at the next start.
    auto choose = [this](QString &path, const QString &caption, const QString &filter_text) {
        path = FileDialog::get_save_file_name(this, caption, QString(), filter_text);
        show_exports();
    };
    // The helper is copied into the handler, since the local one is gone by the time the button is
    // pressed.
    connect(csv_btn, &QPushButton::clicked, this, [this, choose] { choose(csv_path_, tr("事务导出为 CSV"), tr("CSV 文件 (*.csv)")); });
    connect(pcap_btn, &QPushButton::clicked, this,
            [this, choose] { choose(pcap_path_, tr("原始帧导出为 pcap"), tr("pcap 文件 (*.pcap)")); });
    // Runs for typed text as well as for a chosen entry. A TCP name takes no baud rate or parity
    // from here, so both are locked, as they are while listening. The tool tip with the
    // instructions stays until the first change and then gives way to the port's full name.
    connect(port_combo, &QComboBox::currentTextChanged, this, [this](const QString &port) {
        const bool remote = TcpLink::is_tcp_name(port);
        baud_combo->setEnabled(!remote && !listening());
        parity_combo->setEnabled(!remote && !listening());
        port_combo->setToolTip(port);
    });

    refresh_timer_ = new QTimer(this);
    refresh_timer_->setInterval(1000);
    connect(refresh_timer_, &QTimer::timeout, this, &BusMonitorWindow::refresh);
    refresh_timer_->start();
    // These calls fill the labels and set the buttons at once; the timer's first refresh would
    // come a second later.
    show_exports();
    update_buttons();
    refresh();

    if (const QScreen *screen = QGuiApplication::primaryScreen())
        resize(opening_size(screen->availableGeometry().size()));
}

// Bounds width and height separately: a screen with 1024 x 600 free leaves 984 x 540, which is
// what the window gets, while a large screen gives the full 1180 x 620.
QSize BusMonitorWindow::opening_size(const QSize &available)
{
    // Within a small screen (1320 x 700 and up), with room for the frame.
    return QSize(1180, 620).boundedTo(available - QSize(40, 60));
}

// The order matters. The monitor is stopped on its own thread while that thread's event loop still
// runs, as the blocking call would otherwise wait forever. Then the loop is ended and waited for,
// and after that no other thread is running the monitor, so it can be deleted from here.
BusMonitorWindow::~BusMonitorWindow()
{
    QMetaObject::invokeMethod(monitor_, [m = monitor_] { m->stop(); }, Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
    delete monitor_;
}

bool BusMonitorWindow::listening() const { return monitor_->listening(); }

// Reads the widgets on the window's thread, where Qt requires it, so that the monitor gets plain
// values and touches no widget. Blanks around a typed port name are cut off.
MonitorSettings BusMonitorWindow::settings_from_fields() const
{
    MonitorSettings s;
    s.port = port_combo->currentText().trimmed();
    s.baudrate = baud_combo->currentText().toInt();
    s.parity = parity_combo->currentText();
    s.timeout_ms = timeout_spin->value();
    s.echo_window_ms = echo_spin->value();
    s.latency_ms = latency_spin->value();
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
    // The call blocks until the monitor has started or failed, so the lambda may use the local
    // settings and error by reference. The exception has to be caught inside it, on the monitor's
    // thread, because Qt does not carry it over to the caller; its text comes back in error.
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
        MessageBox::warning(this, tr("总线监听"), open_failure(settings.port, error));
        return false;
    }
    // Reached on success alone, so a failed start leaves the earlier transactions on view. Batches
    // queued to this thread since the start are delivered after this function returns to the event
    // loop, so clearing here loses none of them.
    model->clear();
    values_table->setRowCount(0);
    refresh();
    emit listening_changed(true);
    return true;
}

// Blocks until stop() has run on the monitor's thread, so the buttons and the final counts are
// read afterwards. listening_changed(false) is sent even when nothing was listening, as on closing
// an idle window, so a receiver has to accept it repeatedly. It must not be called from the
// monitor's thread, where the blocking call would wait for itself.
void BusMonitorWindow::stop_listening()
{
    QMetaObject::invokeMethod(monitor_, [m = monitor_] { m->stop(); }, Qt::BlockingQueuedConnection);
    update_buttons();
    refresh();
    emit listening_changed(false);
}

// Asks the monitor instead of keeping a flag here. Port, line settings, latency and export files
// are handed over at the start alone, so their fields are locked while listening; the other two
// times stay open because their changes are passed on.
void BusMonitorWindow::update_buttons()
{
    const bool on = listening();
    start_btn->setEnabled(!on);
    stop_btn->setEnabled(on);
    port_combo->setEnabled(!on);
    const bool remote = TcpLink::is_tcp_name(port_combo->currentText());
    baud_combo->setEnabled(!on && !remote);
    parity_combo->setEnabled(!on && !remote);
    latency_spin->setEnabled(!on);
    csv_btn->setEnabled(!on);
    pcap_btn->setEnabled(!on);
}

void BusMonitorWindow::show_exports()
{
    QStringList files;
    if (!csv_path_.isEmpty())
        files << csv_path_;
    if (!pcap_path_.isEmpty())
        files << pcap_path_;
    export_label->set_full_text(files.isEmpty() ? tr("不导出") : tr("开始监听时写入: %1").arg(files.join(QStringLiteral(", "))));
}

// Scrolling comes after the append, so that the bottom is that of the new rows. With the box
// unchecked the view is left where the user put it.
void BusMonitorWindow::take(const QList<BusTransaction> &batch)
{
    model->append(batch);
    if (follow_box->isChecked())
        table->scrollToBottom();
}

// Reads the monitor directly from the window's thread, without invokeMethod(), so the getters used
// here and in refresh_values() have to stay callable while the monitor works on its own thread.
void BusMonitorWindow::refresh()
{
    const MonitorCounts c = monitor_->counts();
    QString text = listening() ? tr("正在监听 %1 (不发送任何字节)").arg(monitor_->port()) : tr("未监听");
    text += QStringLiteral("  |  ")
        + tr("事务 %1, 字节 %2, 帧 %3, CRC 错误帧 %4, 噪声字节 %5, 表中保留最近 %6 条")
              .arg(c.transactions)
              .arg(c.framer.bytes)
              .arg(c.framer.frames)
              .arg(c.framer.crc_errors)
              .arg(c.framer.unframed_bytes)
              .arg(model->capacity());
    if (const QString e = monitor_->export_error(); !e.isEmpty())
        text += QStringLiteral("  |  ") + tr("导出失败: %1").arg(e);
    line_label->set_full_text(text);
    refresh_values();
}

void BusMonitorWindow::refresh_values()
{
    // One local copy serves both passes, so the row count and the rows filled agree even if the
    // monitor sees new values meanwhile. Three values of node 1 and two of node 2 make five rows.
    const auto last = monitor_->last_values();
    int rows = 0;
    for (const auto &[node, values] : last)
        rows += static_cast<int>(values.size());
    values_table->setRowCount(rows);
    int row = 0;
    for (const auto &[node, values] : last) {
        for (const auto &[key, seen] : values) {
            const QString cells[5] = {node == 0 ? tr("广播") : QString::number(node), frame_values::name(seen.value),
                                      frame_values::value_text(seen.value), seen.written ? tr("写") : tr("读"),
                                      TraceFrame::time_of_day(seen.time).toString(QStringLiteral("HH:mm:ss.zzz"))};
            for (int column = 0; column < 5; ++column) {
                // Cells are created once and then given new text, so a refresh each second does
                // not rebuild the table. Rows past the new count were already removed by
                // setRowCount().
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

// Closing a Qt window by default just hides it, and the destructor may run much later. Stopping
// here keeps a hidden window from listening on.
void BusMonitorWindow::closeEvent(QCloseEvent *event)
{
    stop_listening();
    QWidget::closeEvent(event);
}
