#pragma once
// What one operation did to one controller, as the controller acknowledged
// it: how many steps it meant to make, how many the controller confirmed
// (a write counts only when its echo came back), where and why it stopped
// or failed, and what a read-back found. The window and the command line
// both present this and nothing else.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

enum class FailureKind {
    NoReply,      // nothing came back, or too little
    Exception,    // the controller refused: an exception reply
    CrcError,     // a reply of the right length with a wrong CRC
    Mismatch,     // a valid frame that is not the echo or answer asked for
    LinkLost,     // the port or the remote link failed under the operation
    Refused,      // the input was refused before the first frame
    NotConnected, // no connection
    Differs,      // every write confirmed, the read-back differs
    Interrupted,  // stopped on request between two steps
    Other,
};

// The first thing that went wrong.
struct OutcomeFailure {
    FailureKind kind = FailureKind::Other;
    int step = 0; // 1-based step at which it failed; 0 when not at a step
    std::optional<std::uint16_t> address; // the register
    int exception_code = 0;
    QString message; // what the user is shown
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
    QStringList skipped;     // fields or registers left out on this node
    std::optional<bool> verified; // set when the operation read back
    QStringList differences; // "field: wanted ≠ controller"

    bool ok() const { return !failure; }
    // Something reached the controller and something did not.
    bool partial() const { return failure && acknowledged > 0; }
};

// "write_all_param" and the like.
QString operation_name(Operation operation);
// "no_reply", "exception", ... for scripts.
QString failure_kind_name(FailureKind kind);
