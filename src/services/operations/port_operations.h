#pragma once
// The controller's I/O lines: their levels, the outputs driven, and the
// directions and functions of the ports.
#include "device/gpio_layout.h"
#include "services/operations/node_outcome.h"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

class RequestService;

// What to change in a controller's port configuration: the direction and
// function of some of the ports P1..P8, and the function switch of
// EXT2 and the analogue input. Index k is port P(k+1).
struct PortConfigChange {
    struct Port {
        int direction = 0; // 0 input, 1 output
        int function = 0;  // an input's 0..3 (floating, pull-up, pull-down, analogue), an output's 0..1
    };
    std::array<std::optional<Port>, 8> ports{}; // none: the port stays as it is
    // True: the analogue input, false: EXT2; none: as the controller holds it.
    std::optional<bool> ain;
};

class PortOperations {
public:
    // The function switch (gpio_layout): read back, 3 means the analogue
    // input and anything else EXT2; it is always written as one of the two.
    static constexpr bool switch_is_ain(std::uint32_t configuration)
    {
        return ((configuration & gpio::switch_mask) >> gpio::switch_shift) == gpio::switch_ain;
    }

    // The words with the change merged in; every bit the change does not
    // stand for is carried over, but the switch, which is written by the
    // rule above.
    static std::uint16_t get_port_direction(std::uint16_t direction, const PortConfigChange &change);
    static std::uint32_t get_port_config(std::uint32_t configuration, const PortConfigChange &change);

    explicit PortOperations(RequestService &service) : service_(service) {}

    // The levels of the lines. Throws without a valid reply.
    std::uint16_t levels(int node);
    // Direction and configuration words. Throws without a valid reply.
    std::pair<std::uint16_t, std::uint32_t> config(int node);
    NodeOutcome drive_outputs(int node, std::int64_t levels);
    // Reads the node's direction and configuration, merges the change in and
    // writes both back.
    NodeOutcome configure(int node, const PortConfigChange &change);

private:
    RequestService &service_;
};
