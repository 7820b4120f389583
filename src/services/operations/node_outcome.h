#pragma once
// What one operation did to one controller, as the controller acknowledged
// it: how many steps it meant to make, how many the controller confirmed
// (a write counts only when its echo came back), where and why it stopped
// or failed, and what a read-back found. The window and the command line
// both present this and nothing else.
#include "modbus/exchange.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

enum class FailureKind {
    Exchange,     // an exchange was not answered: its status says how
    Refused,      // the input was refused before the first frame
    Held,         // the controller's state held a start back: nothing written
    NotConnected, // no connection
    Differs,      // every write confirmed, the read-back differs
    Interrupted,  // stopped on request between two steps
    Other,
};

// The first thing that went wrong.
struct OutcomeFailure {
    FailureKind kind = FailureKind::Other;
    ExchangeStatus status = ExchangeStatus::NoReply; // with Exchange
    int step = 0; // 1-based step at which it failed; 0 when not at a step
    std::optional<std::uint16_t> address; // the register
    QString label; // the step as the operation names it, when it does
    int exception_code = 0;
    QString message; // what the user is shown

    // An exchange that ended this way.
    bool is(ExchangeStatus s) const { return kind == FailureKind::Exchange && status == s; }
};

// The operations, named as the command line and its JSON name them.
enum class Operation {
    Probe,
    Identity,
    ReadParams,
    WriteParams,
    ApplyParams,
    SavePowerDown,
    MotionStart,
    SpeedChange,
    Stop,
    MotorEnable,
    Solenoid,
    ClearStatus,
    ReadStatus,
    ReadPosition,
    SetId,
    SetBaud,
    ReadPorts,
    DriveOutputs,
    SavePortConfig,
    ProgramWrite,
    ProgramRead,
    ProgramTrialRun,
    ProgramEeprom,
    ProgramAutoRun,
    RegisterRead,
    RegisterWrite,
    CheckParams,
};

struct NodeOutcome {
    Operation operation = Operation::Probe;
    int node = 0;
    int planned = 0;      // steps the operation meant to make
    int acknowledged = 0; // steps the controller confirmed
    std::optional<OutcomeFailure> failure;
    // A step before the counted ones that was not acknowledged (the
    // automatic run switched off before a program's rows): the rows may all
    // be confirmed, the operation is still not a success.
    std::optional<OutcomeFailure> preparation;
    // The command that starts a motion or a run was acknowledged: whatever
    // else failed, the motor may be moving.
    bool started = false;
    // The node confirmed a later step at this id although the step that
    // moves it there was not confirmed (an id change whose echo was lost).
    std::optional<int> answers_at;
    QStringList skipped;     // fields or registers left out on this node
    std::optional<bool> verified; // set when the operation read back
    QStringList differences; // "field: wanted ≠ controller"

    bool ok() const { return !failure && !preparation; }
    // The failure to name first: a counted step's, else the preparation's.
    const OutcomeFailure *first_failure() const { return failure ? &*failure : preparation ? &*preparation : nullptr; }
    // Something reached the controller and something did not.
    bool partial() const { return !ok() && acknowledged > 0; }
};

// "write_all_param" and the like.
QString operation_name(Operation operation);
// "no_reply", "exception", ... for scripts.
QString failure_kind_name(const OutcomeFailure &failure);
