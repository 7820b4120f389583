/*
 * Holds a station in a list entry and switches it between online and offline through the item's
 * flags and colour. Its tooltip is composed on each request, so it follows the offline state and
 * the counters without being updated.
 */
#include "views/main_window/station_item.h"

#include "modbus/link_stats.h"

#include <QCoreApplication>
#include <QListWidget>

// stats is not owned and may be null; otherwise it must outlive the entry.
StationItem::StationItem(const Station &station, const LinkStats *stats)
    : QListWidgetItem(station.text()), station_(station), stats_(stats)
{
    setToolTip(text());
}

std::optional<Station> StationItem::station_of(const QListWidgetItem *item)
{
    if (const auto *entry = dynamic_cast<const StationItem *>(item))
        return entry->station();
    return std::nullopt;
}

void StationItem::set_offline(bool offline)
{
    offline_ = offline;
    if (offline) {
        setFlags(flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
        setForeground(QColor(0x9e, 0x9e, 0x9e));
        // Clearing the flags does not change the current item, so it is dropped here.
        if (QListWidget *list = listWidget(); list && list->currentItem() == this)
            list->setCurrentItem(nullptr);
    } else {
        setFlags(flags() | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        // An empty value restores the list's own text colour.
        setData(Qt::ForegroundRole, QVariant());
    }
}

QVariant StationItem::data(int role) const
{
    if (role != Qt::ToolTipRole)
        return QListWidgetItem::data(role);
    QString tip = text();
    if (offline_)
        tip += u' ' + QCoreApplication::translate("StationItem", "(离线)");
    if (stats_)
        tip += u'\n' + LinkStats::summary(stats_->node(station_.id));
    return tip;
}
