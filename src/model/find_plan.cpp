/*
 * Builds the ordered list of probes for a controller search and the time left from each of them.
 * The constructor pairs speeds and parities into settings, lists the probes in two passes and then
 * sums their waits from the end. It checks nothing itself, so FindOptions::problem should have
 * returned an empty text first; a speed of 0, for one, would end up as a divisor.
 */
#include "model/find_plan.h"

#include "device/serial_param.h"

#include <algorithm>

namespace {
constexpr int request_bytes = 8; // a read request
constexpr int header_bytes = 5;  // node, function, count and CRC of a read reply
} // namespace

QString LineSetting::text(int data_bits, double stop_bits) const
{
    return QStringLiteral("%1 %2%3%4").arg(baud).arg(data_bits).arg(QChar::fromLatin1(parity)).arg(stop_bits);
}

QList<int> FindOptions::likeliest_bauds()
{
    // The common factory and bench speeds first, then the rest, the slowest
    // (whose probes cost the most) last.
    return {9600, 115200, 19200, 38400, 56000, 4800, 14400, 128000, 256000, 2400, 1200, 600, 300, 110};
}

QString FindOptions::problem() const
{
    if (bauds.isEmpty())
        return tr("没有要尝试的波特率");
    for (const int baud : bauds) {
        // Only speeds in the device's own table pass, which also keeps zero and negative values
        // out of the wait calculation.
        const bool listed = std::any_of(all_baudrates.begin(), all_baudrates.end(),
                                        [baud](Baudrate b) { return static_cast<int>(b) == baud; });
        if (!listed)
            return tr("波特率 %1 不可选").arg(baud);
        if (bauds.count(baud) > 1)
            return tr("波特率 %1 重复").arg(baud);
    }
    if (parities.isEmpty())
        return tr("没有要尝试的校验位");
    for (const QChar p : parities) {
        if (p != u'N' && p != u'E' && p != u'O')
            return tr("校验位只能是 N、E、O, 而不是 %1").arg(p);
        if (parities.count(p) > 1)
            return tr("校验位 %1 重复").arg(p);
    }
    if (first_id < lowest_id || last_id > highest_id || first_id > last_id)
        return tr("站号范围 %1-%2 无效: 应在 1 到 247 之间").arg(first_id).arg(last_id);
    if (turnaround_ms < min_turnaround_ms || turnaround_ms > max_turnaround_ms)
        return tr("应答间隔 %1 ms 无效: 应在 %2 到 %3 ms 之间")
            .arg(turnaround_ms)
            .arg(min_turnaround_ms)
            .arg(max_turnaround_ms);
    return {};
}

double FindPlan::char_bits(const LineSetting &setting, int data_bits, double stop_bits)
{
    // 8N1 gives 1 + 8 + 0 + 1 = 10 bit times, 8E1 gives 11.
    return 1 + data_bits + (setting.parity == 'N' ? 0 : 1) + stop_bits;
}

double FindPlan::read_wait_ms(const LineSetting &setting, int data_bits, double stop_bits, int turnaround_ms,
                              int registers)
{
    // For one register at 9600 8N1 this is 8 + 5 + 2 = 15 bytes, or 15.625 ms on the line; a
    // turnaround of 20 ms makes the wait 35.625 ms.
    const int bytes = request_bytes + header_bytes + 2 * registers;
    return 1000.0 * bytes * char_bits(setting, data_bits, stop_bits) / setting.baud + turnaround_ms;
}

double FindPlan::wait_ms(const LineSetting &setting, int data_bits, double stop_bits, int turnaround_ms)
{
    return read_wait_ms(setting, data_bits, stop_bits, turnaround_ms, 1);
}

FindPlan::FindPlan(const FindOptions &options)
{
    QList<int> first;
    // Ids outside the range or already taken are dropped, so id 1 is skipped too when the range
    // starts above it.
    auto take_first = [&](int id) {
        if (id >= options.first_id && id <= options.last_id && !first.contains(id))
            first << id;
    };
    take_first(1);
    for (const int id : options.likely_ids)
        take_first(id);

    std::vector<LineSetting> settings;
    for (const int baud : options.bauds)
        for (const QChar p : options.parities)
            settings.push_back(LineSetting{baud, p.toLatin1()});
    auto add = [&](const LineSetting &setting, int id) {
        probes_.push_back(
            FindProbe{setting, id, wait_ms(setting, options.data_bits, options.stop_bits, options.turnaround_ms)});
    };
    for (const LineSetting &setting : settings)
        for (const int id : first)
            add(setting, id);
    // Skipping the ids of the first pass keeps each setting and id pair from being probed twice.
    for (const LineSetting &setting : settings)
        for (int id = options.first_id; id <= options.last_id; ++id)
            if (!first.contains(id))
                add(setting, id);

    // The extra last element stays 0, so each sum can build on the one after it. Waits of 30, 20
    // and 10 ms give 0.06, 0.03, 0.01 and 0 seconds.
    suffix_seconds_.assign(probes_.size() + 1, 0.0);
    for (std::size_t i = probes_.size(); i-- > 0;)
        suffix_seconds_[i] = suffix_seconds_[i + 1] + probes_[i].wait_ms / 1000.0;
}

double FindPlan::seconds_from(std::size_t index) const
{
    return index < suffix_seconds_.size() ? suffix_seconds_[index] : 0.0;
}
