#pragma once
// A station list entry, shown as "name#id", whose tooltip adds the node's
// link counters as they are when the tooltip is shown. An entry of a lost
// connection stays listed, greyed and not selectable, until the station
// answers again.
#include "views/shared/station.h"

#include <QListWidgetItem>

#include <optional>

class LinkStats;

class StationItem : public QListWidgetItem {
public:
    StationItem(const Station &station, const LinkStats *stats);
    QVariant data(int role) const override;

    const Station &station() const { return station_; }
    int node_id() const { return station_.id; }
    void set_offline(bool offline);
    bool is_offline() const { return offline_; }

    // The station an entry of the list holds; none for an entry that is not
    // a StationItem (or no entry).
    static std::optional<Station> station_of(const QListWidgetItem *item);

private:
    Station station_;
    const LinkStats *stats_;
    bool offline_ = false;
};
