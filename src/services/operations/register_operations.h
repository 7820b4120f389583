#pragma once
// Raw holding registers, by address. A write to the node id or the baud rate
// register is refused: those change how the controller is reached and go
// through the node operations with their guards.
#include "services/operations/node_outcome.h"
#include "device/xqt518nw.h"

#include <QCoreApplication>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class RequestService;

class RegisterOperations {
    Q_DECLARE_TR_FUNCTIONS(RegisterOperations)
public:
    explicit RegisterOperations(RequestService &service) : service_(service) {}

    // The read as the controller answered it: data, or what came instead.
    XQT518NW::RegisterRead read(int node, std::uint16_t address, int count, std::optional<int> attempts = std::nullopt);
    // Why a write of these registers must not be made, or nothing.
    static std::optional<QString> write_refusal(std::uint16_t address, int count);
    // One register with function 6, several with function 16.
    NodeOutcome write(int node, std::uint16_t address, const std::vector<std::uint16_t> &values);

private:
    RequestService &service_;
};
