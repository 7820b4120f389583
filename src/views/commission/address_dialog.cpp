/*
 * Lets an engineer give new controllers their station ids one after the other. The constructor
 * builds the form from the connection's settings, options() reads it back, and start() hands the
 * result to a job that runs as a task of the host. The task leaves the widgets alone and sends
 * values through on_gui, where add_unit() takes each unit and job_ended() the final result. job_
 * is the one sign of a run in progress: start() sets it and only job_ended() clears it, so stop()
 * and reject() merely ask and wait.
 */
#include "views/commission/address_dialog.h"
#include "views/shared/on_gui.h"

#include "core/errors.h"
#include "device/serial_param.h"
#include "services/request_service.h"
#include "views/shared/file_dialog.h"
#include "views/shared/message_box.h"
#include "views/shared/view_host.h"

#include <QApplication>
#include <QBrush>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// A function rather than a constant, so tr() uses the translator installed at the time of the
// call. browse() passes the same filter to the folder lookup and to the dialog.
QString record_filter() { return AddressDialog::tr("调试记录 (*.csv)"); }
} // namespace

AddressDialog::AddressDialog(RequestService *service, ViewHost *host, const AddressingOptions &line,
                             std::function<bool()> connected, QWidget *parent)
    : QDialog(parent), service_(service), host_(host), line_(line), connected_(std::move(connected))
{
    setWindowTitle(tr("分配地址"));
    // The job holds the bus between its polls: the window waits meanwhile.
    setWindowModality(Qt::WindowModal);
    setStyleSheet(QStringLiteral("QLineEdit { padding: 2px 6px; min-height: 22px; }"));
    auto *layout = new QVBoxLayout(this);

    auto *settings = new QGroupBox(tr("新控制器"));
    auto *form = new QFormLayout(settings);
    factory_id = new QSpinBox;
    // The range goes first: a spin box starts at 0 to 99, so an id such as 120 set before it would
    // be cut to 99. The same holds for the two boxes of the id range below.
    factory_id->setRange(1, 247);
    factory_id->setValue(line.factory_id);
    form->addRow(tr("出厂站号:"), factory_id);
    factory_baud = new QLabel(tr("%1 波特 (当前连接)").arg(line.factory_baud));
    form->addRow(tr("出厂波特率:"), factory_baud);
    new_baud = new QComboBox;
    // Data 0 marks no change; options() tells it from a real rate by testing for a value above 0.
    new_baud->addItem(tr("保持不变"), 0);
    for (const Baudrate b : all_baudrates)
        new_baud->addItem(QString::number(static_cast<int>(b)), static_cast<int>(b));
    form->addRow(tr("新波特率:"), new_baud);
    auto *range = new QHBoxLayout;
    first_id = new QSpinBox;
    first_id->setRange(1, 247);
    first_id->setValue(line.first_id);
    last_id = new QSpinBox;
    last_id->setRange(1, 247);
    last_id->setValue(line.last_id);
    range->addWidget(first_id);
    range->addWidget(new QLabel(tr("到")));
    range->addWidget(last_id);
    range->addStretch();
    form->addRow(tr("分配站号:"), range);
    auto *file_row = new QHBoxLayout;
    record_path = new QLineEdit(line.record_path);
    record_path->setPlaceholderText(QStringLiteral("*.csv"));
    record_path->setMinimumWidth(300);
    browse_btn = new QPushButton(tr("浏览…"));
    file_row->addWidget(record_path, 1);
    file_row->addWidget(browse_btn);
    form->addRow(tr("调试记录:"), file_row);
    once = new QCheckBox(tr("只分配一台"));
    form->addRow(QString(), once);
    auto *note = new QLabel(tr("一次只接一台新控制器; 已分配的可以留在总线上。每台: 在出厂站号上找到它, "
                               "取范围内下一个无应答的站号, 修改站号 (和波特率) 并保存, 在新站号上读回身份, 写入记录; "
                               "然后等待下一台。"));
    note->setWordWrap(true);
    form->addRow(note);
    layout->addWidget(settings);

    next_id = new QLabel;
    layout->addWidget(next_id);
    state = new QLabel(tr("尚未开始"));
    state->setWordWrap(true);
    layout->addWidget(state);
    // Columns follow the Column enum; add_unit() places its cells by position and must keep the
    // same order.
    units = new QTableWidget(0, 7);
    units->setHorizontalHeaderLabels(
        {tr("时间"), tr("站号"), tr("波特率"), tr("名称"), tr("硬件版本"), tr("软件版本"), tr("结果")});
    units->setEditTriggers(QAbstractItemView::NoEditTriggers);
    units->verticalHeader()->hide();
    units->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    units->horizontalHeader()->setSectionResizeMode(OutcomeColumn, QHeaderView::Stretch);
    layout->addWidget(units, 1);

    auto *buttons = new QHBoxLayout;
    start_btn = new QPushButton(tr("开始"));
    stop_btn = new QPushButton(tr("停止"));
    close_btn = new QPushButton(tr("关闭"));
    buttons->addWidget(start_btn);
    buttons->addWidget(stop_btn);
    buttons->addStretch();
    buttons->addWidget(close_btn);
    layout->addLayout(buttons);

    connect(browse_btn, &QPushButton::clicked, this, &AddressDialog::browse);
    connect(start_btn, &QPushButton::clicked, this, &AddressDialog::start);
    connect(stop_btn, &QPushButton::clicked, this, &AddressDialog::stop);
    connect(close_btn, &QPushButton::clicked, this, &AddressDialog::reject);
    // Before a run the next id is the start of the range, so first_id fills both %1 and %2. During
    // a run the unit callback in start() writes this label from the job instead.
    auto show_next = [this] { next_id->setText(tr("下一个站号: %1 (范围 %2-%3)").arg(first_id->value()).arg(first_id->value()).arg(last_id->value())); };
    connect(first_id, &QSpinBox::valueChanged, this, show_next);
    connect(last_id, &QSpinBox::valueChanged, this, show_next);
    show_next();
    sync_buttons();
    resize(760, 560);
}

AddressingOptions AddressDialog::options() const
{
    // Starting from line_ keeps the connection's settings that have no editable field here,
    // factory_baud among them.
    AddressingOptions o = line_;
    o.factory_id = factory_id->value();
    if (const int rate = new_baud->currentData().toInt(); rate > 0)
        o.new_baud = rate;
    else
        o.new_baud.reset();
    o.first_id = first_id->value();
    o.last_id = last_id->value();
    // The field shows native separators while the options hold forward slashes; browse() converts
    // the other way.
    o.record_path = QDir::fromNativeSeparators(record_path->text().trimmed());
    o.once = once->isChecked();
    return o;
}

void AddressDialog::browse()
{
    const QString suggested = QStringLiteral("commissioning-%1.csv").arg(QDate::currentDate().toString(Qt::ISODate));
    QString folder = FileDialog::last_folder(this, FileDialog::Kind::Save, record_filter());
    if (folder.isEmpty())
        folder = QDir::homePath();
    const QString path = FileDialog::get_save_file_name(this, tr("调试记录"), QDir(folder).filePath(suggested),
                                                        record_filter());
    if (!path.isEmpty())
        record_path->setText(QDir::toNativeSeparators(path));
}

void AddressDialog::start()
{
    if (job_)
        return;
    // The job needs the window's open connection, so a missing callback counts as not connected.
    if (!connected_ || !connected_()) {
        MessageBox::warning(this, tr("分配地址"), tr("请先以出厂波特率连接串口"));
        return;
    }
    const AddressingOptions options = this->options();
    if (const QString problem = options.problem(); !problem.isEmpty()) {
        MessageBox::warning(this, tr("分配地址"), tr("没有开始: %1").arg(problem));
        return;
    }
    // The dialog and the task each hold a reference. The task's copy keeps the job alive after
    // job_ended() drops job_, or if the dialog is destroyed first.
    auto job = std::make_shared<AddressingJob>(*service_, options);
    job_ = job;
    done_ = 0;
    units->setRowCount(0);
    state->setText(tr("开始…"));
    sync_buttons();
    host_->log_message(tr("分配地址: 出厂站号 %1, 站号 %2-%3, 记录 %4")
                           .arg(options.factory_id)
                           .arg(options.first_id)
                           .arg(options.last_id)
                           .arg(options.record_path));

    // Turns null when the dialog is destroyed, so the task holds no dangling pointer to it.
    const QPointer<AddressDialog> self(this);
    host_->submit_task([job, self]() -> QCoro::Task<> {
        AddressingJob::Callbacks callbacks;
        callbacks.state = [self](const QString &text) { on_gui(self, [text](AddressDialog *d) { d->state->setText(text); }); };
        callbacks.unit = [self, job](const CommissionRecord &record, const NodeOutcome &) {
            // next is read as the unit is reported and travels by value, so the GUI side need not
            // ask the job while it moves on to the next unit.
            on_gui(self, [record, next = job->next_id()](AddressDialog *d) {
                d->add_unit(record);
                d->next_id->setText(
                    tr("下一个站号: %1 (范围 %2-%3)").arg(next).arg(d->first_id->value()).arg(d->last_id->value()));
            });
        };
        try {
            co_await job->run(callbacks);
        } catch (...) {
            // Without this report job_ would stay set, and the dialog could neither start again
            // nor close. The exception then goes on to whoever runs the task.
            on_gui(self, [message = QString::fromStdString(exception_message(std::current_exception())),
                          next = job->next_id()](AddressDialog *d) {
                d->job_ended(AddressingJob::End::Failed, message, next);
            });
            throw;
        }
        on_gui(self, [end = job->end(), text = job->end_text(), next = job->next_id()](AddressDialog *d) {
            d->job_ended(end, text, next);
        });
    });
}

// Runs once for each unit the job reports, good or bad. Each gets a row and a log line, but only a
// confirmed one is counted and announced by signal.
void AddressDialog::add_unit(const CommissionRecord &record)
{
    const int row = units->rowCount();
    units->insertRow(row);
    const QStringList cells{record.time.toString(QStringLiteral("HH:mm:ss")), QString::number(record.id),
                            QString::number(record.baud), record.name, record.hardware_version,
                            record.software_version, record.ok ? tr("完成") : record.outcome};
    for (int c = 0; c < cells.size(); ++c) {
        auto *item = new QTableWidgetItem(cells[c]);
        item->setToolTip(cells[c]);
        if (!record.ok)
            item->setBackground(QBrush(QColor(0xff, 0xcd, 0xd2)));
        units->setItem(row, c, item);
    }
    units->scrollToBottom();
    host_->log_message(record.ok ? tr("%1 现在应答于站号 %2 (%3 波特), 已记入 %4")
                                       .arg(record.name)
                                       .arg(record.id)
                                       .arg(record.baud)
                                       .arg(record_path->text())
                                 : record.outcome);
    if (!record.ok)
        return;
    ++done_;
    // The last argument tells whether the unit still answers at the connection's speed: on a 9600
    // line a unit left at 9600 gives true, one moved to 19200 gives false.
    emit unit_addressed(record.factory_id, record.id, record.name, record.baud == line_.factory_baud);
}

void AddressDialog::job_ended(AddressingJob::End end, const QString &text, int next)
{
    // Cleared first, since sync_buttons() and any slot of job_finished that asks running() must
    // see the run as over.
    job_.reset();
    QString said;
    switch (end) {
    case AddressingJob::End::Stopped:
    case AddressingJob::End::Running:
        said = tr("已停止: %n 台已分配", nullptr, done_);
        break;
    case AddressingJob::End::Done:
        said = tr("完成: %n 台已分配", nullptr, done_);
        break;
    default:
        // tr() puts in the count before arg() inserts the text, so a %n inside the text is left
        // alone.
        said = tr("%1 (%n 台已分配)", nullptr, done_).arg(text);
        break;
    }
    state->setText(said);
    if (end != AddressingJob::End::Stopped && end != AddressingJob::End::Done && end != AddressingJob::End::Running)
        state->setStyleSheet(QStringLiteral("color: #c62828;"));
    else
        state->setStyleSheet(QString());
    // A new start goes on where this run ended. The cap is the box's limit of 247, not the chosen
    // last id: with a range of 10 to 20 and next at 21, first_id becomes 21. A changed value also
    // refreshes the next id label through show_next.
    first_id->setValue(std::min(next, last_id->maximum()));
    host_->log_message(said);
    // The bench must see why it stopped: two units at once, a unit not done,
    // no id left, a record not saved.
    if (end == AddressingJob::End::Collision || end == AddressingJob::End::Failed || end == AddressingJob::End::NoFreeId
        || end == AddressingJob::End::RecordNotSaved)
        MessageBox::warning(this, tr("分配地址"), text);
    sync_buttons();
    emit job_finished();
}

void AddressDialog::stop()
{
    if (!job_)
        return;
    // Only a request: job_ stays set until job_ended() arrives, so the fields stay locked and a
    // second start is refused.
    job_->stop();
    state->setText(tr("正在停止…"));
    stop_btn->setEnabled(false);
}

void AddressDialog::reject()
{
    // QDialog also sends Escape and the window's close button here, so neither hides the dialog
    // during a run. Once the job has ended, it takes another close to leave.
    if (job_) {
        stop();
        return;
    }
    QDialog::reject();
}

void AddressDialog::sync_buttons()
{
    const bool busy = job_ != nullptr;
    start_btn->setEnabled(!busy);
    stop_btn->setEnabled(busy);
    // The element type is spelled out because the pointers are of different widget classes.
    // close_btn is left out: it stays usable and asks a running job to stop.
    for (QWidget *w : std::initializer_list<QWidget *>{factory_id, new_baud, first_id, last_id, record_path, browse_btn, once})
        w->setEnabled(!busy);
}
