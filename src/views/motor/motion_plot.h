#pragma once
// The live motion plot: the motor position and the speed derived from it
// against time, the busy and stall flags as step traces under them, and the
// starts, stops, speed changes and writes as labelled vertical marks. Zoom and
// pan with the mouse (time axis), "Follow" keeps the newest 30 s in view.
//
// Points and marks arrive on the GUI thread; the plot is redrawn at most ten
// times a second, and only while it is shown.
#include "model/move_summary.h"
#include "model/plot_series.h"

#include <QTimer>
#include <QWidget>

#include <deque>
#include <map>
#include <optional>

class QCheckBox;
class QComboBox;
class QCPAxisRect;
class QCPGraph;
class QCPLegend;
class QCPItemStraightLine;
class QCPItemText;
class QCustomPlot;
class QLabel;
class QPushButton;

class MotionPlot : public QWidget {
    Q_OBJECT
public:
    static constexpr double follow_window_s = 30.0;
    // The plot is drawn again at most this often (ms) while points arrive:
    // three frames a second move a 30 s window by a few pixels each, and a
    // replot of its rects, axes and labels is most of what the view costs.
    static constexpr int redraw_interval_ms = 333;

    // What a vertical mark stands for.
    enum class Mark { Start, Stop, SpeedChange, WriteAll };
    static QString mark_label(Mark mark);

    explicit MotionPlot(QWidget *parent = nullptr);

    // One poll's reading at time t (seconds on the view's clock).
    void add_point(double t, qint64 position, quint16 controller_status);
    void add_mark(double t, const QString &label);
    void add_mark(double t, Mark mark) { add_mark(t, mark_label(mark)); }
    // A start went out at time t: its mark, and what the move it begins
    // aims at (absolute target, or steps from where the motor stands).
    void start_sent(double t, std::optional<qint64> absolute, std::optional<qint64> relative);
    void clear();
    // The source of the points, for the CSV: the node, and the wall clock
    // (milliseconds since the epoch) at the view's time 0.
    void set_node(int node) { series_.set_node(node); }
    void set_clock_at_zero(qint64 ms) { series_.set_clock_at_zero(ms); }
    // A watched register's value at time t, on its trace in the lowest rect.
    void add_watch_value(double t, const QString &name, double value);
    // The watched registers that have a trace; the others' traces go, and the
    // rect goes with the last one.
    void set_watch_traces(const QStringList &names);
    // The traces drawn for watched registers, by name.
    QStringList watch_traces() const;
    // Draws the newest points now (the timer does it while shown).
    void redraw();

    // Each replaces its file whole or leaves the old one (a full disk, a file
    // size limit); false with the reason in *error on failure.
    bool export_csv(const QString &path, QString *error = nullptr) const;
    bool export_png(const QString &path, QString *error = nullptr);

    const PlotSeries &series() const { return series_; }
    std::optional<MoveSummary> last_move() const { return last_move_; }
    // The chosen poll period in milliseconds.
    int poll_period_ms() const;
    QString summary_text(const MoveSummary &move) const;

    QCustomPlot *plot = nullptr;
    QCheckBox *follow = nullptr;
    QComboBox *poll_rate = nullptr;
    QPushButton *clear_btn = nullptr;
    QPushButton *csv_btn = nullptr;
    QPushButton *png_btn = nullptr;
    QLabel *summary = nullptr;

signals:
    void poll_period_changed(int milliseconds);
    void move_ended(const MoveSummary &move);
    // An export was written whole: what was done, for the user.
    void exported(const QString &message);

private:
    struct MarkItems {
        double t;
        QCPItemStraightLine *line;
        QCPItemText *text;
    };
    void build_plot();
    void add_watch_rect();
    std::vector<QCPGraph *> all_graphs() const;
    void drop_before(double t);
    void ask_export_csv();
    void ask_export_png();

    PlotSeries series_;
    MoveTracker tracker_;
    std::optional<MoveSummary> last_move_;
    QCPAxisRect *flags_rect_ = nullptr;
    QCPGraph *position_graph_ = nullptr;
    QCPGraph *speed_graph_ = nullptr;
    QCPGraph *busy_graph_ = nullptr;
    QCPGraph *stall_graph_ = nullptr;
    QCPAxisRect *watch_rect_ = nullptr; // made with the first watch trace
    QCPLegend *watch_legend_ = nullptr;
    std::map<QString, QCPGraph *> watch_graphs_;
    std::deque<MarkItems> mark_items_;
    QTimer redraw_timer_;
    bool dirty_ = false;
};
