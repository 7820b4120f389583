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
class XQT518NW;

class MotionOperations {
    Q_DECLARE_TR_FUNCTIONS(MotionOperations)
public:
    static constexpr std::int64_t speed_limit = 200000;

    enum class Mode { Position, Velocity, ProfilePosition, ProfileVelocity };

    explicit MotionOperations(RequestService &service) : service_(service) {}

    // The reason for a controller status word, or nothing.
    static std::optional<QString> refusal_of(std::uint16_t controller_status, std::int64_t speed);

    // Writes the mode's settings and the register that starts it. A position
    // or velocity start makes the start check first: a speed of 0 (it cannot
    // move the motor) is refused before anything is sent; then the status is
    // read and the start refused while the motor moves, an external stop is
    // active, it has stalled, or the speed is over the limit. A refusal ends
    // the start with nothing written, as a failure of kind Held whose message
    // is the reason (with the status register's address once it was read).
    // The profile modes start without the check. stops_seen: the node's
    // stops asked for when the user asked for this start (RequestService::
    // stops_asked); a stop asked for after that ends the start before its
    // next frame, as an interrupted outcome. Without it, stops from now on.
    NodeOutcome start(int node, Mode mode, const NormalModeParam &normal, const PP_PVModeParam &pp_pv,
                      std::optional<std::uint32_t> stops_seen = std::nullopt);
    // Whether a start of this mode makes the start check.
    static constexpr bool checks_before_start(Mode mode) { return mode == Mode::Position || mode == Mode::Velocity; }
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
    // The start check on the driver of a start, or nothing when it may go ahead.
    static std::optional<OutcomeFailure> start_check(XQT518NW &driver, int node, std::int64_t speed);

    RequestService &service_;
};
