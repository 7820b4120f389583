/*
 * Describes which station numbers a scan asks and how patiently, checks those settings and
 * estimates the time left. A non-empty known_ids replaces the range from first_id to last_id.
 */
#include "model/scan_options.h"

#include <QCoreApplication>

#include <algorithm>

ScanOptions ScanOptions::quick_preset()
{
    ScanOptions options;
    options.timeout_ms = quick_timeout_ms;
    options.quick = true;
    return options;
}

ScanOptions ScanOptions::known(const QList<int> &ids)
{
    ScanOptions options;
    options.known_ids = ids;
    return options;
}

QList<int> ScanOptions::ids() const
{
    if (!known_ids.isEmpty())
        return known_ids;
    QList<int> out;
    // Gives an empty list when first_id is above last_id, a case that problem() reports.
    for (int id = first_id; id <= last_id; ++id)
        out << id;
    return out;
}

QString ScanOptions::problem() const
{
    for (const int id : known_ids)
        if (id < 1 || id > highest_id)
            return tr("站点号超出范围 (1..%1): %2").arg(highest_id).arg(id);
    // The range is checked only when ids() would use it.
    if (known_ids.isEmpty()) {
        if (first_id < 1 || first_id > highest_id || last_id < 1 || last_id > highest_id)
            return tr("站点号超出范围 (1..%1)").arg(highest_id);
        if (first_id > last_id)
            return tr("起始站点号大于结束站点号");
    }
    if (timeout_ms < 1)
        return tr("应答超时须大于 0");
    if (attempts < 1)
        return tr("每个站点至少询问一次");
    return {};
}

double ScanOptions::silent_id_seconds() const
{
    // The driver's pause between a request and its read, then one wait, or
    // two when a reply that did not come whole is waited for again.
    constexpr double pause_seconds = 0.010;
    const int waits = quick ? 1 : 2;
    // With 2 attempts and a 100 ms timeout this gives 0.42 s, or 0.22 s when quick.
    return attempts * (pause_seconds + waits * timeout_ms / 1000.0);
}

double remaining_seconds(const ScanOptions &options, int left, int silent_done, double silent_seconds)
{
    // Uses the measured average once there is one: 3 silent ids in 1.2 s and 10 left give 4 s.
    const double per_id = silent_done > 0 ? silent_seconds / silent_done : options.silent_id_seconds();
    return per_id * std::max(0, left);
}
