#pragma once
// Addressing new controllers one after the other. New units come with the
// same factory id and line speed; the engineer connects them to the bus one
// at a time (units already addressed may stay connected). For each unit the
// job finds it at the factory id, takes the next id of the range that no
// station answers at (probed), changes the id (and the line speed, when one
// is chosen) through the guarded node operations, which save it, confirms
// the unit at its new id by reading its identity, and adds a record to the
// commissioning record; then it waits for the next unit, polling the factory
// id. Two units answering there at once (their replies garble each other)
// stop it before anything is written. A unit whose change or save was not
// acknowledged is recorded as failed, not counted, and ends the job.
#include "model/commission_log.h"
#include "model/commission_record.h"
#include "services/operations/node_outcome.h"

#include <QCoreApplication>
#include <QString>

#include <QCoro/QCoroTask>

#include <atomic>
#include <functional>
#include <optional>

class RequestService;

struct AddressingOptions {
    Q_DECLARE_TR_FUNCTIONS(AddressingOptions)
public:
    int factory_id = 1;
    int factory_baud = 9600;
    std::optional<int> new_baud; // the speed each unit is given; none: kept
    int first_id = 2;
    int last_id = 247;
    bool once = false; // end after one unit
    int poll_ms = 500; // between two probes of the factory id while waiting
    QString record_path;
    // The port and its other line settings, to reach a unit at its new speed.
    QString port;
    QString parity = QStringLiteral("N");
    int data_bits = 8;
    double stop_bits = 1;

    // What is wrong with the options (the record file included), or an
    // empty text. Nothing is sent before they are right.
    QString problem() const;
};

class AddressingJob {
    Q_DECLARE_TR_FUNCTIONS(AddressingJob)
public:
    enum class End { Running, Stopped, Done, Collision, Failed, NoFreeId, RecordNotSaved };
    enum class Presence { None, One, Several };

    struct Callbacks {
        // What the job is doing, in a line for the user.
        std::function<void(const QString &state)> state;
        // A unit answered at the factory id and is being addressed.
        std::function<void()> found;
        // A unit done or failed, with its record (already in the file
        // unless the job ends with RecordNotSaved).
        std::function<void(const CommissionRecord &record, const NodeOutcome &outcome)> unit;
        // Asked between steps and while waiting: true ends the job there.
        std::function<bool()> stopping;
    };

    AddressingJob(RequestService &service, AddressingOptions options);

    // Runs until stopped, until a unit with `once`, or until a unit cannot
    // be addressed (End tells which). Throws when the port is lost.
    QCoro::Task<> run(Callbacks callbacks);
    // Any thread: the job ends at its next step or poll (never inside a unit).
    void stop() { stop_requested_ = true; }

    // Who answers at the factory id: nobody, one unit, or several at once.
    Presence presence();

    End end() const { return end_; }
    // Why it ended, for the user; empty while running and after a stop.
    const QString &end_text() const { return end_text_; }
    // The id the next unit will be offered (the first free one from it on).
    int next_id() const { return next_id_; }
    int units_done() const { return done_; }
    const AddressingOptions &options() const { return options_; }

    // "站号 1 有不止一个控制器应答: 请一次只连接一个"
    static QString collision_text(int factory_id);

private:
    // Addresses the unit at the factory id; sets end_ when the job must end.
    void address_unit(const Callbacks &callbacks);
    // The port at this speed (the unit's new one, or the factory one again).
    void reconnect(int baud);
    void finish_unit(const Callbacks &callbacks, CommissionRecord record, const NodeOutcome &outcome);
    bool stopping(const Callbacks &callbacks) const;

    RequestService &service_;
    AddressingOptions options_;
    CommissionLog log_;
    int next_id_;
    int done_ = 0;
    End end_ = End::Running;
    QString end_text_;
    std::atomic<bool> stop_requested_{false};
};
