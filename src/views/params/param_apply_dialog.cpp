/*
 * Sends one parameter set to a choice of stations, or just compares it with them, and lists one
 * result row per station reported. A request runs from begin(), which gets the set from the panel
 * or from a file read on a pool thread, to apply_set(), which checks and confirms it and submits a
 * job to the host. The job runs as a submitted task and reports through on_gui to add_result() and
 * then run_ended(). The members job_, loading_ and saving_ say what is under way; they gate new
 * requests and closing, and sync_buttons() has to follow each change of them. Results stay until
 * the next run, for the CSV file and the power-down save.
 */
#include "core/csv_field.h"
#include "core/errors.h"
#include "core/pool_call.h"
#include "core/whole_file.h"
#include "views/params/param_apply_dialog.h"
#include "views/shared/on_gui.h"

#include "services/operations/node_operations.h"
#include "services/operations/outcome_text.h"
#include "services/operations/param_check.h"
#include "services/request_service.h"
#include "views/motor/motion_param_panel.h"
#include "views/shared/file_dialog.h"
#include "views/shared/message_box.h"
#include "views/shared/view_host.h"

#include <QApplication>
#include <QBrush>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColor>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

ParamApplyDialog::ParamApplyDialog(RequestService *service, ViewHost *host, const Stations &listed,
                                   std::function<ParamFile()> panel_set, QWidget *parent)
    : QDialog(parent), service_(service), host_(host), panel_set_(std::move(panel_set))
{
    setWindowTitle(tr("应用到站点"));
    // Opened from the motor view, whose style sheet pads its fields for
    // short numbers: the path needs the room of a whole line of text, and
    // the progress bar a frame and a chunk that show against white.
    setStyleSheet(QStringLiteral(
        "QLineEdit { padding: 2px 6px; min-height: 22px; }"
        "QProgressBar { border: 1px solid #b0bec5; border-radius: 4px; background-color: #f5f5f5;"
        " text-align: center; min-height: 20px; color: #263238; }"
        "QProgressBar::chunk { background-color: #90caf9; border-radius: 3px; }"));
    auto *layout = new QVBoxLayout(this);

    auto *top = new QHBoxLayout;
    auto *station_box = new QGroupBox(tr("站点"));
    auto *station_layout = new QVBoxLayout(station_box);
    stations = new QListWidget;
    for (const Station &station : listed) {
        // The first entry with an id wins and later duplicates are dropped, so checked_nodes()
        // cannot name a station twice. The texts kept in entries_ also name the stations in
        // questions and results.
        if (entries_.contains(station.id))
            continue;
        entries_.insert(station.id, station.text());
        auto *item = new QListWidgetItem(station.text(), stations);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        // The id travels with the item, so the selection methods need not parse it out of the
        // displayed text.
        item->setData(Qt::UserRole, station.id);
    }
    station_layout->addWidget(stations);
    top->addWidget(station_box, 1);

    auto *source_box = new QGroupBox(tr("参数来源"));
    auto *source_layout = new QVBoxLayout(source_box);
    from_file = new QRadioButton(tr("参数文件"));
    from_panel = new QRadioButton(tr("当前参数面板"));
    auto *sources = new QButtonGroup(this);
    sources->addButton(from_file);
    sources->addButton(from_panel);
    from_file->setChecked(true);
    // Calling an empty std::function throws, so the panel choice is disabled when the caller
    // supplied no function.
    from_panel->setEnabled(bool(panel_set_));
    auto *file_row = new QHBoxLayout;
    file_path = new QLineEdit;
    file_path->setPlaceholderText(QStringLiteral("*.xqtparams"));
    file_path->setMinimumWidth(280); // room for a path, shown whole in its tip
    // textChanged also fires for setText(), so the tip follows a path chosen in browse() as well
    // as a typed one.
    connect(file_path, &QLineEdit::textChanged, file_path, [this](const QString &text) { file_path->setToolTip(text); });
    browse_btn = new QPushButton(tr("浏览…"));
    file_row->addWidget(file_path, 1);
    file_row->addWidget(browse_btn);
    source_layout->addWidget(from_file);
    source_layout->addLayout(file_row);
    source_layout->addWidget(from_panel);
    include_position = new QCheckBox(tr("同时写入位置计数器 (MOTOR_POSITION)"));
    include_position->setToolTip(tr("默认不写: 保存的位置会让正在运行的电机的计数器回到旧值"));
    source_layout->addWidget(include_position);
    auto *note = new QLabel(tr("文件中没有的参数保持站点原值；站点没有的参数 (例如 0 型站点的闭环参数) 不写入并在结果中列出。"));
    note->setWordWrap(true);
    source_layout->addWidget(note);
    source_layout->addStretch();
    top->addWidget(source_box, 2);
    layout->addLayout(top);

    progress = new QProgressBar;
    // A range of 0 to 0 would make QProgressBar show a moving busy indicator; 0 to 1 with value 0
    // shows an empty bar until a run sets the real range.
    progress->setRange(0, 1);
    progress->setValue(0);
    layout->addWidget(progress);
    state = new QLabel;
    state->setWordWrap(true);
    layout->addWidget(state);

    result_table = new QTableWidget(0, 4);
    // add_result() fills its cells in this order, so a column added or moved here has to change
    // there too.
    result_table->setHorizontalHeaderLabels({tr("站点"), tr("已写入"), tr("已校验"), tr("差异")});
    result_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    result_table->verticalHeader()->hide();
    result_table->horizontalHeader()->setSectionResizeMode(StationColumn, QHeaderView::ResizeToContents);
    result_table->horizontalHeader()->setSectionResizeMode(DifferencesColumn, QHeaderView::Stretch);
    layout->addWidget(result_table, 1);

    auto *buttons = new QHBoxLayout;
    apply_btn = new QPushButton(tr("应用"));
    check_btn = new QPushButton(tr("仅检查"));
    check_btn->setToolTip(tr("读取站点的这些参数并与来源比较, 不写入任何内容"));
    cancel_btn = new QPushButton(tr("取消"));
    csv_btn = new QPushButton(tr("保存 CSV…"));
    power_down_btn = new QPushButton(tr("掉电保存…"));
    power_down_btn->setToolTip(tr("让已写入的站点把参数保存到掉电存储 (先确认)"));
    close_btn = new QPushButton(tr("关闭"));
    buttons->addWidget(apply_btn);
    buttons->addWidget(check_btn);
    buttons->addWidget(cancel_btn);
    buttons->addStretch();
    buttons->addWidget(csv_btn);
    buttons->addWidget(power_down_btn);
    buttons->addWidget(close_btn);
    layout->addLayout(buttons);

    connect(browse_btn, &QPushButton::clicked, this, &ParamApplyDialog::browse);
    connect(apply_btn, &QPushButton::clicked, this, &ParamApplyDialog::start);
    connect(check_btn, &QPushButton::clicked, this, &ParamApplyDialog::start_check);
    connect(cancel_btn, &QPushButton::clicked, this, &ParamApplyDialog::cancel);
    connect(csv_btn, &QPushButton::clicked, this, &ParamApplyDialog::save_csv);
    connect(power_down_btn, &QPushButton::clicked, this, &ParamApplyDialog::save_power_down);
    // Escape and the window's own close button also end in reject(), so its rules for a running
    // job hold however the user closes the dialog.
    connect(close_btn, &QPushButton::clicked, this, &ParamApplyDialog::reject);
    // textEdited fires for typing but not for setText(), which is why browse() selects the file
    // source itself.
    connect(file_path, &QLineEdit::textEdited, this, [this] { from_file->setChecked(true); });
    sync_buttons();
    resize(720, 520);
}

// Gives the ids in list order, which is also the order in which the confirmation names them.
QList<int> ParamApplyDialog::checked_nodes() const
{
    QList<int> nodes;
    for (int row = 0; row < stations->count(); ++row)
        if (stations->item(row)->checkState() == Qt::Checked)
            nodes << stations->item(row)->data(Qt::UserRole).toInt();
    return nodes;
}

// Replaces the whole selection: stations not in nodes lose their tick, and ids that are not in the
// list are ignored.
void ParamApplyDialog::check_nodes(const QList<int> &nodes)
{
    for (int row = 0; row < stations->count(); ++row) {
        QListWidgetItem *item = stations->item(row);
        item->setCheckState(nodes.contains(item->data(Qt::UserRole).toInt()) ? Qt::Checked : Qt::Unchecked);
    }
}

// An id without an entry still gets a readable name: node 7 becomes "#7".
QString ParamApplyDialog::station_text(int node) const
{
    return entries_.value(node, QStringLiteral("#%1").arg(node));
}

void ParamApplyDialog::browse()
{
    const QString path = FileDialog::get_open_file_name(this, tr("选择参数文件"), {}, tr("参数文件 (*.xqtparams)"));
    // An empty path means the file dialog was cancelled; the path and the chosen source stay as
    // they were.
    if (path.isEmpty())
        return;
    file_path->setText(QDir::toNativeSeparators(path));
    from_file->setChecked(true);
}

void ParamApplyDialog::start() { begin(false); }

void ParamApplyDialog::start_check() { begin(true); }

// Shared entry of apply and check. While something is under way it returns silently; a request
// turned down for its content shows a message and emits apply_refused(), so a listener learns that
// no run will follow.
void ParamApplyDialog::begin(bool check_only)
{
    if (job_ || saving_ || loading_)
        return;
    const QList<int> nodes = checked_nodes();
    if (nodes.isEmpty()) {
        MessageBox::warning(this, tr("应用到站点"), tr("请勾选至少一个站点"));
        emit apply_refused();
        return;
    }
    // The panel's set is taken at once, in this call, so it holds the values of the moment of the
    // click. An exception from it ends the request before a job exists.
    if (from_panel->isChecked()) {
        std::optional<ParamFile> set;
        try {
            set = panel_set_();
        } catch (const std::exception &e) {
            MessageBox::warning(this, tr("应用到站点"), tr("没有发送任何数据: %1").arg(QString::fromStdString(e.what())));
            emit apply_refused();
            return;
        }
        apply_set(*set, nodes, check_only);
        return;
    }
    if (file_path->text().trimmed().isEmpty()) {
        MessageBox::warning(this, tr("应用到站点"), tr("请选择参数文件"));
        emit apply_refused();
        return;
    }
    // The file is read and checked on a pool thread: the window stays live
    // (a stop goes through) while a large file is read.
    const QString path = QDir::fromNativeSeparators(file_path->text().trimmed());
    // Set before sync_buttons(), which reads it. Until the continuation clears it, begin() refuses
    // a second request and reject() keeps the dialog open.
    loading_ = true;
    state->setText(tr("正在读取参数文件…"));
    sync_buttons();
    // The pool lambda holds just its own copy of the path and touches no widget. The stations and
    // the mode are captured now, so the run uses those of the click, however long the read takes.
    call_in_pool(this, [path] { return ParamFile::load(path); },
                 [path, nodes, check_only](ParamApplyDialog *d, PoolOutcome<ParamFile> read) {
                     // Has to be cleared before sync_buttons(), which would otherwise leave the
                     // buttons disabled after a failed read, where no run follows to refresh them.
                     d->loading_ = false;
                     d->state->clear();
                     d->sync_buttons();
                     if (read.failure) {
                         MessageBox::warning(d, tr("应用到站点"),
                                             tr("没有发送任何数据: %1")
                                                 .arg(QString::fromStdString(exception_message(read.failure))));
                         emit d->apply_refused();
                         return;
                     }
                     // Reached only after a successful load, so a path that could not be read is
                     // not remembered.
                     FileDialog::remember(path);
                     d->apply_set(*read.value, nodes, check_only);
                 });
}

void ParamApplyDialog::apply_set(const ParamFile &set, const QList<int> &nodes, bool check_only)
{
    // Tested again because a set from a file arrives here some time after begin() made its own
    // test.
    if (job_ || saving_)
        return;
    // Shared between the dialog, which needs the job for cancel(), and the submitted task, which
    // may outlive the dialog. The position box is read here, so ticking it during the run changes
    // nothing.
    auto job = std::make_shared<ParamApplyJob>(service_, set, nodes, include_position->isChecked());
    job->set_check_only(check_only);
    // The whole set is checked before anything goes out on the bus.
    if (const QStringList problems = job->problems(); !problems.isEmpty()) {
        MessageBox::warning(this, tr("应用到站点"),
                            tr("以下参数超出寄存器范围，没有发送任何数据:\n%1").arg(problems.join(u'\n')));
        emit apply_refused();
        return;
    }
    // Nothing goes out before the user has seen where it goes and what. The
    // question closes, with nothing sent, when one of the stations leaves
    // the list meanwhile. A check writes nothing and asks nothing.
    if (!check_only
        && MessageBox::question(this, tr("应用到站点"), confirmation(set, nodes), nodes) != QMessageBox::Yes) {
        emit apply_refused();
        return;
    }

    job_ = job;
    // add_result(), failure_text() and run_ended() choose their wording by this flag, so it has to
    // be set before the task can report. The old results go at the same time, since they may
    // belong to the other mode.
    checking_ = check_only;
    results_.clear();
    result_table->setRowCount(0);
    // A check counts one step per station and an apply two: three stations give a range of 3 or 6.
    progress->setRange(0, (check_only ? 1 : 2) * int(nodes.size()));
    progress->setValue(0);
    state->setText(check_only ? tr("正在读取并比较 (不写入)…") : tr("正在检查站点的设备类型…"));
    sync_buttons();

    // The task must not use the dialog directly, as it may be destroyed during the run. A QPointer
    // turns null when that happens, and the widget work is passed through on_gui.
    const QPointer<ParamApplyDialog> self(this);
    host_->submit_call([job, self] {
        ParamApplyJob::Callbacks callbacks;
        callbacks.progress = [self](int done, int total) {
            on_gui(self, [done, total](ParamApplyDialog *d) {
                d->progress->setValue(done);
                // The first half of an apply's steps belongs to the device type check. With a
                // total of 6, the text changes to writing once done reaches 3; a check keeps its
                // text throughout.
                if (!d->checking_ && done * 2 >= total)
                    d->state->setText(tr("正在写入并校验…"));
            });
        };
        callbacks.result = [self](const ParamApplyResult &r) {
            // The result is captured by value, because the GUI call may run after the job has
            // moved on and the reference is no longer valid.
            on_gui(self, [r](ParamApplyDialog *d) { d->add_result(r); });
        };
        try {
            job->run(callbacks);
        } catch (...) {
            // run_ended() has to be posted on this path too: it is what resets job_, and with job_
            // still set the dialog would neither start another run nor close. The exception then
            // goes on to the host's call.
            on_gui(self, [cancelled = job->cancelled()](ParamApplyDialog *d) { d->run_ended(cancelled); });
            throw;
        }
        on_gui(self, [cancelled = job->cancelled()](ParamApplyDialog *d) { d->run_ended(cancelled); });
    });
}

QString ParamApplyDialog::confirmation(const ParamFile &set, const QList<int> &nodes) const
{
    QStringList stations;
    for (const int node : nodes)
        stations << station_text(node);
    // What is written: the panel's parameters, named by its labels. The
    // motion pages' values of a file are not written by an apply.
    QStringList values;
    QStringList not_written;
    for (const ParamField &field : ParamFile::fields()) {
        const QString group = QString::fromLatin1(field.group);
        const QString name = QString::fromLatin1(field.name);
        const auto v = set.value(group, name);
        // A parameter missing from the set is left out of both lists, as the station keeps its own
        // value.
        if (!v)
            continue;
        if (group != QLatin1String("motor"))
            not_written << name + u'=' + QString::number(*v);
        // The position counter goes only when asked for.
        else if (name == QLatin1String("motor_position") && !include_position->isChecked())
            not_written << MotionParamPanel::field_label(name) + u'=' + QString::number(*v);
        else
            values << MotionParamPanel::field_label(name) + u'=' + QString::number(*v);
    }
    // The count covers just the values to be written. For 12 motor parameters including the
    // position, with the box not ticked, it says 11 and the position appears under the part not
    // written.
    QString text = tr("把以下 {count} 个参数写入这些站点并读回校验?\n\n站点: {stations}\n\n参数: {values}")
                       .replace(QStringLiteral("{count}"), QString::number(values.size()))
                       .replace(QStringLiteral("{stations}"), stations.join(QStringLiteral(", ")))
                       .replace(QStringLiteral("{values}"), values.join(QStringLiteral(", ")));
    if (!not_written.isEmpty())
        text += QStringLiteral("\n\n") + tr("不写入: %1").arg(not_written.join(QStringLiteral(", ")));
    return text;
}

void ParamApplyDialog::cancel()
{
    if (!job_)
        return;
    // This is a request, not the end: job_ stays set until run_ended(), and results may still
    // arrive until then. Disabling the button shows that the request was taken.
    job_->cancel();
    state->setText(tr("正在取消 (当前站点完成后停止)…"));
    cancel_btn->setEnabled(false);
}

void ParamApplyDialog::add_result(const ParamApplyResult &r)
{
    results_.push_back(r);
    const int row = result_table->rowCount();
    result_table->insertRow(row);
    QStringList notes;
    // The notes run from the reason of failure through the differences to the skipped parameters,
    // so the cause comes first in the cell.
    if (const QString why = failure_text(r); !why.isEmpty())
        notes << why;
    notes << r.differences;
    if (!r.skipped.isEmpty())
        notes << (checking_ ? tr("站点没有，未检查: %1") : tr("站点没有，未写入: %1")).arg(r.skipped.join(QStringLiteral(", ")));
    // Written: the writes the controller confirmed by their echo, of those
    // planned; a check writes nothing and says so.
    const QString written = checking_ ? tr("仅检查") : QStringLiteral("%1 / %2").arg(r.acknowledged).arg(r.planned);
    // A check tells a node that differs from one that could not be read.
    const bool differs = !r.outcome.ok() && r.outcome.first_failure()->kind == FailureKind::Differs;
    const QString verified = checking_ ? (r.verified ? tr("相同") : differs ? tr("不同") : tr("未检查"))
                                       : (r.verified ? tr("是") : tr("否"));
    const QStringList cells{station_text(r.node), written, verified, notes.join(QStringLiteral("; "))};
    for (int c = 0; c < cells.size(); ++c) {
        auto *item = new QTableWidgetItem(cells[c]);
        item->setToolTip(cells[c]);
        // In a check a station that merely differs is coloured as well, not just one that failed
        // to answer.
        if (!r.verified)
            item->setBackground(QBrush(QColor(0xff, 0xcd, 0xd2)));
        result_table->setItem(row, c, item);
    }
}

// Serves both the table and the CSV text, so they give the same reason. It depends on checking_,
// which keeps the mode of the last run; apply_set() clears the results whenever it sets that flag,
// so the two stay matched.
QString ParamApplyDialog::failure_text(const ParamApplyResult &r) const
{
    if (!r.failed())
        return {};
    if (checking_)
        return ParamCheck::describe(ParamCheck::Result{r.outcome, r.device_type, {}});
    return OutcomeText::describe(r.outcome);
}

QString ParamApplyDialog::results_csv() const
{
    // The header and the yes and no values are not translated, so the format stays the same in any
    // interface language. The row below has to keep this column order.
    QString text = QStringLiteral("node,device_type,written,of,verified,skipped,differences,error\n");
    for (const ParamApplyResult &r : results_) {
        const QStringList row{QString::number(r.node),
                              r.device_type ? QString::number(*r.device_type) : QString(),
                              QString::number(r.acknowledged),
                              QString::number(r.planned),
                              r.verified ? QStringLiteral("yes") : QStringLiteral("no"),
                              r.skipped.join(u' '),
                              r.differences.join(QStringLiteral("; ")),
                              failure_text(r)};
        QStringList fields;
        for (const QString &f : row)
            fields << csv_field(f);
        text += fields.join(u',') + u'\n';
    }
    return text;
}

void ParamApplyDialog::run_ended(bool cancelled)
{
    // Comes first because sync_buttons() below takes the dialog as busy while job_ is set.
    job_.reset();
    int verified = 0;
    for (const ParamApplyResult &r : results_)
        verified += r.verified;
    // Counted from the results received, not from the stations chosen. If 5 were chosen and a
    // cancelled run reported 3, of which 2 verified, this gives 1 failed; the other 2 are covered
    // by the text for the rest.
    const int failed = int(results_.size()) - verified;
    // A cancelled or failed run may stop short of the maximum; the bar is filled so that it does
    // not look as if work were still going on.
    progress->setValue(progress->maximum());
    // tr() fills %n with the verified count and picks the plural form by it; arg() then fills %1
    // with the failed count.
    if (checking_)
        state->setText(cancelled ? tr("检查已取消: %n 个站点与来源相同, %1 个不同或无应答, 其余未检查", nullptr, verified).arg(failed)
                                 : tr("检查完成 (没有写入): %n 个站点与来源相同, %1 个不同或无应答", nullptr, verified).arg(failed));
    else
        state->setText(cancelled ? tr("已取消: %n 个站点已校验, %1 个失败, 其余未处理", nullptr, verified).arg(failed)
                                 : tr("完成: %n 个站点已校验, %1 个失败", nullptr, verified).arg(failed));
    sync_buttons();
    // Emitted last, so a listener finds the summary, the buttons and job_ already in their final
    // state.
    emit apply_finished();
}

// Derives the buttons from the flags and the results instead of switching them one by one, so it
// can be called at any time. Saving the CSV needs only results and no running job, so it stays
// possible during a power-down save.
void ParamApplyDialog::sync_buttons()
{
    const bool busy = job_ || saving_ || loading_;
    bool any_written = false;
    for (const ParamApplyResult &r : results_)
        any_written |= r.written();
    apply_btn->setEnabled(!busy);
    check_btn->setEnabled(!busy);
    cancel_btn->setEnabled(job_ != nullptr);
    csv_btn->setEnabled(!job_ && !results_.empty());
    power_down_btn->setEnabled(!busy && any_written);
    stations->setEnabled(!busy);
}

void ParamApplyDialog::save_csv()
{
    const QString path = FileDialog::get_save_file_name(this, tr("保存结果"), QString(), tr("CSV 文件 (*.csv)"));
    if (path.isEmpty())
        return;
    // write_whole_file returns an empty text on success and the reason otherwise; the path is
    // remembered only after a successful write.
    if (const QString reason = write_whole_file(path, results_csv().toUtf8()); !reason.isEmpty())
        MessageBox::warning(this, tr("保存结果"), tr("无法写入 %1: %2").arg(path, reason));
    else
        FileDialog::remember(path);
}

void ParamApplyDialog::save_power_down()
{
    QList<int> nodes;
    // Goes by written() alone: a station that took writes but failed verification is included, and
    // the question names it before anything is sent.
    for (const ParamApplyResult &r : results_)
        if (r.written())
            nodes << r.node;
    if (nodes.isEmpty() || job_ || saving_)
        return;
    QStringList names;
    for (int node : nodes)
        names << station_text(node);
    if (MessageBox::question(this, tr("掉电保存"),
                             tr("让以下站点把当前参数保存到掉电存储?\n%1").arg(names.join(u'\n')), nodes)
        != QMessageBox::Yes)
        return;
    // Set only after the user agreed, and before the task is submitted, so that no apply can begin
    // and the dialog cannot close while stations are saving.
    saving_ = true;
    sync_buttons();
    state->setText(tr("正在掉电保存…"));
    const QPointer<ParamApplyDialog> self(this);
    // Copied into locals so that the lambda captures these pointers and not the dialog, which the
    // task reaches through self alone.
    RequestService *service = service_;
    ViewHost *host = host_;
    host_->submit_call([service, host, nodes, self] {
        // Each station's failure is also told as any operation's; the
        // dialog's line sums them up.
        QStringList failed;
        for (int node : nodes) {
            const NodeOutcome outcome = NodeOperations(*service).save_power_down(node);
            // A failure is collected and the loop goes on, so one silent station does not keep the
            // later ones from saving.
            if (!host->report(outcome))
                failed << OutcomeText::describe(outcome);
        }
        on_gui(self, [failed, count = int(nodes.size())](ParamApplyDialog *d) {
            d->saving_ = false;
            // The count is shown only if no station failed. With 3 stations and 1 failure the line
            // gives that failure and leaves out the 2 that saved.
            d->state->setText(failed.isEmpty()
                                  ? tr("%n 个站点已掉电保存", nullptr, count)
                                  : tr("掉电保存失败: %1").arg(failed.join(QStringLiteral("; "))));
            d->sync_buttons();
            emit d->power_down_finished();
        });
    });
}

void ParamApplyDialog::reject()
{
    // Closing during a run asks the job to stop and leaves the dialog open to show the remaining
    // results; the user closes it again once run_ended() has reset job_.
    if (job_) {
        cancel();
        return;
    }
    // A save or the read of a file ends soon: the dialog stays until then.
    if (saving_ || loading_)
        return;
    QDialog::reject();
}
