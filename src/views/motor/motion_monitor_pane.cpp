/*
 * Creates both tab pages without a parent; addTab passes their ownership to the pane.
 */
#include "views/motor/motion_monitor_pane.h"

#include "views/motor/motion_plot.h"
#include "views/motor/register_watch.h"

MotionMonitorPane::MotionMonitorPane(QWidget *parent) : QTabWidget(parent)
{
    plot = new MotionPlot;
    watch = new RegisterWatch;
    addTab(plot, tr("曲线"));
    addTab(watch, tr("监视"));
}
