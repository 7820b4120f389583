#pragma once
// A station list entry ("name#id") whose tooltip adds the node's link
// counters as they are when the tooltip is shown. An entry of a lost
// connection stays listed, greyed and not selectable, until the station
// answers again.
#include <QListWidgetItem>

class LinkStats;

class StationItem : public QListWidgetItem {
public:
    StationItem(const QString &text, int node_id, const LinkStats *stats);
    QVariant data(int role) const override;

    int node_id() const { return node_id_; }
    void set_offline(bool offline);
    bool is_offline() const { return offline_; }

private:
    int node_id_;
    const LinkStats *stats_;
    bool offline_ = false;
};
