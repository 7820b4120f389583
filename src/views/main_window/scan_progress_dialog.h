#pragma once
// The station scan's progress dialog. While the scan runs it cannot be closed
// by the user: Escape and the title-bar button neither close it nor stop the
// scan (only the double click of the scan's own cancel gesture does). The
// scan closes it through finish() once it is over.
#include <QProgressDialog>

class ScanProgressDialog : public QProgressDialog {
    Q_OBJECT
public:
    explicit ScanProgressDialog(QWidget *parent);

    // Closes the dialog for good; from then on it closes like any dialog.
    void finish();
    bool finished() const { return finished_; }

public slots:
    // Ignored until finish(): Escape and the title-bar button end up here.
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    bool finished_ = false;
};
