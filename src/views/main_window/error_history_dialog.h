#pragma once
// A window, not modal, listing the recent failures (newest first) as they
// come, long ones wrapped; the text can be selected and copied.
#include <QDialog>

class ErrorHistory;
class QPlainTextEdit;

class ErrorHistoryDialog : public QDialog {
    Q_OBJECT
public:
    ErrorHistoryDialog(const ErrorHistory *history, QWidget *parent = nullptr);
    QString shown_text() const;

private:
    void refresh();

    const ErrorHistory *history_;
    QPlainTextEdit *text_;
};
