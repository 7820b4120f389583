/*
 * Maps operations and failures to the fixed words that scripts and the command line read. Both
 * functions are plain switches without state, and changing a word changes what those readers see.
 */
#include "services/operations/node_outcome.h"

QString operation_name(Operation operation)
{
    // There is no default case, so a compiler that warns about unhandled enumerators can point out
    // an operation added without a name. Some names cover several calls: start_stepping stands for
    // all four motion modes, and clear_status for both the motor and the control flags.
    switch (operation) {
    case Operation::Probe: return QStringLiteral("probe");
    case Operation::Identity: return QStringLiteral("read_device_info");
    case Operation::ReadParams: return QStringLiteral("read_all_param");
    case Operation::WriteParams: return QStringLiteral("write_all_param");
    case Operation::ApplyParams: return QStringLiteral("apply_params");
    case Operation::SavePowerDown: return QStringLiteral("save_param_power_down");
    case Operation::MotionStart: return QStringLiteral("start_stepping");
    case Operation::SpeedChange: return QStringLiteral("update_target_speed");
    case Operation::Stop: return QStringLiteral("stop_stepping");
    case Operation::MotorEnable: return QStringLiteral("set_motor_enable");
    case Operation::Solenoid: return QStringLiteral("set_solenoid_value");
    case Operation::ClearStatus: return QStringLiteral("clear_status");
    case Operation::ReadStatus: return QStringLiteral("read_device_status");
    case Operation::ReadPosition: return QStringLiteral("read_motor_position");
    case Operation::SetId: return QStringLiteral("edit_device_id");
    case Operation::SetBaud: return QStringLiteral("edit_baudrate");
    case Operation::ReadPorts: return QStringLiteral("read_ports");
    case Operation::DriveOutputs: return QStringLiteral("update_port_status");
    case Operation::SavePortConfig: return QStringLiteral("save_port_config");
    case Operation::ProgramWrite: return QStringLiteral("program_write");
    case Operation::ProgramRead: return QStringLiteral("program_read");
    case Operation::ProgramTrialRun: return QStringLiteral("run_current_command");
    case Operation::ProgramEeprom: return QStringLiteral("write_offline_cmd_to_flash");
    case Operation::ProgramAutoRun: return QStringLiteral("offline_auto_run");
    case Operation::RegisterRead: return QStringLiteral("read");
    case Operation::RegisterWrite: return QStringLiteral("write");
    case Operation::CheckParams: return QStringLiteral("check_params");
    }
    // Reached only with a value that is none of the enumerators; the name is then a null QString.
    return {};
}

QString failure_kind_name(const OutcomeFailure &failure)
{
    // An Exchange failure is named by its status, so a missing reply and a lost link get different
    // words. The status field means nothing for the other kinds, where it keeps its NoReply
    // default and must not be read.
    switch (failure.kind) {
    case FailureKind::Exchange: return exchange_status_name(failure.status);
    // Input refused up front and a start held back by the controller's state share one word. Code
    // that must tell them apart has to look at the kind itself.
    case FailureKind::Refused:
    case FailureKind::Held: return QStringLiteral("refused");
    case FailureKind::NotConnected: return QStringLiteral("not_connected");
    case FailureKind::Differs: return QStringLiteral("differs");
    case FailureKind::Interrupted: return QStringLiteral("interrupted");
    case FailureKind::Other: return QStringLiteral("error");
    }
    return {};
}
