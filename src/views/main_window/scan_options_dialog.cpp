/*
 * Edits a ScanOptions through form fields and hands it back from options() once the dialog is
 * accepted. The fields hold the state: the constructor and the presets write them through
 * show_options, and options() reads them back. The one thing kept outside the fields is the probe
 * flag, which adds the known ids to the result. Both the scan button and the probe pass through
 * accept(), which keeps the dialog open while the options report a problem.
 */
#include "views/main_window/scan_options_dialog.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

ScanOptionsDialog::ScanOptionsDialog(const ScanOptions &options, const QList<int> &known_ids, QWidget *parent)
    : QDialog(parent), known_ids_(known_ids)
{
    setWindowTitle(tr("扫描选项"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    first_id = new QSpinBox(this);
    last_id = new QSpinBox(this);
    // The boxes are limited one by one, so the user can still enter a first id above the last;
    // such combinations are left to the check in accept().
    for (QSpinBox *box : {first_id, last_id})
        box->setRange(1, ScanOptions::highest_id);
    timeout_ms = new QSpinBox(this);
    timeout_ms->setRange(1, 10000);
    timeout_ms->setSuffix(QStringLiteral(" ms"));
    attempts = new QSpinBox(this);
    attempts->setRange(1, 10);
    form->addRow(tr("起始站点:"), first_id);
    form->addRow(tr("结束站点:"), last_id);
    form->addRow(tr("应答超时:"), timeout_ms);
    form->addRow(tr("每站询问次数:"), attempts);
    single_wait = new QCheckBox(tr("无应答的站点只等待一次"), this);
    single_wait->setToolTip(tr("第一次等待没有收到任何字节时, 不再等待应答的其余部分 (快速扫描)"));
    form->addRow(QString(), single_wait);
    layout->addLayout(form);

    auto *note = new QLabel(tr("快速扫描: 每次应答等待 %1 ms, 无应答的站点只等待一次, 适用于 9600 波特及更快的总线; "
                               "线路丢包时可增加询问次数.")
                                .arg(ScanOptions::quick_timeout_ms),
                            this);
    note->setWordWrap(true);
    layout->addWidget(note);
    problem_label = new QLabel(this);
    problem_label->setStyleSheet(QStringLiteral("color: #c62828;"));
    problem_label->hide();
    layout->addWidget(problem_label);

    auto *presets = new QHBoxLayout;
    quick_btn = new QPushButton(tr("快速扫描"), this);
    known_btn = new QPushButton(tr("探测已知站点"), this);
    default_btn = new QPushButton(tr("默认"), this);
    QStringList ids;
    for (const int id : known_ids_)
        ids << QString::number(id);
    known_btn->setEnabled(!known_ids_.isEmpty());
    known_btn->setToolTip(known_ids_.isEmpty() ? tr("没有上次发现的站点") : tr("上次发现的站点: %1").arg(ids.join(u',')));
    presets->addWidget(quick_btn);
    presets->addWidget(known_btn);
    presets->addWidget(default_btn);
    layout->addLayout(presets);

    auto *buttons = new QHBoxLayout;
    scan_btn = new QPushButton(tr("扫描"), this);
    // Enter in a field starts the scan.
    scan_btn->setDefault(true);
    auto *cancel_btn = new QPushButton(tr("取消"), this);
    buttons->addStretch();
    buttons->addWidget(scan_btn);
    buttons->addWidget(cancel_btn);
    layout->addLayout(buttons);

    connect(quick_btn, &QPushButton::clicked, this, &ScanOptionsDialog::choose_quick);
    connect(default_btn, &QPushButton::clicked, this, &ScanOptionsDialog::choose_defaults);
    connect(known_btn, &QPushButton::clicked, this, &ScanOptionsDialog::probe_known);
    connect(scan_btn, &QPushButton::clicked, this, &ScanOptionsDialog::accept);
    connect(cancel_btn, &QPushButton::clicked, this, &ScanOptionsDialog::reject);
    // Comes after the ranges are set, because a spin box clamps setValue: under its default
    // maximum of 99 a time-out of 300 would become 99. With the ranges above, 0 becomes 1 and
    // 15000 becomes 10000.
    show_options(options);
}

// Copies just the five values that have a field; known ids inside the given options are not taken
// over.
void ScanOptionsDialog::show_options(const ScanOptions &options)
{
    first_id->setValue(options.first_id);
    last_id->setValue(options.last_id);
    timeout_ms->setValue(options.timeout_ms);
    attempts->setValue(options.attempts);
    single_wait->setChecked(options.quick);
}

ScanOptions ScanOptionsDialog::options() const
{
    ScanOptions options;
    options.first_id = first_id->value();
    options.last_id = last_id->value();
    options.timeout_ms = timeout_ms->value();
    options.attempts = attempts->value();
    options.quick = single_wait->isChecked();
    // Without the probe, known_ids keeps the default of a fresh ScanOptions.
    if (probe_known_)
        options.known_ids = known_ids_;
    return options;
}

// Starts from the preset and puts back the range and attempts now in the fields. A user who set
// ids 5 to 20 with 3 attempts keeps them; the time-out and the single wait come from the preset.
void ScanOptionsDialog::choose_quick()
{
    ScanOptions quick = ScanOptions::quick_preset();
    quick.first_id = first_id->value();
    quick.last_id = last_id->value();
    quick.attempts = attempts->value();
    show_options(quick);
}

// Unlike the quick preset, this also resets the id range and the attempts.
void ScanOptionsDialog::choose_defaults() { show_options(ScanOptions{}); }

void ScanOptionsDialog::probe_known()
{
    if (known_ids_.isEmpty())
        return;
    // Set before accept(), whose check reads options() and must see the known ids.
    probe_known_ = true;
    accept();
}

void ScanOptionsDialog::accept()
{
    const QString problem = options().problem();
    if (!problem.isEmpty()) {
        // The dialog stays open, so the probe is undone; otherwise a later press of the scan
        // button would still carry the known ids.
        probe_known_ = false;
        problem_label->setText(problem);
        problem_label->show();
        return;
    }
    QDialog::accept();
}
