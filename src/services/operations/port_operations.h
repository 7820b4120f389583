#pragma once
// The controller's I/O lines: their levels, the outputs driven, and the
// directions and functions of the ports.
#include "services/operations/node_outcome.h"

#include <cstdint>
#include <utility>

class RequestService;

class PortOperations {
public:
    explicit PortOperations(RequestService &service) : service_(service) {}

    // The levels of the lines. Throws without a valid reply.
    std::uint16_t levels(int node);
    // Direction and configuration words. Throws without a valid reply.
    std::pair<std::uint16_t, std::uint32_t> config(int node);
    NodeOutcome drive_outputs(int node, std::int64_t levels);
    NodeOutcome save_config(int node, std::int64_t direction, std::int64_t configuration);

private:
    RequestService &service_;
};
