#pragma once
// "分配地址…": new controllers that all answer at the same factory id are
// given ids one after the other (AddressingJob) as the engineer connects
// them one at a time. The dialog shows the range, the next id, each unit
// done with its identity and outcome, and a stop button; every unit goes
// into the commissioning record (a CSV file). A unit confirmed at its new
// id at the connection's speed joins the station list.
#include "services/operations/addressing_job.h"

#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class RequestService;
class ViewHost;

class AddressDialog : public QDialog {
    Q_OBJECT
public:
    // The job works on the window's connection: `options` carries its port,
    // speed (the factory speed) and other line settings. connected: whether
    // the window holds the port now.
    AddressDialog(RequestService *service, ViewHost *host, const AddressingOptions &line,
                  std::function<bool()> connected, QWidget *parent = nullptr);

    // The job the dialog's fields describe.
    AddressingOptions options() const;
    bool running() const { return job_ != nullptr; }
    // Units done (confirmed) in the last run.
    int units_done() const { return done_; }

    QSpinBox *factory_id = nullptr;
    QLabel *factory_baud = nullptr;
    QComboBox *new_baud = nullptr; // first item: keep the speed
    QSpinBox *first_id = nullptr;
    QSpinBox *last_id = nullptr;
    QLineEdit *record_path = nullptr;
    QPushButton *browse_btn = nullptr;
    QCheckBox *once = nullptr;
    QLabel *next_id = nullptr;
    QLabel *state = nullptr;
    QTableWidget *units = nullptr;
    QPushButton *start_btn = nullptr;
    QPushButton *stop_btn = nullptr;
    QPushButton *close_btn = nullptr;

    enum Column { TimeColumn, IdColumn, BaudColumn, NameColumn, HardwareColumn, SoftwareColumn, OutcomeColumn };

public slots:
    void browse();
    void start();
    // The job ends at its next poll or after the unit under way.
    void stop();
    // Closing while the job runs stops it; the dialog stays until it ends.
    void reject() override;

signals:
    // A unit was confirmed at its new id (reachable: at the connection's speed).
    void unit_addressed(int factory_id, int id, const QString &name, bool reachable);
    void job_finished();

private:
    void add_unit(const CommissionRecord &record);
    void job_ended(AddressingJob::End end, const QString &text, int next);
    void sync_buttons();

    RequestService *service_;
    ViewHost *host_;
    AddressingOptions line_;
    std::function<bool()> connected_;
    std::shared_ptr<AddressingJob> job_;
    int done_ = 0;
};
