/*
 * Reads go straight to the driver, so their errors reach the caller as exceptions, while writes go
 * through a run that turns errors into a node outcome. An apply joins the two: it writes the set,
 * then reads the record back for comparison.
 */
#include "services/operations/param_operations.h"

#include "services/operations/operation_run.h"
#include "services/operations/param_check.h"
#include "services/request_service.h"

DeviceType ParamOperations::device_type(int node)
{
    return service_.driver()->read_device_type(node);
}

std::tuple<MotorParam, NormalModeParam, PP_PVModeParam> ParamOperations::read(int node, DeviceType type)
{
    return service_.driver()->read_all_param(node, type);
}

ParamFile ParamOperations::read_node(int node)
{
    const auto driver = service_.driver();
    ParamFile file;
    const QStringList info = driver->read_device_info(node);
    file.source_node = node;
    file.name = info.value(0);
    // value() gives an empty string when the list is shorter, so a missing version does not fail
    // the read.
    file.hardware_version = info.value(1);
    file.software_version = info.value(2);
    // The type must be known before the next line, which reads the record according to it.
    file.device_type = driver->read_device_type(node);
    std::tie(file.motor, file.normal, file.pp_pv) = driver->read_all_param(node, file.device_type);
    return file;
}

NodeOutcome ParamOperations::write_all(int node, DeviceType type, const MotorParam &param)
{
    return OperationRun::run(service_, Operation::WriteParams, node,
                             [&](XQT518NW &d) { d.write_all_param(node, type, param); });
}

NodeOutcome ParamOperations::apply(int node, DeviceType type, const ParamFile &set, bool verify)
{
    NodeOutcome o = OperationRun::run(service_, Operation::ApplyParams, node,
                                      [&](XQT518NW &d) { d.write_param_set(node, type, set.motor); });
    if (!o.ok() || !verify)
        return o;
    try {
        ParamCheck::compare(o, set, std::get<0>(read(node, type)), type);
    } catch (...) {
        // The read-back is outside the run, so its failure is converted here and a lost link
        // reported to the service. The counts stay: the writes were confirmed even though the
        // comparison failed.
        o.verified = false;
        o.failure = OperationRun::failure_of(std::current_exception());
        service_.note_link_failure(std::current_exception());
    }
    return o;
}
