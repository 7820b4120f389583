/*
 * Works out from the bus's log what a listener should have reported and scores a list of heard
 * transactions against it. expected_status() turns one logged frame into the status due for it,
 * and both check_heard() and expected_node_stats() build on that rule. check_heard() walks the two
 * lists in step and realigns after a gap, while expected_node_stats() tallies the log alone.
 */
#include "sim_heard.h"

#include "modbus/modbus_rtu.h"

namespace {

QString hex(const QByteArray &b) { return QString::fromLatin1(b.toHex(' ').toUpper()); }

// Where the log has no reply, the heard reply bytes are not compared; the status still has to
// match.
bool same(const SimFrame &f, const BusTransaction &t)
{
    return t.request == f.request && t.status == expected_status(f) && t.node == f.node && t.function == f.function
        && (f.reply.isEmpty() || t.reply == f.reply);
}

} // namespace

TransactionStatus expected_status(const SimFrame &f)
{
    // The order of the tests matters: a request with a bad CRC gives CrcError even when it is
    // addressed to node 0.
    if (!f.crc_ok)
        return TransactionStatus::CrcError;
    if (f.node == 0)
        return TransactionStatus::Broadcast;
    if (f.reply.isEmpty())
        return TransactionStatus::NoReply;
    if (!modbus_rtu::crc_matches(f.reply))
        return TransactionStatus::CrcError;
    if (f.exception)
        return TransactionStatus::Exception;
    return TransactionStatus::Ok;
}

// Each sent frame ends up in exactly one of right, wrong and missed, so the three add up to
// expected. Sent A B C against heard A C gives right 2, missed 1.
HeardCheck check_heard(const std::vector<SimFrame> &sent, const std::vector<BusTransaction> &heard)
{
    HeardCheck c;
    c.expected = static_cast<int>(sent.size());
    auto note = [&](const QString &what) {
        if (c.errors.size() < 10)
            c.errors << what;
    };
    std::size_t i = 0, j = 0;
    constexpr std::size_t look_ahead = 4;
    while (i < sent.size() && j < heard.size()) {
        if (same(sent[i], heard[j])) {
            ++c.right;
            ++i;
            ++j;
            continue;
        }
        // A transaction heard that was never on the bus, or one missed: the
        // next match within a few on either side tells which.
        bool resolved = false;
        // The nearest realignment wins; at equal distance an extra is tried before a miss.
        for (std::size_t k = 1; k <= look_ahead && !resolved; ++k) {
            if (j + k < heard.size() && same(sent[i], heard[j + k])) {
                for (std::size_t e = 0; e < k; ++e)
                    note(QStringLiteral("extra #%1: %2 node %3 %4").arg(heard[j + e].number).arg(status_key(heard[j + e].status))
                             .arg(heard[j + e].node).arg(hex(heard[j + e].request + heard[j + e].reply)));
                c.extra += static_cast<int>(k);
                j += k;
                resolved = true;
            } else if (i + k < sent.size() && same(sent[i + k], heard[j])) {
                for (std::size_t e = 0; e < k; ++e)
                    note(QStringLiteral("missed: %1 / %2").arg(hex(sent[i + e].request), hex(sent[i + e].reply)));
                c.missed += static_cast<int>(k);
                i += k;
                resolved = true;
            }
        }
        if (!resolved) {
            note(QStringLiteral("wrong #%1: heard %2 node %3 %4 / %5, sent %6 / %7")
                     .arg(heard[j].number)
                     .arg(status_key(heard[j].status))
                     .arg(heard[j].node)
                     .arg(hex(heard[j].request), hex(heard[j].reply), hex(sent[i].request), hex(sent[i].reply)));
            ++c.wrong;
            ++i;
            ++j;
        }
    }
    // One list has run out, so the rest of the other is missed or extra.
    c.missed += static_cast<int>(sent.size() - i);
    c.extra += static_cast<int>(heard.size() - j);
    return c;
}

std::map<int, NodeLinkStats> expected_node_stats(const std::vector<SimFrame> &sent)
{
    std::map<int, NodeLinkStats> nodes;
    for (const SimFrame &f : sent) {
        const TransactionStatus status = expected_status(f);
        // CrcError stands for a bad request as well as a bad reply, so crc_ok is tested too; only
        // bad replies reach crc_errors below.
        if (status == TransactionStatus::Broadcast || !f.crc_ok)
            continue;
        NodeLinkStats &s = nodes[f.node];
        ++s.requests;
        switch (status) {
        case TransactionStatus::Ok: ++s.good; break;
        case TransactionStatus::NoReply: ++s.no_reply; break;
        case TransactionStatus::CrcError: ++s.crc_errors; break;
        case TransactionStatus::Exception: ++s.exceptions[f.exception]; break;
        default: break;
        }
    }
    return nodes;
}
