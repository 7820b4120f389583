#pragma once
// The scan options dialog ("扫描选项…", or "扫描" with Shift): the id range,
// the reply time-out and the attempts per id, with two one-click choices: the
// quick scan (30 ms a reply) and a probe of the stations found last time.
#include "model/scan_options.h"

#include <QDialog>
#include <QList>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;

class ScanOptionsDialog : public QDialog {
    Q_OBJECT
public:
    // known_ids: the stations found last time (the probe is disabled without any).
    ScanOptionsDialog(const ScanOptions &options, const QList<int> &known_ids, QWidget *parent = nullptr);

    // The options as the fields show them (with the known ids after "探测已知站点").
    ScanOptions options() const;

    QSpinBox *first_id = nullptr;
    QSpinBox *last_id = nullptr;
    QSpinBox *timeout_ms = nullptr;
    QSpinBox *attempts = nullptr;
    QCheckBox *single_wait = nullptr;
    QPushButton *quick_btn = nullptr;
    QPushButton *known_btn = nullptr;
    QPushButton *scan_btn = nullptr;
    QPushButton *default_btn = nullptr;
    QLabel *problem_label = nullptr;

public slots:
    // Fill the fields with the quick preset / the defaults.
    void choose_quick();
    void choose_defaults();
    // Accepts with the known ids only.
    void probe_known();
    void accept() override;

private:
    void show_options(const ScanOptions &options);
    QList<int> known_ids_;
    bool probe_known_ = false;
};
