/*
 * Times bytes as a serial line would and passes them to a writer callback from a thread of its
 * own. put() and end_frame() only book line time: each appends a segment starting no earlier than
 * free_at_ and moves free_at_ to its end, so segments never overlap and the queue stays in time
 * order. deliver() sleeps until the front segment is due, then writes what is in. The mutex guards
 * the queue, free_at_ and stopping_.
 */
#include "sim_line.h"

#include <algorithm>
#include <chrono>
#include <cmath>

SimLine::SimLine(const TapLine &settings, Writer writer)
    : settings_(settings), writer_(std::move(writer)), random_(settings.seed)
{
    // At 9600 baud with 10 bits, a character takes 1041.67 us and the turnaround 3646 us; at baud
    // 0 both are 0.
    char_us_ = settings_.baudrate > 0 ? 1e6 * settings_.bits_per_char / settings_.baudrate : 0;
    turnaround_us_ = settings_.baudrate > 19200 ? 1750 : std::llround(3.5 * char_us_);
    epoch_us_ = now_us();
    free_at_ = epoch_us_;
    // The thread reads char_us_ and epoch_us_, so it starts after they are set.
    thread_ = std::thread([this] { deliver(); });
}

SimLine::~SimLine()
{
    {
        std::lock_guard lock(mutex_);
        // deliver() ends at its next check of this flag; bytes still queued are dropped.
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

std::int64_t SimLine::now_us()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SimLine::wait_until(std::int64_t t_us)
{
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::microseconds(t_us)));
}

std::int64_t SimLine::free_at() const
{
    std::lock_guard lock(mutex_);
    return free_at_;
}

std::int64_t SimLine::end_of(const Segment &s, qsizetype byte) const
{
    // byte counts from 0. Rounding once from the segment's start keeps errors from adding up.
    return s.start_us + std::llround(static_cast<double>(byte + 1) * char_us_);
}

std::int64_t SimLine::put(const QByteArray &bytes, std::int64_t at_us)
{
    if (bytes.isEmpty())
        return at_us;
    std::int64_t end = 0;
    {
        std::lock_guard lock(mutex_);
        Segment s{bytes, std::max(at_us, free_at_), 0};
        end = end_of(s, bytes.size() - 1);
        free_at_ = end;
        queue_.push_back(std::move(s));
    }
    changed_.notify_all();
    return end;
}

void SimLine::end_frame()
{
    if (settings_.noise <= 0)
        return;
    {
        std::lock_guard lock(mutex_);
        QByteArray noise(settings_.noise, Qt::Uninitialized);
        for (char &c : noise)
            c = static_cast<char>(random_() & 0xFF);
        // Noise takes up line time, so the next put() starts after it.
        Segment s{noise, free_at_, 0};
        free_at_ = end_of(s, noise.size() - 1);
        queue_.push_back(std::move(s));
    }
    changed_.notify_all();
}

void SimLine::deliver()
{
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (queue_.empty()) {
            changed_.wait(lock);
            continue;
        }
        // When the next bytes are due: the first byte not handed over (per
        // byte), the end of its frame (per frame), or the adapter's next
        // batch after that byte is in.
        const Segment &front = queue_.front();
        std::int64_t due = 0;
        switch (settings_.delivery) {
        case TapLine::Delivery::Byte:
            due = end_of(front, front.handed);
            break;
        case TapLine::Delivery::Frame:
            due = end_of(front, front.bytes.size() - 1);
            break;
        case TapLine::Delivery::Batch: {
            const std::int64_t in = end_of(front, front.handed);
            const std::int64_t period = std::max(1, settings_.batch_ms) * 1000LL;
            // Rounds up to a batch boundary counted from epoch_us_: with 16 ms, a byte in at 20 ms
            // goes out at 32 ms, and one in at exactly 16 ms goes out at 16 ms.
            due = epoch_us_ + ((in - epoch_us_ + period - 1) / period) * period;
            break;
        }
        }
        if (now_us() < due) {
            changed_.wait_until(lock, std::chrono::steady_clock::time_point(std::chrono::microseconds(due)));
            continue;
        }
        // Everything in by then goes in one write.
        const std::int64_t cut = settings_.delivery == TapLine::Delivery::Batch ? due : now_us();
        // For a batch, cut is its due time, so a late wake-up does not pull in bytes of the next
        // batch.
        QByteArray out;
        while (!queue_.empty()) {
            Segment &s = queue_.front();
            if (settings_.delivery == TapLine::Delivery::Frame) {
                if (end_of(s, s.bytes.size() - 1) > cut)
                    break;
                out += s.bytes;
                queue_.pop_front();
                continue;
            }
            while (s.handed < s.bytes.size() && end_of(s, s.handed) <= cut)
                out += s.bytes.at(s.handed++);
            if (s.handed < s.bytes.size())
                break;
            queue_.pop_front();
        }
        if (!out.isEmpty()) {
            // The writer runs unlocked, so a slow one does not hold up put().
            lock.unlock();
            writer_(out.constData(), out.size());
            lock.lock();
        }
    }
}
