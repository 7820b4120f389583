#pragma once
// Why a frame crossed the line: an action of the user, or one of the
// program's own polls (the liveness check of the station list, the motor
// view's status lights, the plot, the register watch). The log can hide the
// polls' frames, which otherwise fill it every few hundred milliseconds.
//
// The origin belongs to the thread that causes the exchange: a poll sets it
// for the stretch of code that asks (never across a suspension point of a
// coroutine, where another task would run with it), and the driver reads it
// on the calling thread before the exchange moves to the port's thread.
#include <cstdint>

enum class TraceOrigin : std::uint8_t { User, Liveness, StatusPoll, Plot, Watch };

class TraceOriginScope {
public:
    explicit TraceOriginScope(TraceOrigin origin);
    ~TraceOriginScope();
    TraceOriginScope(const TraceOriginScope &) = delete;
    TraceOriginScope &operator=(const TraceOriginScope &) = delete;

    // The origin of what the calling thread asks now (User outside any scope).
    static TraceOrigin current();

private:
    TraceOrigin previous_;
};
