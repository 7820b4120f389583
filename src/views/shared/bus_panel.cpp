/*
 * Shows the counters of a LinkStats in a table with one row per node, and can reset them or export
 * them as CSV. The timer drives refresh, which takes a snapshot and rewrites the cells. It runs
 * just between showEvent and hideEvent, so a hidden panel costs no redraws. The export takes its
 * text from the counters themselves, not from the table.
 */
#include "core/whole_file.h"
#include "views/shared/bus_panel.h"

#include "modbus/link_stats.h"
#include "views/shared/file_dialog.h"
#include "views/shared/message_box.h"

#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int refresh_period_ms = 1000;

QString count_text(std::uint64_t n) { return QString::number(n); }

// With no timed reply there is nothing to show but a dash; otherwise one decimal, so 12.34 reads
// "12.3".
QString ms_text(const NodeLinkStats &s, double ms) { return s.timed == 0 ? QStringLiteral("-") : QString::number(ms, 'f', 1); }
} // namespace

// The counters are held by reference and must outlive the panel. The timer is set up here but not
// started.
BusPanel::BusPanel(LinkStats &stats, QWidget *parent) : QWidget(parent), stats_(stats)
{
    auto *layout = new QVBoxLayout(this);
    table = new QTableWidget(0, ColumnCount, this);
    // The labels must stay in the order of the Column enum, as must the cells in refresh.
    table->setHorizontalHeaderLabels({tr("节点"), tr("请求"), tr("正常"), tr("无应答"), tr("CRC 错误"), tr("错误应答"),
                                      tr("异常"), tr("重试"), tr("最近 ms"), tr("平均 ms"), tr("P95 ms"), tr("最大 ms")});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    layout->addWidget(table);

    auto *buttons = new QHBoxLayout;
    reset_btn = new QPushButton(tr("重置"), this);
    export_btn = new QPushButton(tr("导出 CSV"), this);
    buttons->addStretch();
    buttons->addWidget(reset_btn);
    buttons->addWidget(export_btn);
    layout->addLayout(buttons);

    refresh_timer = new QTimer(this);
    refresh_timer->setInterval(refresh_period_ms);
    connect(refresh_timer, &QTimer::timeout, this, &BusPanel::refresh);
    connect(reset_btn, &QPushButton::clicked, this, &BusPanel::reset_counters);
    connect(export_btn, &QPushButton::clicked, this, &BusPanel::export_csv);
}

void BusPanel::refresh()
{
    // The map is sorted by node, so rows come in ascending order, and a new node can shift the
    // rows below it.
    const std::map<int, NodeLinkStats> nodes = stats_.snapshot();
    table->setRowCount(int(nodes.size()));
    int row = 0;
    for (const auto &[node, s] : nodes) {
        QString exceptions = count_text(s.exception_count());
        if (!s.exceptions.empty()) {
            QStringList codes;
            // Each code is followed by its count: code 2 seen three times adds "2×3" inside the
            // brackets.
            for (const auto &[code, n] : s.exceptions)
                codes << QStringLiteral("%1×%2").arg(code).arg(n);
            exceptions += QStringLiteral(" (") + codes.join(QStringLiteral(", ")) + u')';
        }
        const QString cells[ColumnCount] = {QString::number(node), count_text(s.requests), count_text(s.good),
                                            count_text(s.no_reply), count_text(s.crc_errors), count_text(s.wrong),
                                            exceptions, count_text(s.retries), ms_text(s, s.last_ms),
                                            ms_text(s, s.mean_ms), ms_text(s, s.p95_ms), ms_text(s, s.max_ms)};
        for (int column = 0; column < ColumnCount; ++column) {
            // Items are made once and then reused; a row just added by setRowCount has none yet.
            QTableWidgetItem *item = table->item(row, column);
            if (!item) {
                item = new QTableWidgetItem;
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                table->setItem(row, column, item);
            }
            item->setText(cells[column]);
        }
        ++row;
    }
}

void BusPanel::reset_counters()
{
    stats_.reset();
    // Redrawn at once instead of at the next tick.
    refresh();
}

void BusPanel::export_csv()
{
    const QString path = FileDialog::get_save_file_name(this, tr("导出总线统计"), QString(), tr("CSV 文件 (*.csv)"));
    if (path.isEmpty())
        return;
    // An empty reason means success, and just then is the folder remembered for the next export.
    if (const QString reason = write_whole_file(path, stats_.to_csv().toUtf8()); !reason.isEmpty())
        MessageBox::warning(this, tr("导出失败"), tr("无法写入 %1: %2").arg(path, reason));
    else
        FileDialog::remember(path);
}

void BusPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Without this the table would show old numbers until the first tick.
    refresh();
    refresh_timer->start();
}

void BusPanel::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    refresh_timer->stop();
}
