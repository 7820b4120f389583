#include "modbus/rtu_framer.h"

#include "modbus/modbus_rtu.h"

#include <algorithm>

namespace {

constexpr int max_frame = 256; // the longest RTU frame
constexpr std::uint8_t max_node = 247;

int word(const std::uint8_t *p, int at) { return (p[at] << 8) | p[at + 1]; }

bool known_function(int fn)
{
    switch (fn) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 15: case 16: case 23:
        return true;
    default:
        return false;
    }
}

} // namespace

RtuFramer::RtuFramer(int baudrate, std::int64_t floor_us) { set_line(baudrate, floor_us); }

std::int64_t RtuFramer::t35_us(int baudrate)
{
    // 11 bits a character (start, 8 data, parity or a second stop bit, stop);
    // above 19200 baud the standard fixes t3.5 at 1.75 ms.
    if (baudrate <= 0)
        return 1750;
    if (baudrate > 19200)
        return 1750;
    return (35LL * 11 * 1000000) / (10LL * baudrate);
}

void RtuFramer::set_line(int baudrate, std::int64_t floor_us)
{
    floor_us_ = floor_us;
    silence_us_ = std::max(t35_us(baudrate), floor_us_);
}

int RtuFramer::candidates(const std::uint8_t *p, qsizetype avail, Candidate out[4])
{
    if (avail < 2) {
        out[0] = Candidate{0, true, true};
        return 1;
    }
    const std::uint8_t node = p[0];
    const std::uint8_t fn = p[1];
    if (node > max_node)
        return 0;
    const bool unicast = node != 0;
    if (fn & modbus_rtu::exception_flag) {
        if (!unicast || !known_function(fn & 0x7F))
            return 0;
        out[0] = Candidate{5, false, true};
        return 1;
    }
    int n = 0;
    // A length read from byte `at`, or "need more" when it is not in yet.
    auto by_count_byte = [&](int at, int fixed, bool request, auto valid) {
        if (avail <= at) {
            out[n++] = Candidate{0, request, !request};
            return;
        }
        const int count = p[at];
        if (valid(count))
            out[n++] = Candidate{fixed + count, request, !request};
    };
    switch (fn) {
    case 1:
    case 2:
        if (!unicast)
            return 0;
        if (avail < 6 || (word(p, 4) >= 1 && word(p, 4) <= 2000))
            out[n++] = Candidate{8, true, false};
        by_count_byte(2, 5, false, [](int c) { return c >= 1 && c <= 250; });
        break;
    case 3:
    case 4:
        if (!unicast)
            return 0;
        if (avail < 6 || (word(p, 4) >= 1 && word(p, 4) <= 125))
            out[n++] = Candidate{8, true, false};
        by_count_byte(2, 5, false, [](int c) { return c >= 2 && c <= 250 && c % 2 == 0; });
        break;
    case 5:
        if (avail < 6 || word(p, 4) == 0xFF00 || word(p, 4) == 0)
            out[n++] = Candidate{8, true, unicast};
        break;
    case 6:
        out[n++] = Candidate{8, true, unicast};
        break;
    case 15: {
        const bool count_ok = avail < 6 || (word(p, 4) >= 1 && word(p, 4) <= 1968);
        if (count_ok) {
            const int count = avail >= 6 ? word(p, 4) : 0;
            by_count_byte(6, 9, true, [&](int c) { return c >= 1 && c <= 246 && (count == 0 || c == (count + 7) / 8); });
            if (unicast)
                out[n++] = Candidate{8, false, true};
        }
        break;
    }
    case 16: {
        const bool count_ok = avail < 6 || (word(p, 4) >= 1 && word(p, 4) <= 123);
        if (count_ok) {
            const int count = avail >= 6 ? word(p, 4) : 0;
            by_count_byte(6, 9, true, [&](int c) { return c >= 2 && c <= 246 && (count == 0 || c == 2 * count); });
            if (unicast)
                out[n++] = Candidate{8, false, true};
        }
        break;
    }
    case 23:
        if (!unicast)
            return 0;
        by_count_byte(10, 13, true, [&](int c) { return c >= 2 && c <= 242 && c % 2 == 0 && word(p, 8) * 2 == c; });
        by_count_byte(2, 5, false, [](int c) { return c >= 2 && c <= 250 && c % 2 == 0; });
        break;
    default:
        return 0;
    }
    return n;
}

bool RtuFramer::crc_ok_at(qsizetype at, int length) const
{
    const std::uint8_t *p = buffer_.data() + at;
    const std::uint16_t value = modbus_rtu::crc(reinterpret_cast<const char *>(p), length - 2);
    return value == (p[length - 2] | (p[length - 1] << 8));
}

bool RtuFramer::frame_at(qsizetype at) const
{
    const qsizetype avail = static_cast<qsizetype>(buffer_.size()) - at;
    Candidate c[4];
    const int n = candidates(buffer_.data() + at, avail, c);
    for (int i = 0; i < n; ++i)
        if (c[i].length > 0 && c[i].length <= avail && crc_ok_at(at, c[i].length))
            return true;
    return false;
}

void RtuFramer::emit_frame(int length, bool crc_ok, const Candidate &c, std::int64_t t_us, std::vector<RtuFrame> &out)
{
    RtuFrame f;
    f.bytes = QByteArray(reinterpret_cast<const char *>(buffer_.data() + start_), length);
    f.end_us = t_us;
    f.crc_ok = crc_ok;
    f.may_be_request = c.request;
    f.may_be_reply = c.reply;
    out.push_back(std::move(f));
    start_ += length;
    if (crc_ok)
        ++counts_.frames;
    else
        ++counts_.crc_errors;
}

void RtuFramer::process(bool final, std::int64_t t_us, std::vector<RtuFrame> &out)
{
    for (;;) {
        const qsizetype avail = static_cast<qsizetype>(buffer_.size()) - start_;
        if (avail == 0)
            break;
        const std::uint8_t *p = buffer_.data() + start_;
        Candidate c[4];
        const int n = candidates(p, avail, c);
        bool need_more = false;
        int match = -1;
        int doubtful = -1; // a match after which no frame can begin
        for (int i = 0; i < n; ++i) {
            if (c[i].length == 0 || c[i].length > avail) {
                need_more = true;
                continue;
            }
            if (!crc_ok_at(start_, c[i].length))
                continue;
            // A CRC matches by chance once in 65,536: a frame whose end leaves
            // bytes that cannot begin the next one is taken only when nothing
            // better comes.
            Candidate next[4];
            const bool aligned = c[i].length == avail || candidates(p + c[i].length, avail - c[i].length, next) > 0;
            if (!aligned) {
                if (doubtful < 0 || c[i].length < c[doubtful].length)
                    doubtful = i;
                continue;
            }
            if (match < 0 || c[i].length < c[match].length)
                match = i;
        }
        const bool can_wait = !final && avail < max_frame;
        if (match < 0 && doubtful >= 0) {
            // The silence after it confirms it; more bytes may show the next
            // frame; a full buffer without silence does not.
            if (final)
                match = doubtful;
            else if (can_wait)
                break;
        }
        if (match >= 0) {
            // Either role a frame of this length may have.
            Candidate roles = c[match];
            for (int i = 0; i < n; ++i)
                if (c[i].length == roles.length) {
                    roles.request |= c[i].request;
                    roles.reply |= c[i].reply;
                }
            emit_frame(roles.length, true, roles, t_us, out);
            continue;
        }
        if (need_more && can_wait)
            break;
        // A frame of a plausible length with a wrong CRC: the silence ends
        // right after it, or the next frame begins right after it.
        int bad = -1;
        bool wait = false;
        for (int i = 0; i < n && bad < 0; ++i) {
            const int length = c[i].length;
            if (length == 0 || length > avail)
                continue;
            if (final && length == avail)
                bad = i;
            else if (length < avail && frame_at(start_ + length))
                bad = i;
            else if (length == avail) {
                wait = true; // the next frame has not begun yet
            } else {
                // The next frame may not be all in yet.
                Candidate next[4];
                const int m = candidates(p + length, avail - length, next);
                for (int j = 0; j < m; ++j)
                    if (next[j].length == 0 || next[j].length > avail - length)
                        wait = true;
            }
        }
        if (bad >= 0) {
            emit_frame(c[bad].length, false, c[bad], t_us, out);
            continue;
        }
        if (wait && can_wait)
            break;
        ++start_;
        ++counts_.unframed_bytes;
    }
    if (start_ > 0 && (start_ >= 4096 || start_ == static_cast<qsizetype>(buffer_.size()))) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + start_);
        start_ = 0;
    }
}

void RtuFramer::feed(const char *data, qsizetype size, std::int64_t t_us, std::vector<RtuFrame> &out)
{
    if (size <= 0)
        return;
    if (pending() > 0 && t_us - last_us_ >= silence_us_)
        process(true, last_us_, out);
    buffer_.insert(buffer_.end(), reinterpret_cast<const std::uint8_t *>(data),
                   reinterpret_cast<const std::uint8_t *>(data) + size);
    counts_.bytes += static_cast<std::uint64_t>(size);
    last_us_ = t_us;
    process(false, t_us, out);
}

void RtuFramer::idle(std::int64_t t_us, std::vector<RtuFrame> &out)
{
    if (pending() > 0 && t_us - last_us_ >= silence_us_)
        process(true, last_us_, out);
}

void RtuFramer::finish(std::vector<RtuFrame> &out)
{
    if (pending() > 0)
        process(true, last_us_, out);
}
