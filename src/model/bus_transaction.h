#pragma once
// The bus monitor's transactions: a request heard on the line paired with the
// reply that answered it (node, function, register, count), or with none
// within the time-out ("无应答"); a broadcast (node 0) expects none. Values
// are read through the log's decoder (FrameDecoder). Qt Core only.
#include "model/frame_decoder.h"
#include "modbus/rtu_framer.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

enum class TransactionStatus {
    Ok,         // the reply that answers the request (an echo for a write)
    NoReply,    // nothing within the time-out, or the master asked again first
    Exception,  // an exception reply
    CrcError,   // the node answered with a wrong CRC
    Invalid,    // a reply of the node and function that does not answer the request
    Broadcast,  // node 0: no reply expected
    Unanswerable, // a reply (or a frame with a wrong CRC) with no request before it
};

QString status_key(TransactionStatus status); // "ok", "no_reply", ... (CSV, JSON)
QString status_text(TransactionStatus status); // shown: "正常", "无应答", ...

struct BusTransaction {
    std::uint64_t number = 0; // 1, 2, ... in the order heard
    std::chrono::system_clock::time_point time{}; // when the request (or the lone frame) ended
    int node = -1;
    int function = -1; // without the exception flag
    int address = -1;  // first register; -1 when the frame does not say
    int count = 0;     // registers read or written
    QByteArray request;
    QByteArray reply;
    TransactionStatus status = TransactionStatus::Ok;
    int exception_code = 0;
    double reply_ms = -1; // end of request to end of reply; -1 without a reply
    std::vector<RegisterValue> values; // written or read, by the register map

    bool ok() const { return status == TransactionStatus::Ok || status == TransactionStatus::Broadcast; }
    // "MAX_SPEED" or "0x6010"; empty when the frame names no register.
    QString register_text() const;
    // "MAX_SPEED=1000, WORK_MODE=5", or the exception and its meaning.
    QString values_text() const;

    static QString csv_header();
    QString csv_line() const;
};

class TransactionPairer {
public:
    using Sink = std::function<void(BusTransaction &&)>;
    explicit TransactionPairer(Sink sink, double timeout_ms = 200) : sink_(std::move(sink)), timeout_us_(timeout_ms * 1000) {}
    void set_timeout_ms(double ms) { timeout_us_ = static_cast<std::int64_t>(ms * 1000); }
    double timeout_ms() const { return timeout_us_ / 1000.0; }

    // A frame from the framer, its end on the framer's clock (µs) and wall clock.
    void add(const RtuFrame &frame, std::chrono::system_clock::time_point wall);
    // Time passes: a request left without reply for the time-out is "无应答".
    void tick(std::int64_t now_us);
    // The end: a request still waiting is "无应答".
    void finish();

private:
    struct Pending {
        RtuFrame frame;
        std::chrono::system_clock::time_point wall;
    };
    void emit_request_only(const Pending &p, TransactionStatus status);
    // A frame paired with nothing: one with a wrong CRC, or a reply whose
    // request was not heard.
    void emit_unpaired(const RtuFrame &frame, std::chrono::system_clock::time_point wall, TransactionStatus status);
    void complete(const Pending &p, const RtuFrame &reply);
    static bool answers(const QByteArray &request, const RtuFrame &reply);
    static void describe_request(BusTransaction &t, const QByteArray &request);

    Sink sink_;
    std::int64_t timeout_us_;
    std::optional<Pending> pending_;
    std::uint64_t next_number_ = 1;
};
