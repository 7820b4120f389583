#pragma once
// What a listener on the simulated bus's tap must have heard: the bus's log
// of the requests it received and the replies it sent, taken as the
// transactions a bus monitor shows, and the monitor's transactions held
// against them one by one (for tests and benchmarks of the monitor).
#include "sim_bus.h"

#include "model/bus_transaction.h"
#include "modbus/link_stats.h"

#include <QStringList>

#include <map>
#include <vector>

struct HeardCheck {
    int expected = 0; // transactions on the bus
    int right = 0;    // heard with the right status, node, function, request and reply
    int wrong = 0;    // heard, but not right
    int missed = 0;   // not heard at all
    int extra = 0;    // heard, but never on the bus
    QStringList errors; // the first few, in words
};

// The status a monitor must give the bus's exchange.
TransactionStatus expected_status(const SimFrame &frame);
// The monitor's transactions against the bus's log.
HeardCheck check_heard(const std::vector<SimFrame> &sent, const std::vector<BusTransaction> &heard);
// Per node, what the bus's log says: requests, no reply, CRC errors,
// exceptions and good replies, as LinkStats counts them.
std::map<int, NodeLinkStats> expected_node_stats(const std::vector<SimFrame> &sent);
