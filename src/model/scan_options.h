#pragma once
// How a station scan probes the bus: which ids, how long it waits for each
// reply and how many times it asks an id before moving on. The plain scan
// ("扫描", and the one after "连接") keeps the defaults.
#include <QList>
#include <QString>

struct ScanOptions {
    static constexpr int default_first_id = 1;
    static constexpr int default_last_id = 126;
    static constexpr int default_timeout_ms = 200;
    static constexpr int quick_timeout_ms = 30;
    static constexpr int highest_id = 247;

    int first_id = default_first_id;
    int last_id = default_last_id;
    int timeout_ms = default_timeout_ms;
    int attempts = 1; // probes of an id that stays silent
    // When not empty: exactly these ids, in this order, instead of the range.
    QList<int> known_ids;

    // The quick preset: the same range and attempts, 30 ms per reply.
    static ScanOptions quick();
    // Only the ids given (the stations found last time), default waits.
    static ScanOptions known(const QList<int> &ids);

    // The ids probed, in order.
    QList<int> ids() const;
    // What is wrong with the options, or an empty text.
    QString problem() const;
    bool operator==(const ScanOptions &) const = default;
};

// The time a scan still needs, from the ids done so far and the time they took.
// Negative while nothing is done yet (no estimate).
double remaining_seconds(int done, int total, double elapsed_seconds);
