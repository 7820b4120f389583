/*
 * Keeps one origin per thread; each scope restores the value it replaced, so nested scopes must
 * end innermost first.
 */
#include "modbus/trace_origin.h"

namespace {
thread_local TraceOrigin current_origin = TraceOrigin::User;
} // namespace

TraceOriginScope::TraceOriginScope(TraceOrigin origin) : previous_(current_origin) { current_origin = origin; }

TraceOriginScope::~TraceOriginScope() { current_origin = previous_; }

TraceOrigin TraceOriginScope::current() { return current_origin; }
