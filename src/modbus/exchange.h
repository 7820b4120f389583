#pragma once
// One Modbus transaction as it happened: what was asked of which node, the
// bytes that went out and came back, and what the reply was. Every request
// the client makes gives one Exchange; link statistics, the operations'
// outcomes and the errors of reads all take this one value, and classify a
// reply only through its status.
#include "core/errors.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>

// What came back for a request. A single vocabulary from the wire up: the
// statistics count these, an operation's failure names one of them.
enum class ExchangeStatus : std::uint8_t {
    Answered,  // the echo of a write, or the data a read asked for
    NoReply,   // nothing, or too few bytes, within the time-out
    Exception, // an exception reply of the node for the function
    CrcError,  // the right length with a wrong CRC
    Mismatch,  // a valid frame, but another node, function, register or value
    LinkLost,  // the port or the remote link failed under the exchange
};

struct Exchange {
    int node = 0;
    std::uint8_t function = 0;
    std::uint16_t address = 0;
    std::uint16_t count = 0;
    QByteArray request;
    QByteArray reply; // as received (of the last attempt)
    ExchangeStatus status = ExchangeStatus::NoReply;
    std::uint8_t exception = 0; // the code, with Exception
    int attempts = 1;
    std::chrono::steady_clock::time_point sent_at; // end of the (last) request
    double reply_ms = -1; // from sent_at to the reply read whole; -1 without one

    bool answered() const { return status == ExchangeStatus::Answered; }
    bool is_write() const;
};

// The status of a reply to a request (any of the three functions): the one
// place where a reply is classified.
ExchangeStatus exchange_status(const QByteArray &request, const QByteArray &reply, std::uint8_t *exception = nullptr);
// "ok", "no_reply", "exception", "crc_error", "echo_mismatch", "link_lost":
// the names scripts see.
QString exchange_status_name(ExchangeStatus status);
// The name of a Modbus exception code ("非法数据地址" for 2).
QString exception_name(std::uint8_t code);

// A read that did not bring the value its operation needs, or a transaction
// cut off by the link: the exchange tells what came back instead.
class ExchangeError : public NoReplyError {
public:
    ExchangeError(const std::string &message, Exchange exchange)
        : NoReplyError(message), exchange_(std::move(exchange))
    {
    }
    const Exchange &exchange() const { return exchange_; }
    ExchangeStatus status() const { return exchange_.status; }
    int node() const { return exchange_.node; }
    int address() const { return exchange_.address; }
    int exception_code() const { return exchange_.exception; }

private:
    Exchange exchange_;
};
