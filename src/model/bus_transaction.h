#pragma once
// The bus monitor's transactions: a request heard on the line paired with the
// reply that answered it (node, function, register, count), or with none
// whose first byte began within the time-out ("无应答"); a broadcast (node 0)
// expects none. Pairing goes by the line's times (RtuFrame), not by when the
// bytes were read. Values are read by frame_values. Qt Core only.
#include "model/frame_values.h"
#include "modbus/rtu_framer.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <chrono>
#include <cmath>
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
    Q_DECLARE_TR_FUNCTIONS(BusTransaction)
public:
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
    // From the end of the request to the reply's first byte, on the line; -1
    // without a reply. Estimated when the bytes came in reads with others
    // (an adapter's batches): dated back by their transmission time.
    double reply_ms = -1;
    bool reply_estimated = false;
    std::vector<RegisterValue> values; // written or read (frame_values)

    bool ok() const { return status == TransactionStatus::Ok || status == TransactionStatus::Broadcast; }
    // "MAX_SPEED", "0x6010", "线圈 0x0010"; empty when the frame names none.
    QString register_text() const;
    // "MAX_SPEED=1000, WORK_MODE=5", or the exception and its meaning.
    QString values_text() const;
    // "1.2", or "≈1.2" for an estimate; empty without a reply.
    QString reply_text() const;

    static QString csv_header();
    QString csv_line() const;
};

// Pairs the frames of the line into transactions. A reply answers the
// request before it when it comes from the node asked, for the function
// asked, and its first byte began within the time-out after the request
// ended (its length is not held against it). The echo of a write of one coil
// or register (functions 5 and 6) is the request's very bytes: a frame of the
// node and function only counts as the reply when it began within the echo
// window; later it is the master asking again. A frame with a wrong CRC (or a
// damaged one) while a request waits is that request's damaged reply, unless
// a right reply follows it within the time-out (then it was noise). An echo
// is settled by the frame after it: the same bytes again, nearer to it than
// it is to the request, make it a request of its own and that frame its echo.
class TransactionPairer {
public:
    using Sink = std::function<void(BusTransaction &&)>;
    explicit TransactionPairer(Sink sink, double timeout_ms = 200, double echo_window_ms = 30)
        : sink_(std::move(sink)), timeout_us_(std::llround(timeout_ms * 1000)), echo_window_us_(std::llround(echo_window_ms * 1000))
    {
    }
    void set_timeout_ms(double ms) { timeout_us_ = std::llround(ms * 1000); }
    double timeout_ms() const { return static_cast<double>(timeout_us_) / 1000.0; }
    void set_echo_window_ms(double ms) { echo_window_us_ = std::llround(ms * 1000); }
    // The smallest gap between frames on the line (t3.5): the reply time
    // given when a request and its reply came in one read.
    void set_min_gap_us(std::int64_t us) { min_gap_us_ = us; }
    // Starts anew: numbering from 1, nothing waiting.
    void reset();

    // A frame from the framer, with the wall-clock time of its end.
    void add(const RtuFrame &frame, std::chrono::system_clock::time_point wall);
    // The line is settled up to this time (RtuFramer::settled_us): a request
    // without a reply begun within the time-out is "无应答".
    void tick(std::int64_t settled_us);
    // The end: a request still waiting is "无应答" (or has its damaged reply).
    void finish();
    // Damaged frames that a right reply showed to be noise.
    std::uint64_t noise_frames() const { return noise_frames_; }
    std::uint64_t noise_bytes() const { return noise_bytes_; }

private:
    struct Pending {
        RtuFrame frame;
        std::chrono::system_clock::time_point wall;
        std::optional<RtuFrame> damaged; // what may be its damaged reply
        std::optional<RtuFrame> echo;    // its echo, unless the next frame shows otherwise
        std::chrono::system_clock::time_point echo_wall;
    };
    void close_pending();
    void complete_with(const Pending &p, const RtuFrame &reply);
    // The least gap the line may have had between two frames (t3.5 at least).
    std::int64_t least_gap_us(const RtuFrame &before, const RtuFrame &after) const;
    // The frame after an echo shows that the echo was the master asking again.
    bool asked_again(const RtuFrame &frame) const;
    // The request's reply within a damaged frame; the bytes around it are noise.
    RtuFrame damaged_reply(const QByteArray &request, const RtuFrame &damaged);
    static bool looks_like_reply(const QByteArray &request, const QByteArray &damaged);
    void emit_request_only(const Pending &p, TransactionStatus status);
    // A frame paired with nothing: one with a wrong CRC, or a reply whose
    // request was not heard.
    void emit_unpaired(const RtuFrame &frame, std::chrono::system_clock::time_point wall, TransactionStatus status);
    void complete(const Pending &p, const RtuFrame &reply);
    bool answers(const Pending &p, const RtuFrame &reply) const;
    // The reply the request calls for, or an exception (CRC apart).
    static bool proper_reply(const QByteArray &request, const QByteArray &reply);
    static void describe_request(BusTransaction &t, const QByteArray &request);

    Sink sink_;
    std::int64_t timeout_us_;
    std::int64_t echo_window_us_;
    std::int64_t min_gap_us_ = 1750;
    std::optional<Pending> pending_;
    std::uint64_t next_number_ = 1;
    std::uint64_t noise_frames_ = 0;
    std::uint64_t noise_bytes_ = 0;
};
