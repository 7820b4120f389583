/*
 * Runs the main window through a connection and the station scan after it. The constructor's log
 * hook turns progress lines back into ids and raises the window's stop flag at the chosen one.
 * connect_and_scan() picks that id, waits for the result line and disarms the hook.
 */
#include "support/bus_window.h"

#include <QListWidget>
#include <QRegularExpression>

BusWindow::BusWindow(const Nodes &nodes) : AppFixture(nodes, AppLogFile::Untouched)
{
    on_line = [this](const QString &line) {
        const int id = scan_line_id(line);
        if (id > 0) {
            if (on_scan_line)
                on_scan_line(id);
            if (id == stop_scan_after)
                window->scan_stop_requested = true;
        }
    };
}

void BusWindow::choose_settings(int baudrate, const QString &port)
{
    window->selected_port = port.isEmpty() ? bus.port_name() : port;
    window->selected_baudrate = baudrate;
    window->selected_parity = QStringLiteral("None");
    window->selected_parity_short = QStringLiteral("N");
    window->selected_databits = 8;
    window->selected_stopbits = 1.0;
}

bool BusWindow::connect_and_scan(int last_id)
{
    stop_scan_after = last_id;
    window->connect_serial();
    // Looks at every line recorded so far, so a result line from an earlier scan ends the wait at
    // once unless clear_lines() was called.
    const bool done = wait_for_line([](const QString &l) { return l.startsWith(QStringLiteral("发现 ")); }, 60000);
    stop_scan_after = 0;
    return done;
}

QStringList BusWindow::stations() const
{
    QStringList texts;
    for (int row = 0; row < window->station_list->count(); ++row)
        texts << window->station_list->item(row)->text();
    return texts;
}

int scan_line_id(const QString &line)
{
    static const QRegularExpression pattern(QStringLiteral("^正在扫描站点 (\\d+)\\.\\.\\.$"));
    const auto match = pattern.match(line);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}
