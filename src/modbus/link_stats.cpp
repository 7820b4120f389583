/*
 * Keeps reply counts and times per node under one mutex, so that one thread can record while
 * another reads. Recording updates the running totals; readers get copies, and the percentile is
 * filled in on the copy. The text output works from such copies and holds no lock while
 * formatting.
 */
#include "modbus/link_stats.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <cmath>

std::uint64_t NodeLinkStats::exception_count() const
{
    std::uint64_t n = 0;
    for (const auto &[code, count] : exceptions)
        n += count;
    return n;
}

void LinkStats::record(int node, ExchangeStatus outcome, double reply_ms, bool retry, int exception_code)
{
    std::lock_guard lock(mutex_);
    // The first exchange with a node creates its entry. A call with retry set raises requests as
    // well, so that figure counts attempts.
    Entry &e = nodes_[node];
    NodeLinkStats &s = e.stats;
    ++s.requests;
    if (retry)
        ++s.retries;
    switch (outcome) {
    case ExchangeStatus::Answered:
        ++s.good;
        break;
    case ExchangeStatus::NoReply:
    case ExchangeStatus::LinkLost:
        ++s.no_reply;
        break;
    case ExchangeStatus::CrcError:
        ++s.crc_errors;
        break;
    case ExchangeStatus::Mismatch:
        ++s.wrong;
        break;
    case ExchangeStatus::Exception:
        ++s.exceptions[exception_code];
        break;
    }
    // A negative time means that none was measured: the outcome is counted above, but the mean,
    // the maximum and the percentile leave it out.
    if (reply_ms < 0)
        return;
    ++s.timed;
    s.last_ms = reply_ms;
    s.max_ms = std::max(s.max_ms, reply_ms);
    e.total_ms += reply_ms;
    s.mean_ms = e.total_ms / static_cast<double>(s.timed);
    if (e.recent.size() < kept_times) {
        e.recent.push_back(reply_ms);
    } else {
        // With kept_times entries held, a new time overwrites the slot at next, which then moves
        // on and wraps to 0, so memory per node stays bounded.
        e.recent[e.next] = reply_ms;
        e.next = (e.next + 1) % kept_times;
    }
}

// The 95th percentile of the latest reply times, worked out when asked for
// rather than on every exchange.
NodeLinkStats LinkStats::with_percentile(const Entry &e)
{
    NodeLinkStats s = e.stats;
    if (e.recent.empty())
        return s;
    std::vector<double> sorted = e.recent;
    // Nearest rank, as an index from 0: 10 times give ceil(9.5) - 1 = 9, the largest; a single
    // time gives 0. An empty list would make the index wrap, hence the early return above.
    const auto rank = static_cast<std::size_t>(std::ceil(0.95 * static_cast<double>(sorted.size()))) - 1;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(rank), sorted.end());
    s.p95_ms = sorted[rank];
    return s;
}

std::map<int, NodeLinkStats> LinkStats::snapshot() const
{
    std::lock_guard lock(mutex_);
    std::map<int, NodeLinkStats> out;
    for (const auto &[node, e] : nodes_)
        out.emplace(node, with_percentile(e));
    return out;
}

NodeLinkStats LinkStats::node(int node) const
{
    std::lock_guard lock(mutex_);
    const auto it = nodes_.find(node);
    // Looking up with find() keeps a query about an unknown node from adding an empty entry, which
    // snapshot() would then list.
    return it == nodes_.end() ? NodeLinkStats{} : with_percentile(it->second);
}

void LinkStats::reset()
{
    std::lock_guard lock(mutex_);
    nodes_.clear();
}

QString LinkStats::to_csv() const
{
    QStringList lines{QStringLiteral("node,requests,good,no_reply,crc_errors,wrong,exceptions,retries,"
                                     "last_ms,mean_ms,p95_ms,max_ms")};
    for (const auto &[node, s] : snapshot()) {
        lines << QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8,%9,%10,%11,%12")
                     .arg(node)
                     .arg(s.requests)
                     .arg(s.good)
                     .arg(s.no_reply)
                     .arg(s.crc_errors)
                     .arg(s.wrong)
                     .arg(s.exception_count())
                     .arg(s.retries)
                     .arg(s.last_ms, 0, 'f', 2)
                     .arg(s.mean_ms, 0, 'f', 2)
                     .arg(s.p95_ms, 0, 'f', 2)
                     .arg(s.max_ms, 0, 'f', 2);
    }
    return lines.join(u'\n') + u'\n';
}

QString LinkStats::summary(const NodeLinkStats &s)
{
    return QCoreApplication::translate("LinkStats", "应答 %1/%2, 无应答 %3, CRC错误 %4, 错误应答 %5, 异常 %6, 重试 %7; 平均 %8 ms, P95 %9 ms")
        .arg(s.good)
        .arg(s.requests)
        .arg(s.no_reply)
        .arg(s.crc_errors)
        .arg(s.wrong)
        .arg(s.exception_count())
        .arg(s.retries)
        .arg(s.mean_ms, 0, 'f', 1)
        .arg(s.p95_ms, 0, 'f', 1);
}
