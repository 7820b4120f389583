#pragma once
// The search for a lost controller (a speed or id changed and forgotten): the
// port is set to each line setting of the plan in turn and every id of it is
// probed once, at a wait the setting's speed needs (see FindPlan). The caller
// walks the probes one step at a time (the window between its events and
// stop button, the command line between its interrupts). A setting the port
// cannot take is passed over and listed. The port the search opened is
// closed when the object goes (on the thread that runs the steps).
#include "model/find_plan.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>
#include <vector>

class RequestService;

class FindOperation {
    Q_DECLARE_TR_FUNCTIONS(FindOperation)
public:
    struct Found {
        int id = 0;
        LineSetting setting;
        QString name; // as the controller gave it; empty when it did not
    };

    // port: the serial port to search on (not a remote bus: its device
    // server owns the line settings).
    FindOperation(RequestService &service, QString port, FindOptions options);
    ~FindOperation();
    FindOperation(const FindOperation &) = delete;
    FindOperation &operator=(const FindOperation &) = delete;

    const FindOptions &options() const { return options_; }
    const FindPlan &plan() const { return plan_; }
    int total() const { return int(plan_.probes().size()); }
    // Probes made or passed over so far.
    int done() const { return int(next_); }
    // Every probe made, or a controller found when the options do not ask for all.
    bool finished() const;
    // The probe the next step makes; none once finished.
    std::optional<FindProbe> next() const;
    // The waits of the probes still to make.
    double seconds_left() const;

    // Makes the next probe, setting the port to its line setting first when
    // that changes; the controller found by it, if any (its name read at
    // the same setting). Throws PortError when the port fails.
    std::optional<Found> step();

    const std::vector<Found> &found() const { return found_; }
    // The settings the port refused ("19200 8O1: <reason>").
    const QStringList &refused_settings() const { return refused_; }

    // "XQT518NW-7 在站号 7 应答, 115200 波特" (with the parity when not N).
    static QString describe(const Found &found);
    // Refuses a remote bus: its device server owns the line settings.
    static std::optional<QString> port_refusal(const QString &port);

private:
    // Opens the port at the setting; false (and listed) when it refuses it.
    bool open_at(const LineSetting &setting);
    void set_read_timeout(double wait_ms);

    RequestService &service_;
    QString port_;
    FindOptions options_;
    FindPlan plan_;
    std::size_t next_ = 0;
    std::optional<LineSetting> open_setting_;
    bool opened_once_ = false;
    std::vector<LineSetting> refused_settings_;
    QStringList refused_;
    std::vector<Found> found_;
};
