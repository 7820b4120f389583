/*
 * Turns a stream of motor readings into linked time plots and saves them as CSV or PNG. A reading
 * enters through add_point(), is stored in series_, and goes from there to the four fixed graphs
 * and to tracker_, which reports the end of a move. Adding data draws nothing: it sets dirty_, and
 * a timer later calls redraw(), which fits the axes and queues the drawing. Marks and watch traces
 * live beside the series and are trimmed with it once it is full. The time axes are connected both
 * ways, so moving one moves the others.
 */
#include "core/whole_file.h"
#include "views/motor/motion_plot.h"

#include "views/shared/file_dialog.h"
#include "views/shared/message_box.h"

#include <QBuffer>
#include <QDir>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <qcustomplot.h>

namespace {
// The step traces sit one above the other in the lower rect: busy in 0..1,
// stall in 1.5..2.5.
constexpr double stall_offset = 1.5;

// The plot owns the graph it returns, so callers keep a bare pointer and must drop it once the
// graph is removed. Adaptive sampling merges points that fall on the same pixel column, which
// keeps long series quick to draw.
QCPGraph *add_graph(QCustomPlot *plot, QCPAxis *key, QCPAxis *value, const QColor &color, const QString &name)
{
    QCPGraph *graph = plot->addGraph(key, value);
    graph->setPen(QPen(color, 1.5));
    graph->setName(name);
    graph->setAdaptiveSampling(true);
    return graph;
}
} // namespace

MotionPlot::MotionPlot(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto *bar = new QHBoxLayout;
    follow = new QCheckBox(tr("跟随"));
    follow->setChecked(true);
    poll_rate = new QComboBox;
    // The label shows seconds and the item data keeps milliseconds: 200 reads "0.2 s" and
    // poll_period_ms() returns 200. The first item added becomes the current one, so polling
    // starts at 500 ms.
    for (int ms : {500, 200, 100})
        poll_rate->addItem(QStringLiteral("%1 s").arg(ms / 1000.0), ms);
    clear_btn = new QPushButton(tr("清除"));
    csv_btn = new QPushButton(tr("导出CSV"));
    png_btn = new QPushButton(tr("导出PNG"));
    bar->addWidget(follow);
    bar->addWidget(new QLabel(tr("轮询周期")));
    bar->addWidget(poll_rate);
    bar->addStretch();
    bar->addWidget(clear_btn);
    bar->addWidget(csv_btn);
    bar->addWidget(png_btn);
    layout->addLayout(bar);

    plot = new QCustomPlot;
    plot->setMinimumHeight(260);
    build_plot();
    layout->addWidget(plot, 1);
    summary = new QLabel;
    summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(summary);

    connect(follow, &QCheckBox::toggled, this, [this] {
        dirty_ = true;
        redraw();
    });
    // Connected after the items are in, so filling the box announces no change; whoever needs the
    // starting period has to ask poll_period_ms().
    connect(poll_rate, &QComboBox::currentIndexChanged, this,
            [this] { emit poll_period_changed(poll_period_ms()); });
    connect(clear_btn, &QPushButton::clicked, this, &MotionPlot::clear);
    connect(csv_btn, &QPushButton::clicked, this, &MotionPlot::ask_export_csv);
    connect(png_btn, &QPushButton::clicked, this, &MotionPlot::ask_export_png);
    // Taking the time axis in hand ends following.
    connect(plot, &QCustomPlot::mousePress, this, [this] { follow->setChecked(false); });
    connect(plot, &QCustomPlot::mouseWheel, this, [this] { follow->setChecked(false); });

    // The timer runs even while the plot is hidden, but then leaves dirty_ set, so the first tick
    // after it is shown draws everything that came in meanwhile.
    redraw_timer_.setInterval(redraw_interval_ms);
    connect(&redraw_timer_, &QTimer::timeout, this, [this] {
        if (dirty_ && isVisible())
            redraw();
    });
    redraw_timer_.start();
}

// Needs plot to exist, and sets every pointer to a fixed graph or rect that add_point() and
// redraw() use without a null check.
void MotionPlot::build_plot()
{
    plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    plot->setNoAntialiasingOnDrag(true);
    // Plain lines: most of a frame's time otherwise goes into antialiasing.
    plot->setNotAntialiasedElements(QCP::aeAll);
    plot->setPlottingHint(QCP::phFastPolylines, true);
    QCPAxisRect *top = plot->axisRect();
    top->setRangeDrag(Qt::Horizontal);
    top->setRangeZoom(Qt::Horizontal);
    top->axis(QCPAxis::atRight)->setVisible(true);
    plot->xAxis->setLabel(tr("时间 (s)"));
    plot->yAxis->setLabel(tr("位置 (步)"));
    plot->yAxis2->setLabel(tr("速度 (步/s)"));
    position_graph_ = add_graph(plot, plot->xAxis, plot->yAxis, QColor(0x1f, 0x77, 0xb4), tr("位置"));
    speed_graph_ = add_graph(plot, plot->xAxis, plot->yAxis2, QColor(0xff, 0x7f, 0x0e), tr("速度"));

    flags_rect_ = new QCPAxisRect(plot);
    plot->plotLayout()->addElement(1, 0, flags_rect_);
    plot->plotLayout()->setRowStretchFactor(1, 0.3);
    flags_rect_->setRangeDrag(Qt::Horizontal);
    flags_rect_->setRangeZoom(Qt::Horizontal);
    // One margin group for both rects gives them equal left and right margins, so the same moment
    // lies at the same horizontal place in each, however wide their axis labels are.
    auto *margins = new QCPMarginGroup(plot);
    top->setMarginGroup(QCP::msLeft | QCP::msRight, margins);
    flags_rect_->setMarginGroup(QCP::msLeft | QCP::msRight, margins);
    flags_rect_->axis(QCPAxis::atRight)->setVisible(true);
    flags_rect_->axis(QCPAxis::atRight)->setTickLabels(false);
    QCPAxis *flag_axis = flags_rect_->axis(QCPAxis::atLeft);
    auto ticker = QSharedPointer<QCPAxisTickerText>::create();
    // Each name sits at the middle of its trace: busy at 0.5, stall at 1.5 + 0.5 = 2.0. The range
    // below, -0.2 to 2.7, leaves a little room around both.
    ticker->addTick(0.5, tr("忙"));
    ticker->addTick(stall_offset + 0.5, tr("堵转"));
    flag_axis->setTicker(ticker);
    flag_axis->setRange(-0.2, stall_offset + 1.2);
    QCPAxis *flag_time = flags_rect_->axis(QCPAxis::atBottom);
    busy_graph_ = add_graph(plot, flag_time, flag_axis, QColor(0x2c, 0xa0, 0x2c), tr("忙"));
    stall_graph_ = add_graph(plot, flag_time, flag_axis, QColor(0xd6, 0x27, 0x28), tr("堵转"));
    // A flag holds from its own reading until the next one; a plain line would slope between 0 and
    // 1 as if there were values in between.
    busy_graph_->setLineStyle(QCPGraph::lsStepLeft);
    stall_graph_->setLineStyle(QCPGraph::lsStepLeft);
    // Both rects show the same span of time.
    connect(plot->xAxis, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), flag_time,
            qOverload<const QCPRange &>(&QCPAxis::setRange));
    // The two connections don't chase each other, because setRange() emits nothing when the range
    // is already the one given.
    connect(flag_time, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), plot->xAxis,
            qOverload<const QCPRange &>(&QCPAxis::setRange));
    // Set after the connections, so the lower time axis takes the same 0 to 30 s.
    plot->xAxis->setRange(0, follow_window_s);
}

// Stores the reading first, then draws from the stored point, since speed and flags are taken from
// it.
void MotionPlot::add_point(double t, qint64 position, quint16 controller_status)
{
    // Read before add(): afterwards, a series that has just filled up would look the same as one
    // that was full already.
    const bool full = series_.size() == series_.capacity();
    const PlotPoint &p = series_.add(t, position, controller_status);
    position_graph_->addData(p.t, static_cast<double>(p.position));
    speed_graph_->addData(p.t, p.speed);
    busy_graph_->addData(p.t, p.busy() ? 1.0 : 0.0);
    stall_graph_->addData(p.t, stall_offset + (p.stall() ? 1.0 : 0.0));
    // The graphs keep their own copies of the data, so they are cut back to the oldest point the
    // series still holds and cannot grow without limit.
    if (full)
        drop_before(series_.at(0).t);
    // feed() gives a summary only with the point that ends a move; the label then keeps that text
    // until the next move ends or clear() empties it.
    if (const auto ended = tracker_.feed(p)) {
        last_move_ = ended;
        summary->setText(summary_text(*ended));
        emit move_ended(*ended);
    }
    dirty_ = true;
}

// Drops what is older than t and keeps what lies exactly at t. The mark loop stops at the first
// mark that is new enough, so it relies on marks being added in time order: with t = 12 and marks
// at 5, 11 and 14, the first two go.
void MotionPlot::drop_before(double t)
{
    for (QCPGraph *g : all_graphs())
        g->data()->removeBefore(t);
    while (!mark_items_.empty() && mark_items_.front().t < t) {
        plot->removeItem(mark_items_.front().line);
        plot->removeItem(mark_items_.front().text);
        mark_items_.pop_front();
    }
}

// Fixed and watch graphs together, so that trimming and clearing treat them alike.
std::vector<QCPGraph *> MotionPlot::all_graphs() const
{
    std::vector<QCPGraph *> graphs{position_graph_, speed_graph_, busy_graph_, stall_graph_};
    for (const auto &[name, graph] : watch_graphs_)
        graphs.push_back(graph);
    return graphs;
}

// Call only while watch_rect_ is null; set_watch_traces() checks this.
void MotionPlot::add_watch_rect()
{
    watch_rect_ = new QCPAxisRect(plot);
    plot->plotLayout()->addElement(2, 0, watch_rect_);
    plot->plotLayout()->setRowStretchFactor(2, 0.4);
    watch_rect_->setRangeDrag(Qt::Horizontal);
    watch_rect_->setRangeZoom(Qt::Horizontal);
    watch_rect_->setMarginGroup(QCP::msLeft | QCP::msRight, flags_rect_->marginGroup(QCP::msLeft));
    watch_rect_->axis(QCPAxis::atLeft)->setLabel(tr("监视"));
    QCPAxis *time = watch_rect_->axis(QCPAxis::atBottom);
    // Copied by hand, as the connections below pass on later changes only.
    time->setRange(plot->xAxis->range());
    connect(plot->xAxis, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), time,
            qOverload<const QCPRange &>(&QCPAxis::setRange));
    connect(time, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), plot->xAxis,
            qOverload<const QCPRange &>(&QCPAxis::setRange));
    // The legend learns its parent plot by being placed in the inset layout, so its layer can be
    // set by name only after that.
    watch_legend_ = new QCPLegend;
    watch_rect_->insetLayout()->addElement(watch_legend_, Qt::AlignTop | Qt::AlignLeft);
    watch_legend_->setLayer(QStringLiteral("legend"));
}

// Traces named both before and now keep their graph, data and colour; only the difference is
// removed or added.
void MotionPlot::set_watch_traces(const QStringList &names)
{
    for (auto it = watch_graphs_.begin(); it != watch_graphs_.end();) {
        if (names.contains(it->first)) {
            ++it;
            continue;
        }
        plot->removeGraph(it->second);
        it = watch_graphs_.erase(it);
    }
    static const QColor colors[] = {QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b), QColor(0xe3, 0x77, 0xc2),
                                    QColor(0x17, 0xbe, 0xcf), QColor(0xbc, 0xbd, 0x22), QColor(0x7f, 0x7f, 0x7f)};
    for (const QString &name : names) {
        if (watch_graphs_.count(name))
            continue;
        if (!watch_rect_)
            add_watch_rect();
        // Taken from the number of traces at that moment, wrapping after six: with six present, 6
        // % 6 = 0 gives the first colour again.
        const QColor color = colors[watch_graphs_.size() % std::size(colors)];
        QCPGraph *graph = add_graph(plot, watch_rect_->axis(QCPAxis::atBottom), watch_rect_->axis(QCPAxis::atLeft),
                                    color, name);
        graph->addToLegend(watch_legend_);
        watch_graphs_[name] = graph;
    }
    // By now no graph uses the rect's axes any more, so the rect can go. simplify() closes the
    // emptied row, and the null pointers make the next trace build a new rect.
    if (watch_graphs_.empty() && watch_rect_) {
        plot->plotLayout()->remove(watch_rect_); // its axes and legend with it
        plot->plotLayout()->simplify();
        watch_rect_ = nullptr;
        watch_legend_ = nullptr;
    }
    dirty_ = true;
}

// In the map's order, sorted by name, not in the order given to set_watch_traces().
QStringList MotionPlot::watch_traces() const
{
    QStringList names;
    for (const auto &[name, graph] : watch_graphs_)
        names << name;
    return names;
}

// The value goes to its graph alone and not into series_, so export_csv() does not write it.
void MotionPlot::add_watch_value(double t, const QString &name, double value)
{
    const auto it = watch_graphs_.find(name);
    if (it == watch_graphs_.end())
        return; // its trace was turned off meanwhile
    it->second->addData(t, value);
    dirty_ = true;
}

void MotionPlot::add_mark(double t, const QString &label)
{
    series_.add_mark(t, label);
    // Makes room before the new mark goes in, so mark_items_ never exceeds the capacity.
    // removeItem() deletes the item, hence the entry must leave the deque as well.
    if (mark_items_.size() >= PlotSeries::mark_capacity) {
        plot->removeItem(mark_items_.front().line);
        plot->removeItem(mark_items_.front().text);
        mark_items_.pop_front();
    }
    auto *line = new QCPItemStraightLine(plot);
    line->setPen(QPen(Qt::gray, 1, Qt::DashLine));
    // A straight line runs on endlessly through its two points; both share the same t, so it
    // crosses the full height whatever the value axis shows.
    line->point1->setCoords(t, 0);
    line->point2->setCoords(t, 1);
    auto *text = new QCPItemText(plot);
    text->setClipToAxisRect(true);
    // Across, the text follows time; downwards, it is placed by a share of the rect's height. At
    // 0.02 it stays near the top edge when the value axis is rescaled.
    text->position->setTypeX(QCPItemPosition::ptPlotCoords);
    text->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
    text->position->setCoords(t, 0.02);
    text->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setRotation(90);
    text->setText(label);
    text->setColor(Qt::darkGray);
    mark_items_.push_back({t, line, text});
    dirty_ = true;
}

QString MotionPlot::mark_label(Mark mark)
{
    switch (mark) {
    case Mark::Start:
        return tr("启动");
    case Mark::Stop:
        return tr("停止");
    case Mark::SpeedChange:
        return tr("改变速度");
    case Mark::WriteAll:
        return tr("写所有参数");
    }
    // Reached only by a value outside the enum, which is possible because MotionSampler passes
    // marks as int.
    return {};
}

void MotionPlot::start_sent(double t, std::optional<qint64> absolute, std::optional<qint64> relative)
{
    add_mark(t, Mark::Start);
    tracker_.start_sent(t, absolute, relative);
}

// Watch traces lose their data but keep their graphs, so later values still find them.
void MotionPlot::clear()
{
    series_.clear();
    tracker_.reset();
    last_move_.reset();
    summary->clear();
    for (QCPGraph *g : all_graphs())
        g->data()->clear();
    for (const MarkItems &m : mark_items_) {
        plot->removeItem(m.line);
        plot->removeItem(m.text);
    }
    mark_items_.clear();
    dirty_ = true;
    redraw();
}

void MotionPlot::redraw()
{
    dirty_ = false;
    if (follow->isChecked() && !series_.empty()) {
        const double newest = series_.last().t;
        // The window never starts below 0 and is never shorter than 30 s: newest = 12 gives 0 to
        // 30, newest = 47 gives 17 to 47.
        plot->xAxis->setRange(std::max(0.0, newest - follow_window_s), std::max(follow_window_s, newest));
    }
    // The value axes fit what is in view of the time axis.
    // Marks outside the span in view are not drawn at all.
    const QCPRange span = plot->xAxis->range();
    for (const MarkItems &m : mark_items_) {
        const bool shown = span.contains(m.t);
        m.line->setVisible(shown);
        m.text->setVisible(shown);
    }
    // getValueRange() sets found to false when no point is in view; the axis then keeps its last
    // range.
    bool found = false;
    const QCPRange positions = position_graph_->getValueRange(found, QCP::sdBoth, plot->xAxis->range());
    if (found)
        plot->yAxis->setRange(positions.lower - 1, positions.upper + 1);
    const QCPRange speeds = speed_graph_->getValueRange(found, QCP::sdBoth, plot->xAxis->range());
    // Zero speed stays in view: 200 to 800 gives -1 to 801, and -50 to -20 gives -51 to 1. The
    // extra 1 keeps the axis from collapsing when all values are equal.
    if (found)
        plot->yAxis2->setRange(std::min(speeds.lower, 0.0) - 1, std::max(speeds.upper, 0.0) + 1);
    if (watch_rect_) {
        QCPRange all;
        bool any = false;
        for (const auto &[name, graph] : watch_graphs_) {
            const QCPRange r = graph->getValueRange(found, QCP::sdBoth, span);
            if (found) {
                // The first range is taken as it is; joining it with the empty default range would
                // pull 0 into view. Traces over 5 to 8 and 20 to 30 give 5 to 30.
                all = any ? QCPRange(std::min(all.lower, r.lower), std::max(all.upper, r.upper)) : r;
                any = true;
            }
        }
        if (any)
            watch_rect_->axis(QCPAxis::atLeft)->setRange(all.lower - 1, all.upper + 1);
    }
    // Queued, so several calls within one pass of the event loop end in one drawing.
    plot->replot(QCustomPlot::rpQueuedReplot);
}

int MotionPlot::poll_period_ms() const { return poll_rate->currentData().toInt(); }

// A missing target or error shows as "-". Duration keeps two decimals and peak speed none: 1.234 s
// reads 1.23 and 812.6 reads 813.
QString MotionPlot::summary_text(const MoveSummary &move) const
{
    const QString none = QStringLiteral("-");
    return tr("移动结束：目标 %1，到达 %2，误差 %3，用时 %4 s，峰值速度 %5 步/s，堵转 %6 次")
        .arg(move.target ? QString::number(*move.target) : none)
        .arg(move.reached)
        .arg(move.error() ? QString::number(*move.error()) : none)
        .arg(move.duration, 0, 'f', 2)
        .arg(move.peak_speed, 0, 'f', 0)
        .arg(move.stalls);
}

// Writes the whole series, whatever span is in view. An empty reason means success, and *error is
// overwritten in that case too.
bool MotionPlot::export_csv(const QString &path, QString *error) const
{
    // Replaced whole or left as it was.
    const QString reason = write_whole_file(path, series_.to_csv().toUtf8());
    if (error)
        *error = reason;
    return reason.isEmpty();
}

bool MotionPlot::export_png(const QString &path, QString *error)
{
    // Brings the axes up to date even if the plot is hidden; toPixmap() draws by itself and need
    // not wait for the queued replot. The picture shows the span in view, not the whole series.
    redraw();
    // Drawn into memory (at 96 dots per inch, as the plot library saves),
    // then replaced whole or left as it was, like every save: the library's
    // own save writes in place and leaves a cut-off picture on a full disk.
    QImage image = plot->toPixmap().toImage();
    // Qt counts dots per metre: 96 / 0.0254 rounds to 3780.
    image.setDotsPerMeterX(qRound(96 / 0.0254));
    image.setDotsPerMeterY(qRound(96 / 0.0254));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QString reason;
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        reason = tr("无法生成 PNG 图片");
    else
        reason = write_whole_file(path, bytes);
    if (error)
        *error = reason;
    return reason.isEmpty();
}

void MotionPlot::ask_export_csv()
{
    const QString path = FileDialog::get_save_file_name(this, tr("导出CSV"), {}, tr("CSV 文件 (*.csv)"));
    // An empty path means the dialog was cancelled, so nothing is reported.
    if (path.isEmpty())
        return;
    QString reason;
    if (export_csv(path, &reason)) {
        FileDialog::remember(path);
        emit exported(tr("曲线数据已导出到 %1").arg(QDir::toNativeSeparators(path)));
    } else {
        MessageBox::warning(this, tr("提示"), tr("无法写入文件 %1: %2").arg(path, reason));
    }
}

void MotionPlot::ask_export_png()
{
    const QString path = FileDialog::get_save_file_name(this, tr("导出PNG"), {}, tr("PNG 图片 (*.png)"));
    if (path.isEmpty())
        return;
    QString reason;
    if (export_png(path, &reason)) {
        // The path is remembered only after a successful save.
        FileDialog::remember(path);
        emit exported(tr("曲线图已导出到 %1").arg(QDir::toNativeSeparators(path)));
    } else {
        MessageBox::warning(this, tr("提示"), tr("无法写入文件 %1: %2").arg(path, reason));
    }
}
