#pragma once
// A message in the status bar for a while: a failure in red, a quiet success
// in green. The whole message is the tooltip; the shown text is its first
// line, cut to the room there is.
#include <QLabel>

class QTimer;

class StatusNotice : public QLabel {
    Q_OBJECT
public:
    static constexpr int shown_ms = 10000;

    explicit StatusNotice(QWidget *parent = nullptr);

    void show_failure(const QString &message);
    void show_success(const QString &message);
    // The message shown now (empty when none), and whether it is a failure.
    QString message() const { return message_; }
    bool is_failure() const { return failure_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void show_message(const QString &message, bool failure);
    void clear_message();
    void fit_text();

    QTimer *timer_;
    QString message_;
    bool failure_ = false;
};
