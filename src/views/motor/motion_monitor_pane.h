#pragma once
// The pane under the motor view's controls: the live plot and the register
// watch as two tabs. Hidden until its box beside the status monitor is ticked.
#include <QTabWidget>

class MotionPlot;
class RegisterWatch;

class MotionMonitorPane : public QTabWidget {
    Q_OBJECT
public:
    explicit MotionMonitorPane(QWidget *parent = nullptr);

    MotionPlot *plot = nullptr;
    RegisterWatch *watch = nullptr;
};
