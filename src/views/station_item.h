#pragma once
// A station list entry ("name#id") whose tooltip adds the node's link
// counters as they are when the tooltip is shown.
#include <QListWidgetItem>

class LinkStats;

class StationItem : public QListWidgetItem {
public:
    StationItem(const QString &text, int node_id, const LinkStats *stats);
    QVariant data(int role) const override;

private:
    int node_id_;
    const LinkStats *stats_;
};
