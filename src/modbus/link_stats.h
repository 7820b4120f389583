#pragma once
// Per-node counters of the link, filled by the driver on every exchange:
// requests sent, how each attempt ended and how long the node took to answer.
// Safe to read from any thread while the driver writes.
#include "modbus/exchange.h"

#include <QString>

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

struct NodeLinkStats {
    std::uint64_t requests = 0; // request frames sent, retries included
    std::uint64_t good = 0;
    std::uint64_t no_reply = 0;
    std::uint64_t crc_errors = 0;
    std::uint64_t wrong = 0;
    std::uint64_t retries = 0; // requests sent again after a failed attempt
    std::map<int, std::uint64_t> exceptions; // by exception code
    // Reply times in milliseconds, from the end of the request to the
    // reply read whole; over the replies that came (good or not).
    std::uint64_t timed = 0;
    double last_ms = 0;
    double mean_ms = 0;
    double p95_ms = 0;
    double max_ms = 0;

    std::uint64_t exception_count() const;
};

class LinkStats {
public:
    // One request frame sent to node and how it ended. reply_ms < 0: no
    // reply to time.
    void record(int node, ExchangeStatus status, double reply_ms, bool retry, int exception_code = 0);
    // An exchange of one attempt (the client's writes).
    void record(const Exchange &exchange) { record(exchange.node, exchange.status, exchange.reply_ms, false, exchange.exception); }
    std::map<int, NodeLinkStats> snapshot() const;
    NodeLinkStats node(int node) const;
    void reset();
    // One line a node, with a header: node,requests,good,...
    QString to_csv() const;
    // A short text for a station's tooltip.
    static QString summary(const NodeLinkStats &stats);

private:
    struct Entry {
        NodeLinkStats stats;
        double total_ms = 0;
        std::vector<double> recent; // ring of the latest reply times, for the percentile
        std::size_t next = 0;
    };
    static NodeLinkStats with_percentile(const Entry &e);
    static constexpr std::size_t kept_times = 1024;
    mutable std::mutex mutex_;
    std::map<int, Entry> nodes_;
};
