#pragma once
// status --watch: the status of each node, polled until Ctrl+C, one JSON
// document per node and poll. A link that fails (a restarted device server,
// an adapter plugged out and in) is opened again after a pause that grows
// from 0.5 s to 8 s, each attempt said on standard error. Ctrl+C is the
// watch's normal end: the counts go to standard error and the exit status is
// 0, or 1 when the last poll failed or the link was down.
#include "session.h"

#include <QCoro/QCoroTask>

#include <chrono>

class StatusWatch {
public:
    explicit StatusWatch(Session &s) : s_(s) {}
    QCoro::Task<> run();

private:
    // One poll of every node; false when the link failed under it.
    bool poll();
    // Waits, in short steps so that Ctrl+C is taken at once; false when interrupted.
    QCoro::Task<bool> pause(std::chrono::milliseconds duration);
    // Opens the link again until it opens or Ctrl+C.
    QCoro::Task<> reopen(const QString &reason);

    Session &s_;
    long polls_ = 0;
    long replies_ = 0;
    long failures_ = 0;
    long reconnects_ = 0;
    bool last_failed_ = false;
    QString last_error_;
};
