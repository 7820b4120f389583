#pragma once
// "应用到站点…": one parameter set (a parameter file, or the motor view's
// panel) written to the stations ticked in a list, node by node on the I/O
// worker, with a progress bar and a cancel that takes effect between nodes.
// Every node is read back and compared; the result table (station, written,
// verified, differences) can be saved as CSV. Storing the applied nodes'
// parameters for power-down is a separate step, confirmed first. "仅检查"
// reads and compares the same set without writing anything (a fleet audit).
#include "model/param_file.h"
#include "services/operations/param_apply_job.h"
#include "views/shared/station.h"

#include <QDialog>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTableWidget;
class RequestService;
class ViewHost;

class ParamApplyDialog : public QDialog {
    Q_OBJECT
public:
    // stations: the listed stations, top to bottom. panel_set: the
    // panel's values as a set; it throws for a field that is not a value of
    // its register. Without it only a file can be the source.
    ParamApplyDialog(RequestService *service, ViewHost *host, const Stations &stations,
                     std::function<ParamFile()> panel_set, QWidget *parent = nullptr);

    // The node ids of the ticked stations, top to bottom.
    QList<int> checked_nodes() const;
    // Ticks exactly the stations of these node ids.
    void check_nodes(const QList<int> &nodes);
    // The results of the last run, in the order of the stations.
    const std::vector<ParamApplyResult> &results() const { return results_; }
    bool running() const { return job_ != nullptr; }
    // True while the file of an apply is being read.
    bool loading() const { return loading_; }

    QListWidget *stations = nullptr;
    QRadioButton *from_file = nullptr;
    QRadioButton *from_panel = nullptr;
    QCheckBox *include_position = nullptr; // the set's position counter goes too
    QLineEdit *file_path = nullptr;
    QPushButton *browse_btn = nullptr;
    QProgressBar *progress = nullptr;
    QLabel *state = nullptr;
    QTableWidget *result_table = nullptr;
    QPushButton *apply_btn = nullptr;
    QPushButton *check_btn = nullptr; // check only: read and compare, no write
    QPushButton *cancel_btn = nullptr;
    QPushButton *csv_btn = nullptr;
    QPushButton *power_down_btn = nullptr;
    QPushButton *close_btn = nullptr;

    enum Column { StationColumn, WrittenColumn, VerifiedColumn, DifferencesColumn };

public slots:
    void browse();
    // Checks the set and starts the run; a set that cannot be had or has a
    // value outside its register gets a message box and sends nothing. A
    // file is read on a pool thread first (apply_refused or the run follows).
    void start();
    // The same set read from the ticked stations and compared, nothing written.
    void start_check();
    void cancel();
    void save_csv();
    void save_power_down();
    // Closing while a run goes on cancels it; the dialog stays until it ends.
    void reject() override;

signals:
    void apply_finished();
    void power_down_finished();
    // The apply asked for ended before anything was sent: a file that could
    // not be read, a value out of range, the question declined or closed.
    void apply_refused();

private:
    // Takes the set (the panel's, or the file read on a pool thread) and
    // hands it to apply_set.
    void begin(bool check_only);
    // Checks the set, asks (unless it is a check only), and starts the run
    // on the I/O worker.
    void apply_set(const ParamFile &set, const QList<int> &nodes, bool check_only);
    void add_result(const ParamApplyResult &result);
    // Why a node failed, with how far it got; empty when it did not (a node
    // that only differs shows its differences).
    QString failure_text(const ParamApplyResult &result) const;
    // The result table as CSV (UTF-8 text, one header line).
    QString results_csv() const;
    void run_ended(bool cancelled);
    void sync_buttons();
    QString station_text(int node) const;
    // The question asked before an apply: the stations and every value that goes.
    QString confirmation(const ParamFile &set, const QList<int> &nodes) const;

    RequestService *service_;
    ViewHost *host_;
    std::function<ParamFile()> panel_set_;
    QMap<int, QString> entries_; // node id -> the station as the list shows it
    std::shared_ptr<ParamApplyJob> job_;
    std::vector<ParamApplyResult> results_;
    bool saving_ = false;
    bool loading_ = false; // the file of an apply is being read
    bool checking_ = false; // the run under way, or the last one, only checks
};
