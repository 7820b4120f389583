/*
 * Searches a serial port for a controller whose speed, parity or id is unknown and offers to
 * connect with what it found. options() turns the form into a search, start() checks it and
 * submits a task that steps through the probes. The task reports through on_gui: show_progress()
 * before each probe, add_found() for a hit, then either search_ended() or search_failed(). Those
 * last two clear running_, which locks the form and keeps the dialog open meanwhile. Rows of
 * found_list and entries of found_ share one index, on which the result text and connect_found()
 * rely.
 */
#include "views/commission/find_controller_dialog.h"
#include "views/shared/on_gui.h"

#include "core/errors.h"
#include "services/request_service.h"
#include "views/shared/message_box.h"
#include "views/shared/view_host.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <QCoro/QCoroTimer>

#include <chrono>

namespace {


// "4:05", or "1:02:03" from an hour on.
QString clock_text(double seconds)
{
    // Rounded to the nearest second before the form is chosen, so 3599.6 becomes 3600 and reads
    // 1:00:00. For 3723, 3723 / 3600 = 1, 62 % 60 = 2 and 3723 % 60 = 3 give 1:02:03.
    const auto s = static_cast<long long>(seconds + 0.5);
    if (s >= 3600)
        return QStringLiteral("%1:%2:%3").arg(s / 3600).arg(s / 60 % 60, 2, 10, QChar(u'0')).arg(s % 60, 2, 10, QChar(u'0'));
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QChar(u'0'));
}

// Turns a probe's parity letter into the word a SerialChoice carries; any letter but E and O, N
// included, becomes None.
QString parity_name(char letter)
{
    switch (letter) {
    case 'E': return QStringLiteral("Even");
    case 'O': return QStringLiteral("Odd");
    default: return QStringLiteral("None");
    }
}

} // namespace

FindControllerDialog::FindControllerDialog(RequestService *service, ViewHost *host, const SerialChoice &line,
                                           const QList<int> &known_ids, std::function<bool()> connected,
                                           QWidget *parent)
    : QDialog(parent), service_(service), host_(host), line_(line), known_ids_(known_ids),
      connected_(std::move(connected))
{
    setWindowTitle(tr("查找控制器"));
    // The search holds the port: nothing else of the window may use it meanwhile.
    setWindowModality(Qt::WindowModal);
    setStyleSheet(QStringLiteral(
        "QLineEdit { padding: 2px 6px; min-height: 22px; }"
        "QProgressBar { border: 1px solid #b0bec5; border-radius: 4px; background-color: #f5f5f5;"
        " text-align: center; min-height: 20px; color: #263238; }"
        "QProgressBar::chunk { background-color: #90caf9; border-radius: 3px; }"));
    auto *layout = new QVBoxLayout(this);

    auto *settings = new QGroupBox(tr("查找范围"));
    auto *form = new QFormLayout(settings);
    port_edit = new QLineEdit(line.port);
    port_edit->setMinimumWidth(260);
    form->addRow(tr("串口:"), port_edit);

    auto *bauds = new QGridLayout;
    const QList<int> rates = FindOptions::likeliest_bauds();
    for (int i = 0; i < rates.size(); ++i) {
        auto *box = new QCheckBox(QString::number(rates[i]));
        box->setChecked(true);
        baud_boxes << box;
        // Seven boxes to a row: index 8 lands in row 1, column 1. baud_boxes keeps the order of
        // the list, and options() passes the ticked rates on in that order.
        bauds->addWidget(box, i / 7, i % 7);
    }
    form->addRow(tr("波特率:"), bauds);

    auto *parities = new QHBoxLayout;
    parity_n = new QCheckBox(QStringLiteral("N"));
    parity_n->setChecked(true);
    parity_e = new QCheckBox(QStringLiteral("E"));
    parity_o = new QCheckBox(QStringLiteral("O"));
    for (QCheckBox *box : {parity_n, parity_e, parity_o})
        parities->addWidget(box);
    parities->addStretch();
    form->addRow(tr("校验:"), parities);

    auto *ids = new QHBoxLayout;
    first_id = new QSpinBox;
    first_id->setRange(FindOptions::lowest_id, FindOptions::highest_id);
    first_id->setValue(FindOptions::lowest_id);
    last_id = new QSpinBox;
    last_id->setRange(FindOptions::lowest_id, FindOptions::highest_id);
    last_id->setValue(FindOptions::highest_id);
    ids->addWidget(first_id);
    ids->addWidget(new QLabel(tr("到")));
    ids->addWidget(last_id);
    ids->addStretch();
    form->addRow(tr("站号:"), ids);

    turnaround = new QSpinBox;
    turnaround->setRange(FindOptions::min_turnaround_ms, FindOptions::max_turnaround_ms);
    turnaround->setValue(FindOptions::default_turnaround_ms);
    turnaround->setSuffix(QStringLiteral(" ms"));
    turnaround->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    turnaround->setToolTip(tr("控制器收到请求后开始应答前的时间; 每个探测等待请求和应答在该波特率下的传输时间再加上它"));
    form->addRow(tr("应答间隔:"), turnaround);
    find_all = new QCheckBox(tr("找到后继续, 查找全部"));
    form->addRow(QString(), find_all);
    QStringList known;
    for (const int id : known_ids_)
        known << QString::number(id);
    auto *note = new QLabel(known.isEmpty()
                                ? tr("先在每种设置下试站号 1, 再逐个设置试其他站号; 每个站号只等一次, 等待时间按波特率计算。")
                                : tr("先在每种设置下试站号 1 和上次扫描找到的站号 (%1), 再逐个设置试其他站号; 每个站号只等一次, "
                                     "等待时间按波特率计算。")
                                      .arg(known.join(QStringLiteral(", "))));
    note->setWordWrap(true);
    form->addRow(note);
    layout->addWidget(settings);

    trying = new QLabel(tr("尚未开始"));
    layout->addWidget(trying);
    progress = new QProgressBar;
    // Not 0 to 0, which Qt draws as a moving busy bar; 0 of 1 reads as empty until the first probe
    // brings the real total.
    progress->setRange(0, 1);
    progress->setValue(0);
    layout->addWidget(progress);
    time_left = new QLabel;
    layout->addWidget(time_left);
    result = new QLabel;
    result->setWordWrap(true);
    result->setStyleSheet(QStringLiteral("font-weight: bold;"));
    layout->addWidget(result);
    found_list = new QListWidget;
    found_list->setMaximumHeight(90);
    layout->addWidget(found_list);

    auto *buttons = new QHBoxLayout;
    start_btn = new QPushButton(tr("开始查找"));
    stop_btn = new QPushButton(tr("停止"));
    connect_btn = new QPushButton(tr("以此设置连接"));
    connect_btn->setToolTip(tr("用找到的波特率和校验连接, 并扫描站点"));
    close_btn = new QPushButton(tr("关闭"));
    buttons->addWidget(start_btn);
    buttons->addWidget(stop_btn);
    buttons->addStretch();
    buttons->addWidget(connect_btn);
    buttons->addWidget(close_btn);
    layout->addLayout(buttons);

    connect(start_btn, &QPushButton::clicked, this, &FindControllerDialog::start);
    connect(stop_btn, &QPushButton::clicked, this, &FindControllerDialog::stop);
    connect(connect_btn, &QPushButton::clicked, this, &FindControllerDialog::connect_found);
    connect(close_btn, &QPushButton::clicked, this, &FindControllerDialog::reject);
    // Clearing the list reports row -1, hence the lower bound. sync_buttons() is needed here
    // because connect_btn depends on the selected row.
    connect(found_list, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && row < int(found_.size()))
            result->setText(FindOperation::describe(found_[row]));
        sync_buttons();
    });
    sync_buttons();
    resize(640, 0);
}

FindOptions FindControllerDialog::options() const
{
    FindOptions o;
    // Emptied first so that only ticked boxes count, whatever a new FindOptions holds. With N and
    // E ticked, parities becomes "NE"; with none ticked it stays empty.
    o.bauds.clear();
    for (QCheckBox *box : baud_boxes)
        if (box->isChecked())
            o.bauds << box->text().toInt();
    o.parities.clear();
    for (QCheckBox *box : {parity_n, parity_e, parity_o})
        if (box->isChecked())
            o.parities += box->text();
    o.first_id = first_id->value();
    o.last_id = last_id->value();
    o.likely_ids = known_ids_;
    o.turnaround_ms = turnaround->value();
    // Data and stop bits are not searched: they come from the serial settings, the stop bits
    // turned from text into a number ("1.5" into 1.5).
    o.data_bits = line_.databits;
    o.stop_bits = line_.stopbits.toDouble();
    o.all = find_all->isChecked();
    return o;
}

void FindControllerDialog::start()
{
    if (running_)
        return;
    if (connected_ && connected_()) {
        MessageBox::warning(this, tr("查找控制器"), tr("总线已连接: 查找要逐个设置打开串口, 请先断开"));
        return;
    }
    const FindOptions options = this->options();
    const QString port = port_edit->text().trimmed();
    QString problem = options.problem();
    // A refused port replaces a problem with the options, so the message gives one reason at a
    // time.
    if (const auto refusal = FindOperation::port_refusal(port))
        problem = *refusal;
    if (!problem.isEmpty()) {
        MessageBox::warning(this, tr("查找控制器"), tr("没有开始查找: %1").arg(problem));
        return;
    }
    found_.clear();
    found_list->clear();
    result->clear();
    running_ = true;
    trying->setToolTip(QString());
    // A new flag for each run, shared with that run's task: a stop meant for one search cannot end
    // a later one, and the flag outlives the dialog if the task does.
    stop_ = std::make_shared<std::atomic<bool>>(false);
    sync_buttons();
    host_->log_message(tr("查找控制器: %1 上的 %2 种波特率, 校验 %3, 站号 %4-%5")
                           .arg(port)
                           .arg(options.bauds.size())
                           .arg(options.parities)
                           .arg(options.first_id)
                           .arg(options.last_id));

    const QPointer<FindControllerDialog> self(this);
    // Copied to a local because capturing service_ would capture this, and the task may outlive
    // the dialog.
    RequestService *service = service_;
    const std::shared_ptr<std::atomic<bool>> stop = stop_;
    host_->submit_task([service, port, options, self, stop]() -> QCoro::Task<> {
        using Clock = std::chrono::steady_clock;
        const auto started = Clock::now();
        auto gave_way = started;
        try {
            FindOperation find(*service, port, options);
            while (!find.finished() && !*stop) {
                // Dereferencing relies on finished() having been false just above. next() is read
                // before step() so that the dialog names the probe about to run.
                const FindProbe probe = *find.next();
                const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
                on_gui(self, [done = find.done(), total = find.total(), probe, left = find.seconds_left(),
                              elapsed](FindControllerDialog *d) { d->show_progress(done, total, probe, left, elapsed); });
                if (const auto found = find.step())
                    on_gui(self, [f = *found](FindControllerDialog *d) { d->add_found(f); });
                // Gives the other tasks their turn now and then.
                if (Clock::now() - gave_way > std::chrono::milliseconds(200)) {
                    // step() is a plain call and not awaited, so without this the loop would keep
                    // its thread to itself until the search ends. Even a sleep of 0 goes back
                    // through the event loop, and the 200 ms gap limits it to about five breaks a
                    // second.
                    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
                    gave_way = Clock::now();
                }
            }
            // A stop pressed during the very last probe still counts as finished, because nothing
            // was left to try.
            const bool stopped = *stop && !find.finished();
            on_gui(self, [stopped, probed = find.done(), refused = find.refused_settings()](FindControllerDialog *d) {
                d->search_ended(stopped, probed, refused);
            });
        } catch (...) {
            // Without this report running_ would stay true and the dialog could not be closed. The
            // exception then goes on to whoever runs the task.
            on_gui(self, [message = QString::fromStdString(exception_message(std::current_exception()))](
                             FindControllerDialog *d) { d->search_failed(message); });
            throw;
        }
    });
}

void FindControllerDialog::show_progress(int done, int total, const FindProbe &probe, double seconds_left,
                                         double elapsed)
{
    trying->setText(tr("正在尝试: %1, 站号 %2")
                        .arg(probe.setting.text(line_.databits, line_.stopbits.toDouble()))
                        .arg(probe.id));
    progress->setRange(0, total);
    progress->setValue(done);
    // Kept because search_ended() and search_failed() are given no time of their own. It is taken
    // before the probe, so the closing time leaves out the last probe's duration.
    elapsed_ = elapsed;
    time_left->setText(tr("已用 %1, 剩余最多约 %2").arg(clock_text(elapsed), clock_text(seconds_left)));
}

void FindControllerDialog::add_found(const FindOperation::Found &found)
{
    // Stored before the row is selected, because selecting row 0 runs the handler that reads
    // found_[0]. Later hits leave an existing selection alone.
    found_.push_back(found);
    const QString text = FindOperation::describe(found);
    found_list->addItem(text);
    host_->log_message(text);
    if (found_list->currentRow() < 0)
        found_list->setCurrentRow(0);
}

void FindControllerDialog::search_ended(bool stopped, int probed, const QStringList &refused)
{
    running_ = false;
    // The last progress report went out before the last probe, so a finished search fills the bar
    // here; a stopped one leaves it where it stood.
    if (!stopped)
        progress->setValue(progress->maximum());
    QString said = stopped ? tr("已停止: 试过 %1 个探测").arg(probed) : tr("查找结束: 试过 %1 个探测").arg(probed);
    if (found_.empty())
        said += tr(", 没有控制器应答");
    // The settings the port refused can be many: counted on the line, each
    // with its reason in the tooltip and the log.
    QString shown = said;
    if (!refused.isEmpty()) {
        shown += tr("; 串口不接受 %n 种设置, 未试 (详见提示)", nullptr, int(refused.size()));
        said += tr("; 串口不接受、未试的设置: %1").arg(refused.join(QStringLiteral("; ")));
    }
    trying->setText(shown);
    trying->setToolTip(refused.join(u'\n'));
    time_left->setText(tr("用时 %1").arg(clock_text(elapsed_)));
    if (found_.empty())
        result->setText(tr("没有找到控制器"));
    host_->log_message(said);
    sync_buttons();
    emit search_finished();
}

void FindControllerDialog::search_failed(const QString &message)
{
    // Hits made before the failure stay listed, so sync_buttons() can still enable connecting to
    // one of them.
    running_ = false;
    trying->setText(tr("查找中断: %1").arg(message));
    time_left->setText(tr("用时 %1").arg(clock_text(elapsed_)));
    sync_buttons();
    emit search_finished();
}

void FindControllerDialog::stop()
{
    // The task reads the flag between probes. running_ stays true until its final report, so
    // start() keeps refusing until then.
    if (!running_ || !stop_)
        return;
    *stop_ = true;
    trying->setText(tr("正在停止 (当前探测完成后)…"));
    stop_btn->setEnabled(false);
}

void FindControllerDialog::connect_found()
{
    const int row = found_list->currentRow();
    if (running_ || row < 0 || row >= int(found_.size()))
        return;
    const FindOperation::Found &f = found_[row];
    // Starting from line_ keeps the settings that were not searched, such as data and stop bits.
    // Speed and parity come from the hit, with 'E' becoming Even.
    SerialChoice choice = line_;
    choice.port = port_edit->text().trimmed();
    choice.baudrate = f.setting.baud;
    choice.parity = parity_name(f.setting.parity);
    emit connect_requested(choice);
    accept();
}

void FindControllerDialog::reject()
{
    // QDialog routes Escape and the window's close button here as well, and ignores the close
    // while the dialog stays visible. Another close is needed once the search has ended.
    if (running_) {
        stop();
        return;
    }
    QDialog::reject();
}

// To be called after a change of running_ or of the selected row. Connecting needs both an idle
// search and a selected hit; close_btn is left out, since it also stops a search.
void FindControllerDialog::sync_buttons()
{
    start_btn->setEnabled(!running_);
    stop_btn->setEnabled(running_);
    connect_btn->setEnabled(!running_ && found_list->currentRow() >= 0);
    for (QWidget *w : std::initializer_list<QWidget *>{port_edit, parity_n, parity_e, parity_o, first_id, last_id,
                                                       turnaround, find_all})
        w->setEnabled(!running_);
    for (QCheckBox *box : baud_boxes)
        box->setEnabled(!running_);
}
