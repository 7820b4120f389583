#pragma once
// Splits the bytes heard on a Modbus RTU line into frames, for the bus
// monitor, which only listens and so cannot know where a frame ends from the
// request it sent. Two clues, both used:
//
// - the silence between frames (3.5 characters at the line's speed, never
//   less than a floor, since USB adapters and device servers hand bytes over
//   in batches): bytes followed by silence are the end of what was sent;
// - the length each function code implies, for a request and for a reply
//   (functions 1, 2, 3, 4, 5, 6, 15, 16, 23 and exception replies), confirmed
//   by the CRC: a frame is taken only when the bytes of one of those lengths
//   end in their CRC. This holds when the gaps do not (frames back to back,
//   a frame split across reads) and resynchronises after noise.
//
// What cannot be framed is counted, never dropped silently: bytes that begin
// no frame (noise, a truncated frame, lost bytes) and frames of a plausible
// length with a wrong CRC (handed on, marked, so that the monitor can pair
// them with their request). Qt Core only.
#include <QByteArray>

#include <cstdint>
#include <vector>

struct RtuFrame {
    QByteArray bytes;     // CRC included
    std::int64_t end_us = 0; // when its last byte was in (the caller's clock, microseconds)
    bool crc_ok = true;
    // What its length makes it: a request, a reply, or either (functions 5
    // and 6, whose echo is the request; a read of functions 1 and 2 whose
    // reply has the request's length).
    bool may_be_request = false;
    bool may_be_reply = false;
};

struct RtuFramerCounts {
    std::uint64_t bytes = 0;          // bytes fed
    std::uint64_t frames = 0;         // frames with a right CRC
    std::uint64_t crc_errors = 0;     // frames of a plausible length with a wrong CRC
    std::uint64_t unframed_bytes = 0; // bytes that began no frame (noise, truncated frames, lost bytes)
};

class RtuFramer {
public:
    // The default floor of the silence that ends a frame, in microseconds:
    // above the latency timer of common USB adapters (16 ms).
    static constexpr std::int64_t default_floor_us = 20000;

    explicit RtuFramer(int baudrate = 9600, std::int64_t floor_us = default_floor_us);
    void set_line(int baudrate, std::int64_t floor_us = default_floor_us);
    // The silence that ends a frame: 3.5 characters of 11 bits, at least the floor.
    std::int64_t silence_us() const { return silence_us_; }
    static std::int64_t t35_us(int baudrate);

    // Bytes as they came in at time t_us (a steady clock, microseconds).
    // Frames they complete are appended to out.
    void feed(const char *data, qsizetype size, std::int64_t t_us, std::vector<RtuFrame> &out);
    // Time passes without bytes: when the silence since the last byte is long
    // enough, what the buffer holds is ended (framed or counted).
    void idle(std::int64_t t_us, std::vector<RtuFrame> &out);
    // The end of the stream: whatever is left is framed or counted.
    void finish(std::vector<RtuFrame> &out);

    const RtuFramerCounts &counts() const { return counts_; }
    qsizetype pending() const { return static_cast<qsizetype>(buffer_.size()) - start_; }

    // The lengths a frame starting at p (avail bytes there) may have. Each is a
    // length with its role, or need_more when a byte that decides the length
    // has not come in yet. Empty when the bytes cannot begin a frame at all.
    struct Candidate {
        int length = 0; // 0: not known yet (need more bytes)
        bool request = false;
        bool reply = false;
    };
    static int candidates(const std::uint8_t *p, qsizetype avail, Candidate out[4]);

private:
    void process(bool final, std::int64_t t_us, std::vector<RtuFrame> &out);
    bool crc_ok_at(qsizetype at, int length) const;
    // A frame with a right CRC starts at `at` and is all in.
    bool frame_at(qsizetype at) const;
    void emit_frame(int length, bool crc_ok, const Candidate &c, std::int64_t t_us, std::vector<RtuFrame> &out);

    std::int64_t floor_us_ = default_floor_us;
    std::int64_t silence_us_ = default_floor_us;
    std::vector<std::uint8_t> buffer_;
    qsizetype start_ = 0;        // first byte not framed yet
    std::int64_t last_us_ = 0;   // when the last byte came
    RtuFramerCounts counts_;
};
