#pragma once
// The station scan's progress dialog: how far the scan got, a tip, the
// progress bar and "停止扫描". While the scan runs it cannot be closed by the
// user: Escape and the title-bar button neither close it nor stop the scan;
// the stop button and a double click on the dialog ask the scan to stop. The
// scan closes it through finish() once it is over.
#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

class ScanProgressDialog : public QDialog {
    Q_OBJECT
public:
    explicit ScanProgressDialog(QWidget *parent);

    void setRange(int minimum, int maximum);
    void setValue(int value);
    int value() const;
    void setLabelText(const QString &text);
    QString labelText() const;

    // Closes the dialog for good; from then on it closes like any dialog.
    void finish();
    bool finished() const { return finished_; }

    QPushButton *stop_btn = nullptr;

signals:
    // The user asked the scan to stop (the button or a double click).
    void stop_requested();

public slots:
    // Ignored until finish(): Escape and the title-bar button end up here.
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QLabel *label_ = nullptr;
    QLabel *tip_ = nullptr;
    QProgressBar *bar_ = nullptr;
    bool finished_ = false;
};
