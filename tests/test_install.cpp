// The program installed into a prefix of its own and started from another
// folder; the command line without a display; what it remembers between runs.
#include "core/version.h"
#include "views/shared/app_settings.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <unistd.h>

namespace {
QString bin_dir() { return qEnvironmentVariable("ZORV_BIN_DIR", QDir::currentPath()); }

// Runs fn with standard error going to a file; returns what was written.
template<typename F>
QByteArray capture_stderr(F &&fn)
{
    QTemporaryFile file;
    if (!file.open())
        return "<no temporary file>";
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    dup2(file.handle(), STDERR_FILENO);
    fn();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    file.seek(0);
    return file.readAll();
}

void write_file(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

QStringList lines_of(const QByteArray &text)
{
    return QString::fromUtf8(text).split(u'\n', Qt::SkipEmptyParts);
}
} // namespace

class TestInstall : public QObject {
    Q_OBJECT
    QTemporaryDir prefix_;
    QTemporaryDir home_;

    QString installed(const QString &program) const { return prefix_.filePath(QStringLiteral("bin/") + program); }

    // The environment of a user whose settings and state folders are
    // temporary; without a display unless a platform is given ("set but
    // empty" sets QT_QPA_PLATFORM to nothing).
    QProcessEnvironment environment(const QString &platform) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LANG", "LC_ALL", "LANGUAGE"})
            env.remove(QString::fromLatin1(name));
        if (platform == QLatin1String("set but empty"))
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QString());
        else if (!platform.isEmpty())
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), home_.filePath(QStringLiteral("state")));
        return env;
    }

    // Starts the installed program offscreen in folder.
    void start(QProcess &process, const QString &folder, const QStringList &args = {}) const
    {
        process.setProgram(installed(QStringLiteral("zorvmodbus")));
        process.setArguments(args);
        process.setWorkingDirectory(folder);
        process.setProcessEnvironment(environment(QStringLiteral("offscreen")));
        process.start();
    }

    // The program keeps running (its start-up went through), then is ended.
    static void expect_running(QProcess &process)
    {
        QVERIFY(process.waitForStarted());
        QVERIFY2(!process.waitForFinished(1500), "the program ended during its start");
        process.terminate();
        QVERIFY(process.waitForFinished(10000));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(prefix_.isValid() && home_.isValid());
        QProcess install;
        install.start(QStringLiteral("cmake"),
                      {QStringLiteral("--install"), bin_dir(), QStringLiteral("--prefix"), prefix_.path()});
        QVERIFY(install.waitForFinished(60000));
        QVERIFY2(install.exitCode() == 0, install.readAllStandardError().constData());
    }

    void installed_files_data()
    {
        QTest::addColumn<QString>("path");
        for (const char *path :
             {"bin/zorvmodbus", "bin/xqt518nw-sim", "share/zorvmodbus/resources/i18n/en_US.qm",
              "share/zorvmodbus/resources/config/XQT518NW_offline_en_US.ini",
              "share/zorvmodbus/resources/icons/modbus.ico", "share/applications/zorvmodbus.desktop",
              "share/icons/hicolor/64x64/apps/zorvmodbus.png"})
            QTest::newRow(path) << QString::fromLatin1(path);
    }
    void installed_files()
    {
        QFETCH(QString, path);
        QVERIFY2(QFileInfo(prefix_.filePath(path)).isFile(), qPrintable(path));
    }

    // Started from an empty folder, the installed program finds its catalogue
    // (else it would end at once) and writes its log there.
    void installed_program_starts_from_another_folder()
    {
        QTemporaryDir folder;
        QProcess process;
        start(process, folder.path());
        expect_running(process);
        QVERIFY(QFileInfo::exists(folder.filePath(QStringLiteral("app.log"))));
        QCOMPARE(QFileInfo(folder.filePath(QStringLiteral("app.log"))).size(), qint64(0));
    }

    // A working folder where nothing can be written: app.log goes to the state folder.
    void log_goes_to_the_state_folder_when_the_working_folder_is_read_only()
    {
        const QString state_log = home_.filePath(QStringLiteral("state/zorvmodbus/app.log"));
        QFile::remove(state_log);
        QProcess process;
        start(process, QStringLiteral("/proc"));
        expect_running(process);
        QVERIFY(QFileInfo::exists(state_log));
    }

    void command_line_without_display_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("expected");
        QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << QStringLiteral("zorvmodbus 2.0.4");
        QTest::newRow("-v") << QStringList{QStringLiteral("-v")} << QStringLiteral("zorvmodbus 2.0.4");
        // The English help proves the installed translation was found.
        QTest::newRow("--help in English")
            << QStringList{QStringLiteral("--lang"), QStringLiteral("en"), QStringLiteral("--help")}
            << QStringLiteral("Bench tool for XQT518NW stepper-motor controllers");
        QTest::newRow("--help in Chinese") << QStringList{QStringLiteral("--help"), QStringLiteral("--lang=zh")}
                                           << QStringLiteral("XQT518NW 步进电机控制器的调试工具");
        QTest::newRow("--help names --lang") << QStringList{QStringLiteral("-h")} << QStringLiteral("--lang <zh|en>");
    }
    // No display and no platform: a window could not open, yet these print and end with 0.
    void command_line_without_display()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, expected);
        QTemporaryDir folder;
        QProcess process;
        process.setProgram(installed(QStringLiteral("zorvmodbus")));
        process.setArguments(args);
        process.setWorkingDirectory(folder.path());
        process.setProcessEnvironment(environment({}));
        process.start();
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        QVERIFY2(out.contains(expected), qPrintable(out));
        QVERIFY(!QFileInfo::exists(folder.filePath(QStringLiteral("app.log")))); // ended before the log
    }

    // One version string, in one form, for the three installed programs.
    void one_version_for_the_three_programs_data()
    {
        QTest::addColumn<QString>("program");
        for (const char *program : {"zorvmodbus", "zorvctl", "xqt518nw-sim"})
            QTest::newRow(program) << QString::fromLatin1(program);
    }
    void one_version_for_the_three_programs()
    {
        QFETCH(QString, program);
        QProcess process;
        process.setProgram(installed(program));
        process.setArguments({QStringLiteral("--version")});
        process.setProcessEnvironment(environment({}));
        process.start();
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()),
                 QStringLiteral("%1 %2\n").arg(program, QLatin1String(Version::number)));
        QCOMPARE(QLatin1String(Version::number), QLatin1String("2.0.4"));
    }

    // Usage errors end with 2, a start without a display with 1: one English
    // line each on standard error, no stack dump, nothing in app.log. Qt's own
    // options (-platform with its value) are no usage error.
    void refused_starts_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("line");
        QTest::newRow("unknown language") << QStringList{QStringLiteral("--lang"), QStringLiteral("fr")}
                                          << QStringLiteral("offscreen") << 2
                                          << QStringLiteral("zorvmodbus: unknown language 'fr' for --lang (choose zh "
                                                            "or en); see zorvmodbus --help");
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--bogus")} << QStringLiteral("offscreen") << 2
                                        << QStringLiteral("zorvmodbus: Unknown option 'bogus'; see zorvmodbus --help");
        QTest::newRow("stray argument") << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen"),
                                                       QStringLiteral("extra")}
                                        << QString() << 2
                                        << QStringLiteral("zorvmodbus: unexpected argument 'extra'; see zorvmodbus --help");
        QTest::newRow("no display") << QStringList{} << QString() << 1
                                    << QStringLiteral("zorvmodbus: no display to open the window on (neither DISPLAY nor "
                                                      "WAYLAND_DISPLAY is set); start it in a desktop session, or use "
                                                      "zorvctl on the command line");
        // An empty variable chooses no platform, as Qt reads it.
        QTest::newRow("no display, QT_QPA_PLATFORM empty")
            << QStringList{} << QStringLiteral("set but empty") << 1
            << QStringLiteral("zorvmodbus: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is "
                              "set); start it in a desktop session, or use zorvctl on the command line");
    }
    void refused_starts()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, platform);
        QFETCH(int, code);
        QFETCH(QString, line);
        QTemporaryDir folder;
        QProcess process;
        process.setProgram(installed(QStringLiteral("zorvmodbus")));
        process.setArguments(args);
        process.setWorkingDirectory(folder.path());
        process.setProcessEnvironment(environment(platform));
        process.start();
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), code);
        QCOMPARE(QString::fromUtf8(process.readAllStandardError()), line + u'\n');
        QVERIFY(!QFileInfo::exists(folder.filePath(QStringLiteral("app.log"))));
    }

    // A file size limit (ulimit -f) makes a save fail like a full disk
    // instead of ending the program with SIGXFSZ: the running programs that
    // save (the window, the simulated bus with its state file) ignore it.
    void the_programs_ignore_the_file_size_signal_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::newRow("zorvmodbus") << QStringLiteral("zorvmodbus") << QStringList{};
        QTest::newRow("xqt518nw-sim") << QStringLiteral("xqt518nw-sim") << QStringList{QStringLiteral("--nodes"), QStringLiteral("1")};
    }
    void the_programs_ignore_the_file_size_signal()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        QTemporaryDir folder;
        QProcess process;
        process.setProgram(installed(program));
        process.setArguments(args);
        process.setWorkingDirectory(folder.path());
        process.setProcessEnvironment(environment(QStringLiteral("offscreen")));
        process.start();
        QVERIFY(process.waitForStarted());
        QVERIFY2(!process.waitForFinished(1500), "the program ended during its start");
        // The signals the process ignores, a hexadecimal mask of bit (signal - 1).
        QFile status(QStringLiteral("/proc/%1/status").arg(process.processId()));
        QVERIFY(status.open(QIODevice::ReadOnly));
        quint64 ignored = 0;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("SigIgn:"))
                ignored = line.mid(7).trimmed().toULongLong(nullptr, 16);
        QVERIFY2(ignored & (quint64(1) << (SIGXFSZ - 1)), qPrintable(QString::number(ignored, 16)));
        process.terminate();
        QVERIFY(process.waitForFinished(10000));
    }

    void broken_settings_file_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("warning");
        QTest::newRow("unreadable") << QByteArray("[serial\nport=/dev/ttyUSB0\n\xff\xfe[[[\n")
                                    << QStringLiteral("cannot be read");
        QTest::newRow("foreign values") << QByteArray("[serial]\nbaudrate=fast\nparity=Sometimes\n[window]\n"
                                                      "geometry=not a geometry\n[other]\nkey=1\n")
                                        << QStringLiteral("not understood");
    }
    // One warning line on standard error, and the program starts as usual.
    void broken_settings_file()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, warning);
        const QString conf = home_.filePath(QStringLiteral("config/zorvmodbus/zorvmodbus.conf"));
        write_file(conf, content);
        QTemporaryDir folder;
        QProcess process;
        start(process, folder.path());
        expect_running(process);
        const QStringList err = lines_of(process.readAllStandardError());
        const QStringList about_settings = err.filter(QStringLiteral("settings file"));
        QCOMPARE(about_settings.size(), 1);
        QVERIFY2(about_settings.first().contains(warning), qPrintable(about_settings.first()));
        QCOMPARE(QFileInfo(folder.filePath(QStringLiteral("app.log"))).size(), qint64(0));
        QFile::remove(conf);
        QFile::remove(conf + QStringLiteral(".broken"));
    }

    // Every remembered value comes back from the file in a new session.
    void settings_round_trip()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("zorvmodbus.conf"));
        const SerialChoice serial{QStringLiteral("/dev/ttyUSB1"), 115200, QStringLiteral("Even"), 7,
                                  QStringLiteral("2")};
        const QByteArray geometry("\x01\xd9\xd0\xcb\x00\x03", 6);
        AppSettings::open_file(path);
        QVERIFY(AppSettings::is_open());
        QCOMPARE(AppSettings::serial_choice(), std::nullopt);
        AppSettings::set_serial_choice(serial);
        AppSettings::set_window_geometry(geometry);
        AppSettings::set_splitter_sizes(QStringLiteral("main"), {150, 700, 420});
        AppSettings::set_last_folder(QStringLiteral("OfflineProgramWindow.save.*.cmds"), dir.path());
        AppSettings::set_known_stations({1, 2, 5});
        AppSettings::set_log_pane_width(420);
        ScanOptions scan = ScanOptions::quick_preset();
        scan.first_id = 3;
        scan.attempts = 2;
        AppSettings::set_scan_options(scan);
        AppSettings::set_log_decoded(true);
        AppSettings::set_log_hides_polling(true);
        AppSettings::set_bus_panel_shown(true);
        // A folder of a pseudo file system is never kept (a dialog opened
        // there hangs on guessing its files' types).
        AppSettings::set_last_folder(QStringLiteral("LogView.save.*.txt"), QStringLiteral("/proc/nothere"));
        AppSettings::close();

        const QByteArray err = capture_stderr([&] { AppSettings::open_file(path); });
        QCOMPARE(err, QByteArray()); // what it wrote itself reads without a warning
        QCOMPARE(AppSettings::serial_choice(), std::optional<SerialChoice>(serial));
        QCOMPARE(AppSettings::window_geometry(), geometry);
        QCOMPARE(AppSettings::splitter_sizes(QStringLiteral("main")), (QList<int>{150, 700, 420}));
        QCOMPARE(AppSettings::last_folder(QStringLiteral("OfflineProgramWindow.save.*.cmds")), dir.path());
        QCOMPARE(AppSettings::known_stations(), (QList<int>{1, 2, 5}));
        QCOMPARE(AppSettings::log_pane_width(), 420);
        QCOMPARE(AppSettings::scan_options(), scan);
        QVERIFY(AppSettings::log_decoded());
        QVERIFY(AppSettings::log_hides_polling());
        QVERIFY(AppSettings::bus_panel_shown());
        QCOMPARE(AppSettings::last_folder(QStringLiteral("LogView.save.*.txt")), QString());
        AppSettings::set_known_stations({});
        QCOMPARE(AppSettings::known_stations(), QList<int>());
        AppSettings::close();
        QVERIFY(!AppSettings::is_open());
        QCOMPARE(AppSettings::log_pane_width(), 0); // nothing remembered without a file
    }

    // Unreadable: set aside, defaults, and new values are kept again.
    // Foreign: the values that fit stay, the others are dropped once.
    void settings_file_checked_at_open_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("set_aside");
        QTest::newRow("unreadable") << QByteArray("[serial\nport=/dev/ttyUSB0\n") << QStringLiteral("cannot be read")
                                    << QString() << true;
        QTest::newRow("foreign") << QByteArray("[serial]\nport=/dev/ttyUSB3\nbaudrate=fast\n[stations]\nknown=1,x\n")
                                 << QStringLiteral("serial/baudrate, stations/known") << QStringLiteral("/dev/ttyUSB3")
                                 << false;
    }
    void settings_file_checked_at_open()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, warning);
        QFETCH(QString, port);
        QFETCH(bool, set_aside);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("zorvmodbus.conf"));
        write_file(path, content);
        const QStringList err = lines_of(capture_stderr([&] { AppSettings::open_file(path); }));
        QCOMPARE(err.size(), 1);
        QVERIFY2(err.first().contains(warning), qPrintable(err.first()));
        QVERIFY(AppSettings::is_open());
        QCOMPARE(QFileInfo::exists(path + QStringLiteral(".broken")), set_aside);
        const auto serial = AppSettings::serial_choice();
        QCOMPARE(serial ? serial->port : QString(), port);
        if (serial)
            QCOMPARE(serial->baudrate, 9600); // the dropped value reads as the default
        QCOMPARE(AppSettings::known_stations(), QList<int>());
        AppSettings::set_known_stations({7});
        AppSettings::close();
        // The second start is quiet and keeps what the first wrote.
        QCOMPARE(capture_stderr([&] { AppSettings::open_file(path); }), QByteArray());
        QCOMPARE(AppSettings::known_stations(), QList<int>{7});
        AppSettings::close();
    }
};

QTEST_GUILESS_MAIN(TestInstall)
#include "test_install.moc"
