#include "modbus/rtu_framer.h"

#include "modbus/modbus_rtu.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace rtu = modbus_rtu;

namespace {
// Microseconds, rounded (times are never negative here).
std::int64_t rounded(double us) { return static_cast<std::int64_t>(us + 0.5); }
} // namespace

RtuFramer::RtuFramer(int baudrate, int bits_per_char, std::int64_t latency_us)
    : char_us_(baudrate > 0 ? 1e6 * bits_per_char / baudrate : 0), t35_us_(t35_us(baudrate)), latency_us_(latency_us)
{
}

std::int64_t RtuFramer::t35_us(int baudrate)
{
    // 11 bits a character (start, 8 data, parity or a second stop bit, stop);
    // above 19200 baud the standard fixes t3.5 at 1.75 ms.
    if (baudrate <= 0 || baudrate > 19200)
        return 1750;
    return (35LL * 11 * 1000000) / (10LL * baudrate);
}

std::int64_t RtuFramer::partial_timeout_us(int length) const
{
    // Its time on the line, the adapter's latency, and the delay the adapter
    // has been seen to add (its batches).
    const int bytes = length > 0 ? length : rtu::max_frame_size;
    return rounded(bytes * char_us_) + latency_us_ + delay_us_;
}

void RtuFramer::begin(std::int64_t t_us)
{
    last_us_ = t_us;
    heard_ = true;
}

// --- the reads and the line's times ----------------------------------------

void RtuFramer::note_delay(std::int64_t slack_us)
{
    std::int64_t &slot = slack_[slack_count_ % slack_.size()];
    const bool was_least = slack_count_ >= slack_.size() && slot == delay_us_;
    slot = slack_us;
    ++slack_count_;
    if (slack_count_ == 1 || slack_us <= delay_us_) {
        delay_us_ = slack_us;
    } else if (was_least) {
        const std::size_t n = std::min(slack_count_, slack_.size());
        delay_us_ = *std::min_element(slack_.begin(), slack_.begin() + static_cast<std::ptrdiff_t>(n));
    }
}

const RtuFramer::Read &RtuFramer::read_of(std::int64_t offset) const
{
    for (const Read &r : reads_)
        if (offset < r.end)
            return r;
    return reads_.back();
}

std::int64_t RtuFramer::time_of(std::int64_t offset, const Read &r) const
{
    return r.t_us - rounded(static_cast<double>(r.end - 1 - offset) * r.char_us);
}

std::int64_t RtuFramer::settled_us(std::int64_t t_us) const
{
    std::int64_t settled = t_us - latency_us_;
    if (pending() > 0) {
        const std::int64_t first = base_ + start_;
        const Read &r = read_of(first);
        settled = std::min<std::int64_t>(settled, time_of(first, r) - rounded(r.char_us) - r.shift_us);
    }
    return settled;
}

// --- framing ---------------------------------------------------------------

bool RtuFramer::crc_ok_at(qsizetype at, int length) const
{
    const std::uint8_t *p = buffer_.data() + at;
    const std::uint16_t value = rtu::crc(reinterpret_cast<const char *>(p), length - 2);
    return value == (p[length - 2] | (p[length - 1] << 8));
}

bool RtuFramer::can_begin_at(qsizetype at)
{
    sizes_at(at);
    return sizes_.count > 0;
}

const RtuFramer::Sizes &RtuFramer::sizes_at(qsizetype at)
{
    // The next frame's lengths are asked for twice (to confirm the frame
    // before it, then to frame it): kept for the bytes in at that time.
    const std::int64_t offset = base_ + at;
    const qsizetype avail = static_cast<qsizetype>(buffer_.size()) - at;
    if (sizes_.offset != offset || sizes_.avail != avail) {
        sizes_.offset = offset;
        sizes_.avail = avail;
        sizes_.count = rtu::frame_sizes(buffer_.data() + at, avail, sizes_.sizes);
    }
    return sizes_;
}

int RtuFramer::pending_length() const
{
    rtu::FrameSize c[4];
    const qsizetype avail = pending();
    const int n = rtu::frame_sizes(buffer_.data() + start_, avail, c);
    int longest = 0;
    for (int i = 0; i < n; ++i) {
        if (c[i].length == 0)
            return 0;
        if (c[i].length > avail)
            longest = std::max(longest, c[i].length);
    }
    return longest;
}

void RtuFramer::emit_frame(int length, bool crc_ok, bool damaged, bool request, bool reply, std::vector<RtuFrame> &out)
{
    const std::int64_t first = base_ + start_;
    const std::int64_t last = first + length - 1;
    const Read &r0 = read_of(first);
    const Read &r1 = read_of(last);
    RtuFrame f;
    f.bytes = QByteArray(reinterpret_cast<const char *>(buffer_.data() + start_), length);
    f.crc_ok = crc_ok;
    f.damaged = damaged;
    f.may_be_request = request;
    f.may_be_reply = reply;
    f.end_us = time_of(last, r1);
    f.start_us = time_of(first, r0) - rounded(r0.char_us);
    if (first == r0.begin && last == r1.end - 1) {
        // Read on its own: late by no more than the adapter has been seen to be.
        f.earliest_start_us = f.start_us - r0.shift_us;
    } else {
        // Read with other bytes (a batch, a read late under load): it may
        // have begun as soon as the read before, within the latency.
        const std::int64_t after_previous = r0.previous_us + rounded(static_cast<double>(first - r0.begin) * char_us_);
        f.earliest_start_us = std::min(f.start_us, std::max(after_previous, f.start_us - latency_us_));
    }
    f.start_estimated = first != r0.end - 1;
    f.end_estimated = last != r1.end - 1;
    f.first_read = r0.number;
    f.last_read = r1.number;
    out.push_back(std::move(f));
    start_ += length;
    if (crc_ok) {
        ++counts_.frames;
        synced_ = true;
    } else {
        ++counts_.crc_errors;
    }
}

void RtuFramer::emit_junk(qsizetype length, std::vector<RtuFrame> &out)
{
    // Before the first frame boundary it is the tail of a frame listening
    // began in; shorter than any frame it is noise.
    if (!synced_ || length < min_frame) {
        counts_.unframed_bytes += static_cast<std::uint64_t>(length);
        start_ += length;
        return;
    }
    // A damaged frame; a CRC error when its length is one its start allows.
    rtu::FrameSize c[4];
    const int n = rtu::frame_sizes(buffer_.data() + start_, pending(), c);
    bool request = false, reply = false, sized = false;
    for (int i = 0; i < n; ++i)
        if (c[i].length == length) {
            sized = true;
            request |= c[i].request;
            reply |= c[i].reply;
        }
    emit_frame(static_cast<int>(length), false, !sized, request, reply, out);
}

void RtuFramer::process(bool final, std::vector<RtuFrame> &out)
{
    const qsizetype size = static_cast<qsizetype>(buffer_.size());
    while (start_ < size) {
        const qsizetype avail = size - start_;
        const Sizes here = sizes_at(start_);
        const rtu::FrameSize *c = here.sizes;
        const int n = here.count;
        bool pending = false;
        int best = -1;       // a whole frame with a right CRC that the next frame (or the silence) confirms
        int shortest = -1;   // any whole frame with a right CRC
        int valid = 0;
        bool right[4] = {};
        for (int i = 0; i < n; ++i) {
            const int length = c[i].length;
            if (length == 0 || length > avail) {
                pending = true;
                continue;
            }
            if (!crc_ok_at(start_, length))
                continue;
            right[i] = true;
            ++valid;
            if (shortest < 0 || length < c[shortest].length)
                shortest = i;
        }
        if (shortest >= 0 && (valid == 1 && (!pending || final))) {
            best = shortest;
        } else if (shortest >= 0) {
            // Lengths with a right CRC, or one while a longer length is still
            // possible: a CRC matches by chance once in 65,536, so the
            // shortest that what follows confirms (bytes that begin a frame,
            // or the silence) is taken, and else the bytes that decide it are
            // awaited.
            for (int i = 0; i < n; ++i) {
                const int length = c[i].length;
                if (!right[i])
                    continue;
                const bool confirmed = length < avail ? can_begin_at(start_ + length) : final;
                if (confirmed && (best < 0 || length < c[best].length))
                    best = i;
            }
            if (best < 0 && (!pending || final))
                best = shortest;
        }
        if (best >= 0) {
            bool request = false, reply = false;
            for (int i = 0; i < n; ++i)
                if (c[i].length == c[best].length) {
                    request |= c[i].request;
                    reply |= c[i].reply;
                }
            emit_frame(c[best].length, true, false, request, reply, out);
            continue;
        }
        if (pending && !final)
            break;
        // No frame begins here: the bytes up to where one does are junk.
        qsizetype k = start_ + 1;
        bool wait = false;
        for (; k < size && k - start_ < rtu::max_frame_size; ++k) {
            rtu::FrameSize d[4];
            const int m = rtu::frame_sizes(buffer_.data() + k, size - k, d);
            bool found = false;
            for (int j = 0; j < m && !found; ++j) {
                const int length = d[j].length;
                if (length == 0 || length > size - k)
                    wait |= !final;
                else
                    found = crc_ok_at(k, length);
            }
            if (found)
                break;
            if (wait)
                break;
        }
        // Longer than any frame: noise (a line at another speed, say).
        if (k - start_ >= rtu::max_frame_size) {
            counts_.unframed_bytes += static_cast<std::uint64_t>(k - start_);
            start_ = k;
            continue;
        }
        // Junk may go on with the next bytes: its end is awaited.
        if (wait || (k == size && !final))
            break;
        emit_junk(k - start_, out);
    }
    if (final)
        synced_ = true; // the silence is a frame boundary
    if (start_ > 0 && (start_ >= 4096 || start_ == size)) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + start_);
        base_ += start_;
        start_ = 0;
    }
    while (reads_.size() > 1 && reads_.front().end <= base_ + start_)
        reads_.pop_front();
}

void RtuFramer::feed(const char *data, qsizetype size, std::int64_t t_us, std::vector<RtuFrame> &out)
{
    if (size <= 0)
        return;
    // A silence (no partial frame is kept for less than the latency) ends
    // the bytes held, unless the new bytes complete their frame with its CRC:
    // then they were only late (a reader kept from reading on a busy machine).
    if (heard_ && t_us - last_us_ > latency_us_) {
        if (pending() > 0 && t_us - last_us_ > partial_timeout_us(pending_length()) && !completed_by(data, size))
            process(true, out);
        else if (pending() == 0 && t_us - last_us_ > latency_us_ + t35_us_)
            synced_ = true;
    }

    // The bytes were in at the read at the latest, one character time apart,
    // and after the previous read's bytes: closer together when the read
    // came sooner than their transmission time allows.
    Read r;
    r.t_us = t_us;
    r.char_us = char_us_;
    if (!reads_.empty()) {
        const Read &previous = reads_.back();
        const std::int64_t room = t_us - previous.t_us;
        const double needed = static_cast<double>(size) * char_us_;
        if (room < needed)
            r.char_us = std::max<double>(0, static_cast<double>(room)) / static_cast<double>(size);
        // The delay the transmission time does not explain: the adapter's
        // batching, seen while bytes flow.
        if (room < latency_us_)
            note_delay(std::max<std::int64_t>(0, room - rounded(needed)));
        const std::int64_t before = t_us - rounded(static_cast<double>(size) * r.char_us) - previous.t_us;
        r.shift_us = std::clamp<std::int64_t>(before, 0, delay_us_);
    }
    r.begin = base_ + static_cast<std::int64_t>(buffer_.size());
    r.end = r.begin + size;
    r.previous_us = reads_.empty() ? t_us : reads_.back().t_us;
    r.number = ++reads_seen_;
    reads_.push_back(r);

    buffer_.insert(buffer_.end(), reinterpret_cast<const std::uint8_t *>(data),
                   reinterpret_cast<const std::uint8_t *>(data) + size);
    counts_.bytes += static_cast<std::uint64_t>(size);
    last_us_ = t_us;
    heard_ = true;
    process(false, out);
}

bool RtuFramer::completed_by(const char *data, qsizetype size) const
{
    const qsizetype held = pending();
    std::vector<std::uint8_t> joined(buffer_.begin() + start_, buffer_.end());
    joined.insert(joined.end(), reinterpret_cast<const std::uint8_t *>(data),
                  reinterpret_cast<const std::uint8_t *>(data) + std::min<qsizetype>(size, rtu::max_frame_size));
    // A frame that begins among the bytes held (after noise, say) and ends
    // among the new ones.
    const auto avail = static_cast<qsizetype>(joined.size());
    for (qsizetype k = 0; k < held; ++k) {
        const std::uint8_t *p = joined.data() + k;
        rtu::FrameSize c[4];
        const int n = rtu::frame_sizes(p, avail - k, c);
        for (int i = 0; i < n; ++i) {
            const int length = c[i].length;
            if (k + length > held && length <= avail - k
                && rtu::crc(reinterpret_cast<const char *>(p), length - 2) == (p[length - 2] | (p[length - 1] << 8)))
                return true;
        }
    }
    return false;
}

void RtuFramer::idle(std::int64_t t_us, std::vector<RtuFrame> &out)
{
    if (!heard_)
        return;
    if (pending() > 0 && t_us - last_us_ > partial_timeout_us(pending_length()))
        process(true, out);
    else if (pending() == 0 && t_us - last_us_ > latency_us_ + t35_us_)
        synced_ = true;
}

void RtuFramer::finish(std::vector<RtuFrame> &out)
{
    if (pending() > 0)
        process(true, out);
}
