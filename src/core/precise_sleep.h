#pragma once
// A sleep on the task loop that lasts no less than asked. QCoro's sleepFor
// uses Qt's coarse timer, which may end a sleep up to 5 % early: the polls'
// 0.5 s and the liveness check's 3 s pauses ran that much short.
#include <QCoro/QCoroTask>

#include <chrono>

QCoro::Task<> sleep_precisely(std::chrono::milliseconds duration);
