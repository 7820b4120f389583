#include "sim_rate.h"

#include "modbus/line_speed.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

namespace {

constexpr int bits_per_char = 10; // start, 8 data, stop

// Bytes put on the line by one sender from `start` seconds on.
struct Sender {
    QByteArray bytes;
    double rate = 9600;
    double start = 0;

    // The level this sender drives at time t: idle (1) outside its frames.
    bool level(double t) const
    {
        if (t < start)
            return true;
        const auto bit = static_cast<long long>(std::floor((t - start) * rate));
        const long long index = bit / bits_per_char;
        if (index >= bytes.size())
            return true;
        const int position = static_cast<int>(bit % bits_per_char);
        if (position == 0)
            return false; // start bit
        if (position == bits_per_char - 1)
            return true; // stop bit
        return (static_cast<std::uint8_t>(bytes[index]) >> (position - 1)) & 1;
    }
};

// The line as the senders drive it together: low whenever any one drives it
// low. Kept as the times at which it may change and its level after each.
class Wire {
public:
    explicit Wire(const std::vector<Sender> &senders)
    {
        std::vector<double> times;
        for (const Sender &s : senders)
            for (int k = 0; k <= bits_per_char * s.bytes.size(); ++k)
                times.push_back(s.start + k / s.rate);
        std::sort(times.begin(), times.end());
        times.erase(std::unique(times.begin(), times.end()), times.end());
        for (std::size_t i = 0; i < times.size(); ++i) {
            const double next = i + 1 < times.size() ? times[i + 1] : times[i] + 1.0;
            const double middle = (times[i] + next) / 2;
            bool level = true;
            for (const Sender &s : senders)
                level = level && s.level(middle);
            segments_.push_back({times[i], level});
        }
    }

    bool level(double t) const
    {
        const auto it = std::upper_bound(segments_.begin(), segments_.end(), t,
                                         [](double time, const Segment &s) { return time < s.from; });
        return it == segments_.begin() ? true : std::prev(it)->level;
    }

    // The first change from high to low at or after t; none when the line stays put.
    std::optional<double> falling_edge(double t) const
    {
        for (std::size_t i = 0; i < segments_.size(); ++i) {
            if (segments_[i].from < t || segments_[i].level)
                continue;
            const bool before = i == 0 ? true : segments_[i - 1].level;
            if (before)
                return segments_[i].from;
        }
        return std::nullopt;
    }

private:
    struct Segment {
        double from;
        bool level;
    };
    std::vector<Segment> segments_;
};

// What a UART at `rate` decodes from the line.
QByteArray receive(const Wire &wire, double rate)
{
    QByteArray out;
    double from = 0;
    while (const auto edge = wire.falling_edge(from)) {
        std::uint8_t byte = 0;
        for (int bit = 0; bit < 8; ++bit)
            if (wire.level(*edge + (bit + 1.5) / rate))
                byte |= static_cast<std::uint8_t>(1 << bit);
        out.append(static_cast<char>(byte));
        // The next character begins with a fall after the stop bit's sample.
        from = *edge + (bits_per_char - 0.5) / rate;
    }
    return out;
}

} // namespace

namespace sim_rate {

long speed_of(int fd)
{
    return line_speed(fd).value_or(0);
}

bool hears(long node_baud, long line_baud)
{
    return node_baud == 0 || line_baud == 0 || speed_matches(line_baud, node_baud);
}

QByteArray as_received(const QByteArray &bytes, long sent_baud, long receiver_baud)
{
    if (bytes.isEmpty() || sent_baud <= 0 || receiver_baud <= 0)
        return bytes;
    return receive(Wire({Sender{bytes, double(sent_baud), 0}}), double(receiver_baud));
}

QByteArray collided(const std::vector<QByteArray> &replies, long baud)
{
    if (replies.size() < 2)
        return replies.empty() ? QByteArray() : replies.front();
    const double rate = baud > 0 ? double(baud) : 9600.0;
    std::vector<Sender> senders;
    // Controllers answer after their own processing time: a few bit times
    // apart, never exactly together.
    for (std::size_t i = 0; i < replies.size(); ++i)
        senders.push_back(Sender{replies[i], rate, double(i) * 3.4 / rate});
    return receive(Wire(senders), rate);
}

} // namespace sim_rate
