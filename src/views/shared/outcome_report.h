#pragma once
// How the window tells what an operation did to a node, and a task's
// failure: a failure is recorded in app.log, shown as one line "错误: ..."
// in the log view and told to the status bar; a success shows its text, when
// there is one. A failure that a lost link cut short and that reached
// nothing is not told again: the lost connection was told once, as such.
// Any thread.
#include "services/operations/node_outcome.h"

#include <QCoreApplication>
#include <QString>

#include <functional>

class TraceSink;

class OutcomeReport {
    Q_DECLARE_TR_FUNCTIONS(OutcomeReport)
public:
    struct Sinks {
        TraceSink *log = nullptr;                              // the log view
        std::function<void(const QString &message)> failed;    // the status bar's failure notice
        std::function<void(const QString &message)> succeeded; // the status bar's success notice
        std::function<bool()> link_lost;                       // the connection is in the lost state
    };
    explicit OutcomeReport(Sinks sinks) : sinks_(std::move(sinks)) {}

    // Returns outcome.ok().
    bool report(const NodeOutcome &outcome, const QString &success_text = {}) const;
    // A task's failure that the common failure callback recorded in app.log
    // (its message; empty: nothing to show).
    void failure(const QString &message) const;

private:
    Sinks sinks_;
};
