#pragma once
// The status poll's share of the plot and the watch. On the I/O worker, after
// each status read, the sampler reads the motor position (while the plot is
// on) and every watched register, one transaction after another on the
// poll's own task, and hands the results to the pane on the GUI thread. The
// motion commands report their sends here too, timed on the same clock, so
// that the plot's marks sit where the commands went out.
#include "device/motor_param.h"
#include "views/motor/motion_plot.h"

#include <QElapsedTimer>
#include <QObject>

#include <atomic>
#include <cstdint>
#include <optional>

class MotionMonitorPane;
class RegisterWatch;
class RequestService;

class MotionSampler : public QObject {
    Q_OBJECT
public:
    // The poll period of the status lights, kept while the plot is off.
    static constexpr int default_period_ms = 500;

    MotionSampler(RequestService *request_service, MotionMonitorPane *pane, QObject *parent = nullptr);

    // Any thread.
    double now() const;
    bool enabled() const { return enabled_; }
    void set_enabled(bool on) { enabled_ = on; }
    // The period of the status poll: the plot's choice while it is on.
    int period_ms() const { return enabled_ ? period_ms_.load() : default_period_ms; }
    void set_period_ms(int milliseconds) { period_ms_ = milliseconds; }

    // I/O worker, inside the poll, while the pane is on: the position and
    // the watched registers of the node whose status was just read. The
    // point is timed when the position request goes out, which is when the
    // controller takes the position: the speeds come out even however long
    // the status read took. Throws what the position read throws; a watched
    // register that answers with an exception is marked. A poll of another
    // node than the last one starts the plot and the watch's marks afresh.
    // Returns the position read (none while the pane is hidden).
    std::optional<std::int64_t> sample(int node_id, std::uint16_t controller_status);

    // I/O worker, right after the command went out (nothing while the plot is off).
    void mark(MotionPlot::Mark mark);
    void position_start_sent(const NormalModeParam &param);
    void pp_start_sent(const PP_PVModeParam &param);
    void run_start_sent(); // velocity and PV: no target

signals:
    void point_signal(double t, qint64 position, quint16 controller_status);
    void mark_signal(double t, int mark);
    // has_absolute / has_relative: whether the value beside it counts.
    void start_signal(double t, bool has_absolute, qint64 absolute, bool has_relative, qint64 relative);
    // exception: the code of an exception reply, -1 for none.
    void watch_signal(double t, quint16 address, int format, bool read, const QByteArray &data, int exception);
    // The poll moved to another node: what was drawn and marked was another's.
    void node_changed_signal();
    // The node whose points follow (at the first point and at each change).
    void node_signal(int node);

private:
    RequestService *request_service_;
    RegisterWatch *watch_; // its list is read under its own lock
    QElapsedTimer clock_;
    std::atomic<bool> enabled_{false};
    std::atomic<int> period_ms_{default_period_ms};
    int last_node_ = -1; // I/O worker
};
