/*
 * Suspends the calling coroutine on a single-shot timer that lives in its own frame.
 */
#include "core/precise_sleep.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

QCoro::Task<> sleep_precisely(std::chrono::milliseconds duration)
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(duration);
    co_await timer;
}
