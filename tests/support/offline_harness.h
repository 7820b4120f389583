#pragma once
// The application fixture as the offline, fault and remote-bus tests use it:
// the window under its older name and the log lines as the GUI thread
// receives them.
#include "support/app_fixture.h"

#include <QStringList>

class OfflineHarness : public AppFixture {
public:
    OfflineHarness();

    MainWindowApp *main_window;
    // Appended on the GUI thread, so a test reads them without a lock.
    QStringList log_lines;
};
