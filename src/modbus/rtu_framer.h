#pragma once
// Splits the bytes heard on a Modbus RTU line into frames, for the bus
// monitor, which only listens and so cannot know where a frame ends from the
// request it sent.
//
// A frame is complete when the length its function code allows (for a
// request or a reply, modbus_rtu::frame_sizes) is in and ends in its CRC,
// however the bytes were handed over: one read, a byte a read, batches of a
// USB adapter, reads late under load. Silence only confirms and
// resynchronises: a partial frame is kept until the bytes that complete it
// come, or until the line has been silent for longer than the frame could
// take at the baud rate plus the adapter's latency (a setting), unless the
// bytes after that silence still complete it with its CRC (they were late).
//
// Bytes between frames that fit no frame are one damaged frame (a frame hit
// in its node, function or byte count, or cut short), handed on so that the
// monitor can pair it with the request it answers; fewer than a frame's
// smallest size, or heard before the first frame boundary, they are noise.
// Noise is counted, never dropped silently, and never costs a valid frame
// before or after it.
//
// Times are the line's, estimated from the reads: each read's bytes are dated
// back from the read by their transmission time at the baud rate. A frame
// also carries the earliest its first byte may have begun, given how late the
// adapter has been seen to hand bytes over (the pairing decides by it). Qt
// Core only.
#include "modbus/modbus_rtu.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

struct RtuFrame {
    QByteArray bytes;      // CRC included
    bool crc_ok = true;
    bool damaged = false;  // fits no length (with crc_ok false)
    // What its length makes it: a request, a reply, or either (functions 5
    // and 6, whose echo is the request; a read of functions 1 and 2 whose
    // reply has the request's length).
    bool may_be_request = false;
    bool may_be_reply = false;
    // On the line (the caller's clock, microseconds): when its first byte
    // began and its last byte was in; the earliest its first byte may have
    // begun. Estimated (from the byte count and the baud rate) where the
    // byte was not the last of its read.
    std::int64_t start_us = 0;
    std::int64_t end_us = 0;
    std::int64_t earliest_start_us = 0;
    bool start_estimated = false;
    bool end_estimated = false;
    // The reads its first and last byte came in (1, 2, ...).
    std::uint64_t first_read = 0;
    std::uint64_t last_read = 0;
};

struct RtuFramerCounts {
    std::uint64_t bytes = 0;          // bytes fed
    std::uint64_t frames = 0;         // frames with a right CRC
    std::uint64_t crc_errors = 0;     // frames with a wrong CRC, damaged frames included
    std::uint64_t unframed_bytes = 0; // noise: bytes that belong to no frame
};

class RtuFramer {
public:
    static constexpr std::int64_t default_latency_us = 40000;
    // The smallest frame: node, function, CRC.
    static constexpr int min_frame = 4;

    // bits_per_char: start, data, parity and stop bits (10 for 8N1).
    explicit RtuFramer(int baudrate = 9600, int bits_per_char = 10, std::int64_t latency_us = default_latency_us);
    // The time one character takes on the line.
    double char_us() const { return char_us_; }
    // The silence that separates frames on the line: 3.5 characters of 11
    // bits, 1.75 ms above 19200 baud.
    static std::int64_t t35_us(int baudrate);
    std::int64_t t35_us() const { return t35_us_; }
    // How long a partial frame of `length` bytes (0: not known) is kept
    // without a byte: its time on the line plus the adapter's latency (and
    // the delay its batches have been seen to add).
    std::int64_t partial_timeout_us(int length) const;

    // Listening begins at t_us: bytes after a silence from here begin a frame.
    void begin(std::int64_t t_us);
    // Bytes as one read handed them over at t_us (a steady clock,
    // microseconds). Frames they complete are appended to out.
    void feed(const char *data, qsizetype size, std::int64_t t_us, std::vector<RtuFrame> &out);
    // Time passes without bytes: a partial frame silent for long enough is
    // ended (framed or counted).
    void idle(std::int64_t t_us, std::vector<RtuFrame> &out);
    // The end of the stream: whatever is left is framed or counted.
    void finish(std::vector<RtuFrame> &out);
    // The line time up to which every frame has been handed out, at t_us:
    // before the bytes still held, and before what the adapter may not have
    // handed over yet.
    std::int64_t settled_us(std::int64_t t_us) const;
    // How late the adapter has been seen to hand bytes over (the smallest
    // unexplained delay of recent reads), microseconds.
    std::int64_t delivery_delay_us() const { return delay_us_; }

    const RtuFramerCounts &counts() const { return counts_; }
    qsizetype pending() const { return static_cast<qsizetype>(buffer_.size()) - start_; }

private:
    struct Read {
        std::int64_t begin = 0;   // stream offset of its first byte
        std::int64_t end = 0;     // stream offset after its last byte
        std::int64_t previous_us = 0; // when the read before it came (none: its own time)
        std::int64_t t_us = 0;    // when it was handed over: its last byte's time
        double char_us = 0;       // the spacing its bytes are dated with
        std::int64_t shift_us = 0; // how much earlier its bytes may have come
        std::uint64_t number = 0;
    };
    void process(bool final, std::vector<RtuFrame> &out);
    bool crc_ok_at(qsizetype at, int length) const;
    // The lengths a frame at `at` may have (modbus_rtu::frame_sizes).
    struct Sizes {
        std::int64_t offset = -1; // in the stream
        qsizetype avail = 0;
        int count = 0;
        modbus_rtu::FrameSize sizes[4];
    };
    const Sizes &sizes_at(qsizetype at);
    // The bytes at `at` may begin a frame.
    bool can_begin_at(qsizetype at);
    // A whole frame with a right CRC begins among the bytes held and ends among these.
    bool completed_by(const char *data, qsizetype size) const;
    // The longest length a frame at the start may still take (0: not known).
    int pending_length() const;
    void emit_frame(int length, bool crc_ok, bool damaged, bool request, bool reply, std::vector<RtuFrame> &out);
    void emit_junk(qsizetype length, std::vector<RtuFrame> &out);
    const Read &read_of(std::int64_t offset) const;
    std::int64_t time_of(std::int64_t offset, const Read &r) const;
    void note_delay(std::int64_t slack_us);

    double char_us_ = 0;
    std::int64_t t35_us_ = 1750;
    std::int64_t latency_us_ = default_latency_us;

    std::vector<std::uint8_t> buffer_;
    qsizetype start_ = 0;           // first byte not framed yet
    std::int64_t base_ = 0;         // stream offset of buffer_[0]
    std::deque<Read> reads_;        // the reads of the bytes still held, and the last one
    std::uint64_t reads_seen_ = 0;
    std::int64_t last_us_ = 0;      // when the last bytes came
    bool heard_ = false;            // a read, or the start of listening, is known
    bool synced_ = false;           // at a frame boundary once: a frame, or a silence
    std::array<std::int64_t, 16> slack_{}; // recent unexplained delays of reads
    std::size_t slack_count_ = 0;
    std::int64_t delay_us_ = 0;
    Sizes sizes_;
    RtuFramerCounts counts_;
};
