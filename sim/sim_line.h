#pragma once
// The simulated bus as a real half-duplex line, for its tap: one frame at a
// time at the baud rate, and the bytes handed to the listener as an adapter
// would hand them over (each frame when its last byte is in, each byte, or in
// batches every N ms like a USB adapter's latency timer), with noise bytes
// after every frame that only the listener hears.
//
// The bus puts each frame on the line (put) and waits until it has crossed
// before it acts on it or lets the master have it; a thread of the line's own
// hands the bytes to the tap on time.
#include <QByteArray>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <random>
#include <thread>

struct TapLine {
    enum class Delivery { Frame, Byte, Batch };
    int baudrate = 0;       // > 0: the bus is paced at this speed; 0: bytes appear as they come
    int bits_per_char = 10; // start, 8 data bits, stop
    Delivery delivery = Delivery::Frame;
    int batch_ms = 16;      // Batch: the adapter's latency timer
    int noise = 0;          // random bytes after every frame
    unsigned seed = 1;      // of the noise's values

    bool paced() const { return baudrate > 0; }
};

class SimLine {
public:
    using Writer = std::function<void(const char *, qsizetype)>;
    SimLine(const TapLine &settings, Writer writer);
    ~SimLine();

    static std::int64_t now_us();
    double char_us() const { return char_us_; }
    // The silence a node keeps before it answers: 3.5 characters, 1.75 ms
    // above 19200 baud.
    std::int64_t turnaround_us() const { return turnaround_us_; }
    // When the line is free (the last byte put on it is in).
    std::int64_t free_at() const;

    // Puts bytes on the line, beginning when it is free but not before at_us;
    // returns when their last byte is in.
    std::int64_t put(const QByteArray &bytes, std::int64_t at_us);
    // A frame has ended: the noise that follows it, if any, goes on the line.
    void end_frame();
    // Sleeps until t_us (steady clock, microseconds).
    static void wait_until(std::int64_t t_us);

private:
    struct Segment {
        QByteArray bytes;
        std::int64_t start_us = 0;
        qsizetype handed = 0; // bytes already handed to the tap
    };
    void deliver();
    std::int64_t end_of(const Segment &s, qsizetype byte) const;

    TapLine settings_;
    Writer writer_;
    double char_us_ = 0;
    std::int64_t turnaround_us_ = 0;
    std::int64_t epoch_us_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Segment> queue_;
    std::int64_t free_at_ = 0;
    std::mt19937 random_;
    bool stopping_ = false;
    std::thread thread_;
};
