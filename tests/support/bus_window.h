#pragma once
// The application fixture for the tests of the connection and the station
// scan: they connect through the window's own settings and scan, and leave
// app.log where they opened it.
#include "support/app_fixture.h"

#include <QStringList>

#include <functional>

class BusWindow : public AppFixture {
public:
    // nodes: the simulated controllers on the bus.
    explicit BusWindow(const Nodes &nodes = {});

    // Accepts these settings as the settings dialog would (port: the bus).
    void choose_settings(int baudrate = 9600, const QString &port = {});
    // Connects and lets the scan that follows run up to `last_id`; returns when
    // the scan is over. Fails the test (returns false) on a time-out.
    bool connect_and_scan(int last_id);
    // Station entries' texts, top to bottom.
    QStringList stations() const;

    // The scan stops after probing this id (0: it runs on).
    int stop_scan_after = 0;
    // Called with the id of each scan progress line, as the scan logs it (on
    // the GUI thread, before that id's probe).
    std::function<void(int id)> on_scan_line;
};

// The id of a scan progress line "正在扫描站点 N...", or 0.
int scan_line_id(const QString &line);
