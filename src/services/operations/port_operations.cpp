/*
 * Reads and drives a controller's ports and changes their configuration. A change names only some
 * ports, so it is merged into the register values the node currently holds, and both merged values
 * are saved together.
 */
#include "services/operations/port_operations.h"

#include "services/operations/operation_run.h"
#include "services/request_service.h"

std::uint16_t PortOperations::get_port_direction(std::uint16_t direction, const PortConfigChange &change)
{
    std::uint32_t value = direction;
    for (int port = 1; port <= gpio::port_count; ++port) {
        if (const auto &p = change.ports[port - 1]) {
            // Clear the port's bit, then set it from the change. If the bit is 3, direction 0x0009
            // with a new value of 0 becomes 0x0001; ports without a change keep their bits.
            const int bit = gpio::port_bit(port);
            value &= ~(1u << bit);
            value |= static_cast<std::uint32_t>(p->direction & 1) << bit;
        }
    }
    return static_cast<std::uint16_t>(value);
}

std::uint32_t PortOperations::get_port_config(std::uint32_t configuration, const PortConfigChange &change)
{
    std::uint32_t value = configuration;
    for (int port = 1; port <= gpio::port_count; ++port) {
        if (const auto &p = change.ports[port - 1]) {
            // Each function takes two bits. With a shift of 4 and function 2, 0x35 is cleared to
            // 0x05 and becomes 0x25.
            const int shift = gpio::function_shift(port);
            value &= ~(3u << shift);
            value |= static_cast<std::uint32_t>(p->function & 3) << shift;
        }
    }
    // The switch field is rewritten even when the change does not mention it, then from the choice
    // already in the configuration.
    const bool ain = change.ain.value_or(switch_is_ain(configuration));
    value &= ~gpio::switch_mask;
    value |= (ain ? gpio::switch_ain : gpio::switch_ext2) << gpio::switch_shift;
    return value;
}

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

NodeOutcome PortOperations::configure(int node, const PortConfigChange &change)
{
    return OperationRun::run(service_, Operation::SavePortConfig, node, [&](XQT518NW &d) {
        // Reading inside the run means a failed read ends it before the save, so values are never
        // merged into a configuration that was not read.
        const auto [direction, configuration] = d.read_port_config(node);
        d.save_port_config(node, get_port_direction(direction, change), get_port_config(configuration, change));
    });
}
