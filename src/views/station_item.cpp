/*
 * Builds the tooltip on request, so the counters are read afresh each time; without stats, the
 * text set in the constructor is shown.
 */
#include "views/station_item.h"

#include "services/link_stats.h"

StationItem::StationItem(const QString &text, int node_id, const LinkStats *stats)
    : QListWidgetItem(text), node_id_(node_id), stats_(stats)
{
    setToolTip(text);
}

QVariant StationItem::data(int role) const
{
    if (role != Qt::ToolTipRole || !stats_)
        return QListWidgetItem::data(role);
    return text() + u'\n' + LinkStats::summary(stats_->node(node_id_));
}
