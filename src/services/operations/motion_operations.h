#pragma once
// Making the motor move and stop: the check before a start, the four starts,
// a new target speed, the stop, the enable and brake outputs, the status
// flags and the position counter.
#include "device/motor_param.h"
#include "services/operations/node_outcome.h"

#include <QCoreApplication>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>

class RequestService;

class MotionOperations {
    Q_DECLARE_TR_FUNCTIONS(MotionOperations)
public:
    static constexpr std::int64_t speed_limit = 200000;

    enum class Mode { Position, Velocity, ProfilePosition, ProfileVelocity };

    explicit MotionOperations(RequestService &service) : service_(service) {}

    // Why the motor must not start now (moving, an external stop, a stall, a
    // speed over the limit), from the controller's status; nothing when it may.
    // Throws when the status cannot be read.
    std::optional<QString> start_refusal(int node, std::int64_t speed);
    // A speed that cannot move the motor (0), refused before anything is sent.
    static std::optional<QString> speed_refusal(std::int64_t speed);
    // The reason for a controller status word, or nothing.
    static std::optional<QString> refusal_of(std::uint16_t controller_status, std::int64_t speed);

    // Writes the mode's settings and the register that starts it. The check
    // above is the caller's to make first (the window's modes skip it for the
    // profile modes, as does the command line). stops_seen: the node's stops
    // asked for when the user asked for this start (RequestService::
    // stops_asked); a stop asked for after that ends the start before its
    // next frame, as an interrupted outcome. Without it, stops from now on.
    NodeOutcome start(int node, Mode mode, const NormalModeParam &normal, const PP_PVModeParam &pp_pv,
                      std::optional<std::uint32_t> stops_seen = std::nullopt);
    NodeOutcome change_speed(int node, Mode mode, std::int64_t speed);
    NodeOutcome stop(int node);
    NodeOutcome set_motor_enable(int node, bool enable);
    NodeOutcome set_solenoid(int node, std::int64_t value);
    NodeOutcome clear_motor_status(int node);
    NodeOutcome clear_control_status(int node);

    // Error status and controller status. Throws without a valid reply.
    std::pair<std::uint16_t, std::uint16_t> status(int node);
    std::int64_t position(int node);

private:
    RequestService &service_;
};
