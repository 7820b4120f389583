#include "views/main_window/scan_progress_dialog.h"

#include <QCloseEvent>

ScanProgressDialog::ScanProgressDialog(QWidget *parent) : QProgressDialog(parent)
{
    // The dialog stays until the scan closes it, also at the last id, when a
    // progress dialog would otherwise hide itself on reaching its maximum.
    setAutoReset(false);
    setAutoClose(false);
}

void ScanProgressDialog::finish()
{
    finished_ = true;
    close();
}

void ScanProgressDialog::reject()
{
    if (finished_)
        QProgressDialog::reject();
}

void ScanProgressDialog::closeEvent(QCloseEvent *event)
{
    // A progress dialog cancels and hides itself when closed; while the scan
    // runs the request is refused before that can happen.
    if (!finished_) {
        event->ignore();
        return;
    }
    QProgressDialog::closeEvent(event);
}
