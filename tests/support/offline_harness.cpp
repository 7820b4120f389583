/*
 * Collects log lines through an auto connection, queued when a worker logs.
 */
#include "support/offline_harness.h"

OfflineHarness::OfflineHarness() : main_window(window)
{
    QObject::connect(main_window, &MainWindowApp::log_signal, main_window,
                     [this](const QString &line) { log_lines << line; });
}
