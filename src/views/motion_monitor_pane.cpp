/*
 * Creates both pages without a parent; addTab then makes the tab widget their owner.
 */
#include "views/motion_monitor_pane.h"

#include "views/motion_plot.h"
#include "views/register_watch.h"

MotionMonitorPane::MotionMonitorPane(QWidget *parent) : QTabWidget(parent)
{
    plot = new MotionPlot;
    watch = new RegisterWatch;
    addTab(plot, tr("曲线"));
    addTab(watch, tr("监视"));
}
