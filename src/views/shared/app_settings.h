#pragma once
// What the program remembers between runs, kept in the user's settings file
// (QSettings in its standard place, ~/.config/zorvmodbus/zorvmodbus.conf):
// the serial settings last connected with, the window's geometry, splitter
// sizes, the last folder of each file dialog, the stations found last and the
// log pane's width.
//
// Nothing is read or written until a file is opened: start-up opens the
// user's, a test one of its own. A file Qt cannot read is set aside (renamed
// with ".broken" added) and one warning line says so; values that do not read
// as what they should be (a foreign or older file) are dropped with one
// warning line; the start goes on in both cases. Any thread.
#include "model/scan_options.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Serial settings as the settings dialog shows them.
struct SerialChoice {
    QString port;
    int baudrate = 9600;
    QString parity = QStringLiteral("None"); // None, Even, Odd, Mark, Space
    int databits = 8;
    QString stopbits = QStringLiteral("1"); // 1, 1.5, 2
    bool operator==(const SerialChoice &) const = default;
};

namespace AppSettings {
// The user's settings file; the organisation and application names are set here.
void open_user_settings();
// A settings file of the caller's (tests).
void open_file(const QString &path);
// Writes what is pending and stops remembering.
void close();
bool is_open();
// The open file's path, or an empty text.
QString file_path();

std::optional<SerialChoice> serial_choice();
void set_serial_choice(const SerialChoice &choice);

QByteArray window_geometry();
void set_window_geometry(const QByteArray &geometry);

// The sizes of a named splitter; empty when none are kept.
QList<int> splitter_sizes(const QString &splitter);
void set_splitter_sizes(const QString &splitter, const QList<int> &sizes);

// The folder of the file a dialog last saved or loaded; empty when none is
// kept. A folder of the system's pseudo file systems (/proc, /sys, /dev) is
// never kept nor given back: a dialog opened there can hang on reading it.
QString last_folder(const QString &dialog);
void set_last_folder(const QString &dialog, const QString &folder);

// The node ids of the stations found by the last scan, in list order.
QList<int> known_stations();
void set_known_stations(const QList<int> &node_ids);

// The log pane's width in pixels; 0 when none is kept.
int log_pane_width();
void set_log_pane_width(int width);

// Whether the motor view's plot pane was shown; false when none is kept.
bool plot_shown();
void set_plot_shown(bool shown);
// The scan options last used (the plain scan's defaults when none are kept).
ScanOptions scan_options();
void set_scan_options(const ScanOptions &options);
// The log's decoded view, its switch hiding the polling traffic, and whether
// the bus panel was open; false when none is kept.
bool log_decoded();
void set_log_decoded(bool on);
bool log_hides_polling();
void set_log_hides_polling(bool on);
bool bus_panel_shown();
void set_bus_panel_shown(bool shown);
// The register watch list of a device type, one "address:format" text an
// entry; empty when none is kept.
QStringList watch_list(int device_type);
void set_watch_list(int device_type, const QStringList &entries);
} // namespace AppSettings
