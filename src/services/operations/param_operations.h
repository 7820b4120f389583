#pragma once
// The driver and closed-loop parameters of a controller: the read of the
// whole record (with its identity, as a parameter file), the write of the
// record, and the apply of a parameter set with its read-back.
#include "device/motor_param.h"
#include "model/param_file.h"
#include "services/operations/node_outcome.h"

#include <QCoreApplication>
#include <QString>

#include <tuple>

class RequestService;

class ParamOperations {
    Q_DECLARE_TR_FUNCTIONS(ParamOperations)
public:
    explicit ParamOperations(RequestService &service) : service_(service) {}

    DeviceType device_type(int node);
    std::tuple<MotorParam, NormalModeParam, PP_PVModeParam> read(int node, DeviceType type);
    // The whole record with name, versions and device type.
    ParamFile read_node(int node);

    // Writes the record; every register a step, acknowledged by its echo.
    NodeOutcome write_all(int node, DeviceType type, const MotorParam &param);
    // Writes the motor fields the set holds, and only those (what it does not
    // name is not touched, not even read), and with verify reads back and
    // compares them. The set must hold only fields this node has (see
    // fields_missing_on); the caller takes the position counter out unless
    // the user asked for it.
    NodeOutcome apply(int node, DeviceType type, const ParamFile &set, bool verify);

private:
    RequestService &service_;
};
