#pragma once
// The trace sink of the command line. With --trace every line the driver
// logs goes to standard error as the log view would show it. Whatever the
// options, the frames are followed so that a write the controller did not
// answer with its echo is noticed: the driver logs it and goes on, a script
// needs to know.
#include "services/trace_sink.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <mutex>

class WireWatch : public TraceSink {
public:
    explicit WireWatch(bool print) : print_(print) {}

    void log_message(const QString &message) override;

    // Failed writes since the last call, one line each ("node 1 did not
    // answer the write of register 24583 (WORK_MODE)"); clears the list.
    QStringList take_write_failures();
    // While set, writes that go unanswered are expected (a node that just
    // left its id) and not reported.
    void expect_silence(bool expected);
    // Requests sent so far.
    int requests() const;

private:
    void follow(const QString &direction, const QByteArray &bytes);

    const bool print_;
    mutable std::mutex mutex_;
    QByteArray request_;
    QStringList failures_;
    bool silence_expected_ = false;
    int requests_ = 0;
};
