/*
 * Shows a scan's progress and passes on the user's wish to stop it, without stopping anything
 * itself. Both ways of closing, reject() and closeEvent(), test one flag that finish() sets. The
 * scan's owner sets the range, feeds values and text, reacts to stop_requested and calls finish()
 * at the end.
 */
#include "views/main_window/scan_progress_dialog.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

ScanProgressDialog::ScanProgressDialog(QWidget *parent) : QDialog(parent)
{
    auto *layout = new QVBoxLayout(this);
    label_ = new QLabel(this);
    label_->setWordWrap(true);
    tip_ = new QLabel(tr("提示：双击此窗口空白处取消扫描"), this);
    tip_->setObjectName(QStringLiteral("scan_tip"));
    tip_->setWordWrap(true);
    tip_->setStyleSheet(QStringLiteral("color: #555555;"));
    bar_ = new QProgressBar(this);
    bar_->setTextVisible(true);
    stop_btn = new QPushButton(tr("停止扫描"), this);
    // Enter must not stop a scan that the user did not ask to stop.
    stop_btn->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(stop_btn);
    layout->addWidget(label_);
    layout->addWidget(bar_);
    layout->addWidget(tip_);
    layout->addLayout(buttons);
    setMinimumWidth(420);
    connect(stop_btn, &QPushButton::clicked, this, &ScanProgressDialog::stop_requested);
}

// Set the range before the values: QProgressBar ignores a value outside it.
void ScanProgressDialog::setRange(int minimum, int maximum) { bar_->setRange(minimum, maximum); }

void ScanProgressDialog::setValue(int value) { bar_->setValue(value); }

int ScanProgressDialog::value() const { return bar_->value(); }

void ScanProgressDialog::setLabelText(const QString &text) { label_->setText(text); }

QString ScanProgressDialog::labelText() const { return label_->text(); }

void ScanProgressDialog::finish()
{
    // Must precede close(), whose closeEvent would otherwise refuse.
    finished_ = true;
    close();
}

void ScanProgressDialog::reject()
{
    if (finished_)
        QDialog::reject();
}

void ScanProgressDialog::closeEvent(QCloseEvent *event)
{
    if (!finished_) {
        event->ignore();
        return;
    }
    // QDialog's handler calls reject() on a visible dialog, so the flag has to let both through.
    QDialog::closeEvent(event);
}

void ScanProgressDialog::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Reaches the dialog from its blank margin and from the labels and the
    // bar, which take no double click of their own.
    if (!finished_)
        emit stop_requested();
    event->accept();
}
