#pragma once
// The "总线" panel: the link counters of every node that was talked to, one
// row a node, refreshed each second while the panel is shown; a reset
// button and a CSV export.
#include <QWidget>

class LinkStats;
class QPushButton;
class QTableWidget;
class QTimer;

class BusPanel : public QWidget {
    Q_OBJECT
public:
    BusPanel(LinkStats &stats, QWidget *parent = nullptr);

    // The table's columns, in order.
    enum Column { Node, Requests, Good, NoReply, CrcErrors, Wrong, Exceptions, Retries, LastMs, MeanMs, P95Ms, MaxMs,
                  ColumnCount };

    QTableWidget *table = nullptr;
    QPushButton *reset_btn = nullptr;
    QPushButton *export_btn = nullptr;
    QTimer *refresh_timer = nullptr;

public slots:
    // Redraws the table from the counters.
    void refresh();
    void reset_counters();
    // Asks for a file and writes the counters there as CSV; a failure to
    // write is shown in a message box.
    void export_csv();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    LinkStats &stats_;
};
