#include "services/operations/port_operations.h"

#include "services/operations/operation_run.h"
#include "services/request_service.h"

std::uint16_t PortOperations::levels(int node)
{
    return service_.driver()->read_port_status(node);
}

std::pair<std::uint16_t, std::uint32_t> PortOperations::config(int node)
{
    return service_.driver()->read_port_config(node);
}

NodeOutcome PortOperations::drive_outputs(int node, std::int64_t levels)
{
    return OperationRun::run(service_, Operation::DriveOutputs, node, [&](XQT518NW &d) { d.update_port_status(node, levels); });
}

NodeOutcome PortOperations::save_config(int node, std::int64_t direction, std::int64_t configuration)
{
    return OperationRun::run(service_, Operation::SavePortConfig, node,
                             [&](XQT518NW &d) { d.save_port_config(node, direction, configuration); });
}
