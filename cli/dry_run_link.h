#pragma once
// The line of a dry run: it opens nothing and sends nothing. Each request the
// driver writes is kept for the trace, and a write is answered with its own
// echo, so that the operation goes through its whole sequence as it would on
// a controller that takes every write. A read gets no reply: a dry run makes
// no read (the checks that need one are listed as skipped).
#include "modbus/serial_link.h"

class DryRunLink : public SerialLink {
public:
    void discard_input() override {}
    void write_all(const QByteArray &bytes) override;
    QByteArray read(int n) override;
    void set_read_timeout(int milliseconds) override { timeout_ = milliseconds; }
    int read_timeout() const override { return timeout_; }
    void close() override { open_ = false; }
    bool is_open() const override { return open_; }

private:
    QByteArray pending_;
    int timeout_ = 200;
    bool open_ = true;
};
