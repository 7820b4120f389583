#pragma once
// How a station scan probes the bus: which ids, how long it waits for each
// reply and how many times it asks an id before moving on. The plain scan
// ("扫描", and the one after "连接") keeps the defaults.
#include "modbus/modbus_rtu.h"

#include <QCoreApplication>
#include <QList>
#include <QString>

struct ScanOptions {
    Q_DECLARE_TR_FUNCTIONS(ScanOptions)
public:
    static constexpr int default_first_id = 1;
    static constexpr int default_last_id = 126;
    static constexpr int default_timeout_ms = 200;
    static constexpr int quick_timeout_ms = 30;
    static constexpr int highest_id = modbus_rtu::max_unicast_node;

    int first_id = default_first_id;
    int last_id = default_last_id;
    int timeout_ms = default_timeout_ms;
    int attempts = 1; // probes of an id that stays silent
    // A probe that got no byte at all in its first wait gives up at once
    // instead of waiting a second time for the rest of a split reply.
    bool quick = false;
    // When not empty: exactly these ids, in this order, instead of the range.
    QList<int> known_ids;

    // The quick preset: the same range and attempts, 30 ms per reply and
    // one wait for a silent id.
    static ScanOptions quick_preset();
    // Only the ids given (the stations found last time), default waits.
    static ScanOptions known(const QList<int> &ids);

    // The ids probed, in order.
    QList<int> ids() const;
    // What is wrong with the options, or an empty text.
    QString problem() const;
    // What probing one silent id costs at most: every attempt's pause before
    // the read and its waits.
    double silent_id_seconds() const;
    bool operator==(const ScanOptions &) const = default;
};

// The time a scan still needs for the ids left. Most of them are silent, and a
// silent id costs the most: each is counted at what the silent ids cost so far
// (silent_seconds over silent_done), or at the options' nominal cost before the
// first one, so the figure does not grow as the scan leaves the answering ids.
double remaining_seconds(const ScanOptions &options, int left, int silent_done, double silent_seconds);
