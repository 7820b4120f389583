/*
 * Keeps one QSettings object behind a mutex and gives the rest of the program typed getters and
 * setters over it. Opening goes through open_with, which sets an unreadable file aside and has
 * check_values drop unfit values before the object is published. From then on getters go through
 * read, which tests the value with fits again, and setters go through write, which syncs at once.
 * While nothing is open, reads give an invalid value, so getters fall back to their defaults, and
 * writes do nothing.
 */
#include "views/shared/app_settings.h"
#include "modbus/modbus_rtu.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QStringList>

#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>

namespace {
// Guards the pointer below and every use of the object behind it. The mutex is not recursive, so a
// function holding it must not call read or write.
std::mutex settings_mutex;
// Null until a file is opened, after close, and when a broken file could not be set aside.
std::unique_ptr<QSettings> settings;

const QString port_key = QStringLiteral("serial/port");
const QString baudrate_key = QStringLiteral("serial/baudrate");
const QString parity_key = QStringLiteral("serial/parity");
const QString databits_key = QStringLiteral("serial/databits");
const QString stopbits_key = QStringLiteral("serial/stopbits");
const QString geometry_key = QStringLiteral("window/geometry");
const QString stations_key = QStringLiteral("stations/known");
const QString log_width_key = QStringLiteral("window/log_pane_width");
const QString splitters_group = QStringLiteral("splitters/");
const QString dialogs_group = QStringLiteral("file_dialogs/");
const QString plot_shown_key = QStringLiteral("motor/plot_shown");
const QString watch_group = QStringLiteral("watch/"); // + "type_N"
const QString scan_key = QStringLiteral("scan/options"); // first,last,timeout,attempts,quick
const QString log_decoded_key = QStringLiteral("log/decoded");
const QString log_hides_polling_key = QStringLiteral("log/hide_polling");
const QString bus_panel_key = QStringLiteral("window/bus_panel_shown");
const QStringList switch_keys{plot_shown_key, log_decoded_key, log_hides_polling_key, bus_panel_key};

const QStringList parities{QStringLiteral("None"), QStringLiteral("Even"), QStringLiteral("Odd"),
                           QStringLiteral("Mark"), QStringLiteral("Space")};
const QStringList stop_bits{QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2")};

void warn(const QString &line) { std::fprintf(stderr, "%s\n", qPrintable(line)); }

// Both text and int are accepted, and both go through text, so " 9600 " gives 9600 while "96x" or
// a number outside min..max gives none.
std::optional<int> to_int(const QVariant &value, int min, int max)
{
    if (value.typeId() != QMetaType::QString && value.typeId() != QMetaType::Int)
        return std::nullopt;
    bool ok = false;
    const int n = value.toString().trimmed().toInt(&ok);
    return ok && n >= min && n <= max ? std::optional<int>(n) : std::nullopt;
}

// "12,300" read as a list of whole numbers in min..max; none for anything else.
std::optional<QList<int>> to_int_list(const QVariant &value, int min, int max)
{
    if (value.typeId() == QMetaType::QStringList && value.toStringList().isEmpty())
        return QList<int>{}; // an empty list is written as @Invalid() or as nothing
    if (value.typeId() != QMetaType::QString && value.typeId() != QMetaType::QStringList)
        return std::nullopt;
    // QSettings hands back an unquoted comma list in an INI file as a string list, and a quoted
    // one as a single text, so both forms are taken. One bad part rejects the whole list.
    const QStringList parts = value.typeId() == QMetaType::QString ? value.toString().split(u',', Qt::SkipEmptyParts)
                                                                    : value.toStringList();
    QList<int> numbers;
    for (const QString &part : parts) {
        const auto n = to_int(part, min, max);
        if (!n)
            return std::nullopt;
        numbers << *n;
    }
    return numbers;
}

// The inverse of to_int_list: 12 and 300 become "12,300", and an empty list becomes an empty text
// that reads back as an empty list.
QString join(const QList<int> &numbers)
{
    QStringList parts;
    for (const int n : numbers)
        parts << QString::number(n);
    return parts.join(u',');
}

bool is_text(const QVariant &value) { return value.typeId() == QMetaType::QString; }

// Whether a stored value reads as what its key holds; none for a key of no use here.
std::optional<bool> fits(const QString &key, const QVariant &value)
{
    if (key == port_key)
        return is_text(value);
    if (key == baudrate_key)
        return to_int(value, 1, 10'000'000).has_value();
    if (key == parity_key)
        return is_text(value) && parities.contains(value.toString());
    if (key == databits_key)
        return to_int(value, 5, 8).has_value();
    if (key == stopbits_key)
        return is_text(value) && stop_bits.contains(value.toString());
    if (key == geometry_key)
        return value.typeId() == QMetaType::QByteArray;
    if (key == stations_key)
        return to_int_list(value, 1, modbus_rtu::max_unicast_node).has_value();
    if (key == log_width_key)
        return to_int(value, 0, 100'000).has_value();
    if (key.startsWith(splitters_group))
        return to_int_list(value, 0, 100'000).has_value();
    if (key.startsWith(dialogs_group))
        return is_text(value);
    // Just the two lower-case words that write_switch stores are accepted.
    if (switch_keys.contains(key))
        return is_text(value) && (value.toString() == QStringLiteral("true") || value.toString() == QStringLiteral("false"));
    if (key == scan_key) {
        // The range holds for each of the five numbers, so a single one above 10,000 makes the
        // whole value unfit.
        const auto numbers = to_int_list(value, 0, 10'000);
        return numbers && numbers->size() == 5;
    }
    if (key.startsWith(watch_group))
        return is_text(value);
    return std::nullopt;
}

// Drops the values that do not fit their keys; one warning line names them
// and the keys of no use here (left as they are).
void check_values(QSettings &s)
{
    QStringList dropped;
    QStringList foreign;
    // allKeys returns a list of its own, so removing keys inside the loop does not disturb the
    // iteration.
    for (const QString &key : s.allKeys()) {
        const auto ok = fits(key, s.value(key));
        // An empty optional means the key is unknown and its value stays; a contained false means
        // the key is known but its value is unfit.
        if (!ok) {
            foreign << key;
        } else if (!*ok) {
            dropped << key;
            s.remove(key);
        }
    }
    if (dropped.isEmpty() && foreign.isEmpty())
        return;
    QString line = QStringLiteral("zorvmodbus: settings file %1:").arg(s.fileName());
    if (!dropped.isEmpty())
        line += QStringLiteral(" values not understood and dropped: %1;").arg(dropped.join(QStringLiteral(", ")));
    if (!foreign.isEmpty())
        line += QStringLiteral(" keys of no use here, ignored: %1;").arg(foreign.join(QStringLiteral(", ")));
    // Each part added above ends in a semicolon; the last one is cut off.
    line.chop(1);
    warn(line);
    s.sync();
}

// Opens the settings through make; a file Qt cannot read is set aside first.
void open_with(const std::function<std::unique_ptr<QSettings>()> &make)
{
    std::lock_guard lock(settings_mutex);
    // The earlier object goes first, which writes out its pending changes and leaves the pointer
    // null if opening fails below.
    settings.reset();
    auto s = make();
    if (s->status() == QSettings::FormatError) {
        const QString path = s->fileName();
        // The object is destroyed before its file is renamed, so that it no longer works on that
        // path.
        s.reset();
        const QString aside = path + QStringLiteral(".broken");
        // QFile::rename does not overwrite, so an older file of that name has to be removed first.
        QFile::remove(aside);
        const bool moved = QFile::rename(path, aside);
        warn(moved ? QStringLiteral("zorvmodbus: settings file %1 cannot be read; set aside as %2, starting with "
                                    "the defaults")
                         .arg(path, aside)
                   : QStringLiteral("zorvmodbus: settings file %1 cannot be read; nothing is remembered in this run")
                         .arg(path));
        // The pointer stays null here, which turns later reads and writes into no-ops instead of
        // touching the broken file.
        if (!moved)
            return;
        // The path is free now, so the second object starts without stored values there.
        s = make();
    }
    check_values(*s);
    settings = std::move(s);
}

// The value is tested again although check_values ran at opening, because write stores without
// testing. Missing and unfit values both come back invalid, so callers need one check.
QVariant read(const QString &key)
{
    std::lock_guard lock(settings_mutex);
    if (!settings)
        return {};
    const QVariant value = settings->value(key);
    return fits(key, value).value_or(false) ? value : QVariant();
}

void write(const QString &key, const QVariant &value)
{
    std::lock_guard lock(settings_mutex);
    if (!settings)
        return;
    settings->setValue(key, value);
    // Written out at once rather than at some later event loop turn, so a crash afterwards does
    // not lose the value.
    settings->sync();
}

// A missing or unfit value converts to an empty text, which is not "true", so the switch reads as
// off.
bool read_switch(const QString &key) { return read(key).toString() == QStringLiteral("true"); }
void write_switch(const QString &key, bool on) { write(key, on ? QStringLiteral("true") : QStringLiteral("false")); }

// A folder of a pseudo file system: listing it, or guessing the type of a file
// in it, can block for good (/proc/kmsg) or touch devices.
bool is_system_folder(const QString &folder)
{
    // The slash added to the root keeps the match to whole path parts: "/sys/class" matches
    // "/sys", "/system" does not.
    for (const QString root : {QStringLiteral("/proc"), QStringLiteral("/sys"), QStringLiteral("/dev")})
        if (folder == root || folder.startsWith(root + u'/'))
            return true;
    return false;
}

// QSettings treats a slash as a group separator, so slashes and backslashes in the name become
// underscores: "a/b" is kept under "file_dialogs/a_b". Names that differ just in these characters
// share a key.
QString dialog_key(const QString &dialog)
{
    QString name = dialog;
    name.replace(u'/', u'_').replace(u'\\', u'_');
    return dialogs_group + name;
}
} // namespace

namespace AppSettings {

void open_user_settings()
{
    // Both names must be set before the QSettings is made, as its default constructor derives the
    // file's place from them.
    QCoreApplication::setOrganizationName(QStringLiteral("zorvmodbus"));
    QCoreApplication::setApplicationName(QStringLiteral("zorvmodbus"));
    open_with([] { return std::make_unique<QSettings>(); });
}

void open_file(const QString &path)
{
    // The path is captured by value, and the function may run twice: again after a broken file was
    // set aside.
    open_with([path] { return std::make_unique<QSettings>(path, QSettings::IniFormat); });
}

void close()
{
    std::lock_guard lock(settings_mutex);
    settings.reset();
}

bool is_open()
{
    std::lock_guard lock(settings_mutex);
    return settings != nullptr;
}

QString file_path()
{
    std::lock_guard lock(settings_mutex);
    return settings ? settings->fileName() : QString();
}

// The port decides whether there is a choice at all. Each other field that is missing or unfit
// keeps the default of SerialChoice on its own.
std::optional<SerialChoice> serial_choice()
{
    const QVariant port = read(port_key);
    if (!port.isValid())
        return std::nullopt;
    SerialChoice choice;
    choice.port = port.toString();
    if (const QVariant v = read(baudrate_key); v.isValid())
        choice.baudrate = v.toString().toInt();
    if (const QVariant v = read(parity_key); v.isValid())
        choice.parity = v.toString();
    if (const QVariant v = read(databits_key); v.isValid())
        choice.databits = v.toString().toInt();
    if (const QVariant v = read(stopbits_key); v.isValid())
        choice.stopbits = v.toString();
    return choice;
}

void set_serial_choice(const SerialChoice &choice)
{
    write(port_key, choice.port);
    write(baudrate_key, QString::number(choice.baudrate));
    write(parity_key, choice.parity);
    write(databits_key, QString::number(choice.databits));
    write(stopbits_key, choice.stopbits);
}

QByteArray window_geometry() { return read(geometry_key).toByteArray(); }
void set_window_geometry(const QByteArray &geometry) { write(geometry_key, geometry); }

// A missing value or one bad size gives an empty list, never a partial one.
QList<int> splitter_sizes(const QString &splitter)
{
    return to_int_list(read(splitters_group + splitter), 0, 100'000).value_or(QList<int>{});
}
void set_splitter_sizes(const QString &splitter, const QList<int> &sizes) { write(splitters_group + splitter, join(sizes)); }

// The folder is tested on reading as well as on writing, so one that reached the file some other
// way is not given back either.
QString last_folder(const QString &dialog)
{
    const QString folder = read(dialog_key(dialog)).toString();
    return is_system_folder(folder) ? QString() : folder;
}
void set_last_folder(const QString &dialog, const QString &folder)
{
    if (!is_system_folder(folder))
        write(dialog_key(dialog), folder);
}

// One id outside 1..max_unicast_node empties the whole list.
QList<int> known_stations() { return to_int_list(read(stations_key), 1, modbus_rtu::max_unicast_node).value_or(QList<int>{}); }
void set_known_stations(const QList<int> &node_ids) { write(stations_key, join(node_ids)); }

int log_pane_width()
{
    const QVariant v = read(log_width_key);
    return v.isValid() ? v.toString().toInt() : 0;
}
void set_log_pane_width(int width) { write(log_width_key, QString::number(width)); }

bool plot_shown() { return read_switch(plot_shown_key); }
void set_plot_shown(bool shown) { write_switch(plot_shown_key, shown); }
bool log_decoded() { return read_switch(log_decoded_key); }
void set_log_decoded(bool on) { write_switch(log_decoded_key, on); }
bool log_hides_polling() { return read_switch(log_hides_polling_key); }
void set_log_hides_polling(bool on) { write_switch(log_hides_polling_key, on); }
bool bus_panel_shown() { return read_switch(bus_panel_key); }
void set_bus_panel_shown(bool shown) { write_switch(bus_panel_key, shown); }

// Two tests apply: the text must hold five numbers in range, then problem() must accept them
// together; otherwise the defaults are returned whole. For example "1,20,100,2,1" gives ids 1 to
// 20, a timeout of 100 ms, 2 attempts and quick on.
ScanOptions scan_options()
{
    const auto numbers = to_int_list(read(scan_key), 0, 10'000);
    if (!numbers || numbers->size() != 5)
        return {};
    ScanOptions options;
    options.first_id = numbers->at(0);
    options.last_id = numbers->at(1);
    options.timeout_ms = numbers->at(2);
    options.attempts = numbers->at(3);
    options.quick = numbers->at(4) != 0;
    return options.problem().isEmpty() ? options : ScanOptions{};
}
void set_scan_options(const ScanOptions &options)
{
    // The order here must match the positions scan_options reads, and the count must match the
    // five that fits expects.
    write(scan_key, join({options.first_id, options.last_id, options.timeout_ms, options.attempts, options.quick ? 1 : 0}));
}

// Entries are separated by blanks, so an entry must not contain one: it would come back as two.
QStringList watch_list(int device_type)
{
    const QVariant v = read(watch_group + QStringLiteral("type_%1").arg(device_type));
    return v.isValid() ? v.toString().split(u' ', Qt::SkipEmptyParts) : QStringList();
}
void set_watch_list(int device_type, const QStringList &entries)
{
    write(watch_group + QStringLiteral("type_%1").arg(device_type), entries.join(u' '));
}

} // namespace AppSettings
