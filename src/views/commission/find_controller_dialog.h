#pragma once
// "查找控制器…": the search for a controller whose line speed or id is not
// known (FindOperation), run on the I/O worker while the dialog shows the
// setting being tried, the progress and the time left, with a stop button.
// A controller found is shown as "XQT518NW-7 在站号 7 应答, 115200 波特"; a
// button connects the window at its settings (and the connect scans). The
// search opens the port itself, setting by setting: it refuses to start
// while the window is connected.
#include "services/operations/find_operation.h"
#include "views/shared/app_settings.h"

#include <QDialog>
#include <QList>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSpinBox;
class RequestService;
class ViewHost;

class FindControllerDialog : public QDialog {
    Q_OBJECT
public:
    // line: the port and its data and stop bits, as chosen in the serial
    // settings. known_ids: the stations the last scan found, tried first.
    // connected: whether the window holds the port now.
    FindControllerDialog(RequestService *service, ViewHost *host, const SerialChoice &line, const QList<int> &known_ids,
                         std::function<bool()> connected, QWidget *parent = nullptr);

    // The search the dialog's fields describe.
    FindOptions options() const;
    bool running() const { return running_; }
    const std::vector<FindOperation::Found> &found() const { return found_; }

    QLineEdit *port_edit = nullptr;
    QList<QCheckBox *> baud_boxes; // likeliest first; each box's text is its rate
    QCheckBox *parity_n = nullptr;
    QCheckBox *parity_e = nullptr;
    QCheckBox *parity_o = nullptr;
    QSpinBox *first_id = nullptr;
    QSpinBox *last_id = nullptr;
    QSpinBox *turnaround = nullptr;
    QCheckBox *find_all = nullptr;
    QLabel *trying = nullptr;
    QProgressBar *progress = nullptr;
    QLabel *time_left = nullptr;
    QLabel *result = nullptr;
    QListWidget *found_list = nullptr;
    QPushButton *start_btn = nullptr;
    QPushButton *stop_btn = nullptr;
    QPushButton *connect_btn = nullptr;
    QPushButton *close_btn = nullptr;

public slots:
    void start();
    // The search ends before its next probe.
    void stop();
    // Connects the window at the settings of the controller selected in the list.
    void connect_found();
    // Closing while a search runs stops it; the dialog stays until it ends.
    void reject() override;

signals:
    // The window is to connect with these settings.
    void connect_requested(const SerialChoice &choice);
    // A search ended: stopped, finished, or failed (the port).
    void search_finished();

private:
    void show_progress(int done, int total, const FindProbe &probe, double seconds_left, double elapsed);
    void add_found(const FindOperation::Found &found);
    void search_ended(bool stopped, int probed, const QStringList &refused);
    void search_failed(const QString &message);
    void sync_buttons();

    RequestService *service_;
    ViewHost *host_;
    SerialChoice line_;
    QList<int> known_ids_;
    std::function<bool()> connected_;
    bool running_ = false;
    double elapsed_ = 0; // seconds of the search so far, at its last probe
    std::shared_ptr<std::atomic<bool>> stop_;
    std::vector<FindOperation::Found> found_;
};
