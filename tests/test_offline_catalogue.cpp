// The offline command catalogue: its INI reader, its records and lookups, and
// the catalogue file shipped with the program.
#include "core/errors.h"
#include "device/offline_config.h"

#include <QProcess>
#include <QtTest>

namespace {
// A small valid catalogue that the cases below alter.
const QByteArray base_ini = R"(# test catalogue
[offlinecfg]
MaxCmdCount = 20

[subcommand]
b = Z,Zeta,opt_z
a = B,Beta,opt_b

[opt_z]
x = 3,Third,7,0,9,Three
y = 1,First,1,0,MaxCmdCount,One

[opt_b]
only = 4,Only,0,0,65535,The single option
)";
} // namespace

// Qt Test runs the private slots in turn, and for a slot with a `_data` partner it fills the table
// first, then runs the slot once per row. The cases share only the temporary folder, which is
// deleted with the object.
class TestOfflineCatalogue : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // Returns the path, so the call can stand directly inside load_offline_config(). With the
    // default name each call overwrites the previous fixture, so a case has to load its catalogue
    // before anything writes the next.
    QString write(const QByteArray &content, const QString &name = QStringLiteral("catalogue.ini"))
    {
        return write_to(dir.filePath(name), content);
    }

    // Static because it does not use `dir`: start_up_stops() writes into a folder of its own. The
    // parent folder must already exist, since opening a QFile does not create one.
    static QString write_to(const QString &path, const QByteArray &content)
    {
        QFile file(path);
        // QVERIFY cannot be used here because it returns without a value and this function returns
        // a QString. A fixture that cannot be written therefore ends the whole run.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write fixture %s", qPrintable(path));
        // The bytes may still be buffered after this call. The QFile destructor closes and flushes
        // the file on return, before the caller opens the path.
        file.write(content);
        return path;
    }

private slots:
    // The base catalogue is deliberately unsorted: key b stands before a, letter Z before B, and
    // option 3 before option 1. Sorting by key, letter or number anywhere in the loader would fail
    // here.
    void file_order_kept()
    {
        const OfflineConfig config = load_offline_config(write(base_ini));
        QCOMPARE(config.max_cmd_count, 20);
        QCOMPARE(config.subcommands.size(), std::size_t(2));
        QCOMPARE(config.subcommands[0].command, QStringLiteral("Z"));
        QCOMPARE(config.subcommands[0].command_name, QStringLiteral("Zeta"));
        QCOMPARE(config.subcommands[1].command, QStringLiteral("B"));
        const auto &options = config.subcommands[0].offline_options;
        QCOMPARE(options.size(), std::size_t(2));
        QCOMPARE(options[0].value, 3);
        QCOMPARE(options[0].name, QStringLiteral("Third"));
        QCOMPARE(options[0].default_value, 7);
        QCOMPARE(options[0].min, 0);
        QCOMPARE(options[0].max, 9);
        QCOMPARE(options[0].description, QStringLiteral("Three"));
        QCOMPARE(options[1].value, 1);
        // The word is stored as the marker -1 and is not replaced by the count, which is 20 in
        // this catalogue.
        QCOMPARE(options[1].max, -1); // "MaxCmdCount"
    }

    // The dialect's liberties: ':' for '=', comments, blanks, key case, "%%",
    // signs and blanks in numbers, CRLF line ends, names taken as written.
    void syntax_accepted()
    {
        // Several liberties are packed into each line, so a failed comparison below points to the
        // field and not directly to the rule that broke.
        const QByteArray ini = "; comment\r\n"
                               "  [offlinecfg]  \r\n"
                               "  maxCMDcount :  -3  \r\n"
                               "[subcommand]\r\n"
                               "K1: Q,Quit 100%%,o\r\n"
                               "[o]\r\n"
                               "# another comment\r\n"
                               "E = +5 , Name ,-2 ,  +1,MaxCmdCount,50%% faster,rest,more\r\n";
        const OfflineConfig config = load_offline_config(write(ini));
        // The loader takes a negative count as it stands; OfflineProgram::capacity() is what turns
        // it into room for no rows.
        QCOMPARE(config.max_cmd_count, -3);
        QCOMPARE(config.subcommands.size(), std::size_t(1));
        QCOMPARE(config.subcommands[0].command_name, QStringLiteral("Quit 100%"));
        const OfflineOption &o = config.subcommands[0].offline_options.at(0);
        QCOMPARE(o.value, 5);
        // Blanks around a name survive, while those around the numbers beside it are dropped: "+5
        // " gives 5 and "  +1" gives 1. Since lookups by name are exact, these blanks count.
        QCOMPARE(o.name, QStringLiteral(" Name "));
        QCOMPARE(o.default_value, -2);
        QCOMPARE(o.min, 1);
        QCOMPARE(o.max, -1);
        // Only the sixth field is the description, so "rest" and "more" are dropped. The doubled
        // percent sign becomes a single one.
        QCOMPARE(o.description, QStringLiteral("50% faster"));
    }

    void description_ends_at_first_comma()
    {
        QByteArray ini = base_ini;
        // "One" occurs once in the base text, so only option y changes. Its line then has eight
        // fields, and the last two are ignored without an error.
        ini.replace("One", "One, two, three");
        const OfflineConfig config = load_offline_config(write(ini));
        QCOMPARE(config.subcommands[0].offline_options[1].description, QStringLiteral("One"));
    }

    // Both sections must be present, but [subcommand] may have no entries. The failure table
    // covers the case where the section itself is absent.
    void empty_sections_load()
    {
        const OfflineConfig config = load_offline_config(write("[offlinecfg]\nMaxCmdCount=1\n[subcommand]\n"));
        QVERIFY(config.subcommands.empty());
    }

    // The lookups return pointers into the catalogue they search, so the comparisons are by
    // address, and `config` must stay alive and unchanged while the pointers are in use.
    void lookups()
    {
        const OfflineConfig config = load_offline_config(write(base_ini));
        const SubCommand &zeta = config.subcommands[0];
        const SubCommand &beta = config.subcommands[1];
        // By number: the matching option, or none.
        QCOMPARE(get_option_by_subindex(zeta, 1), &zeta.offline_options[1]);
        // The argument is the option's number and not its position: number 3 is the first entry,
        // while number 2 finds nothing although the section has two options.
        QCOMPARE(get_option_by_subindex(zeta, 3), &zeta.offline_options[0]);
        QCOMPARE(get_option_by_subindex(zeta, 2), nullptr);
        // By name: exact match, or the only option whatever the name.
        QCOMPARE(get_offline_option_by_name(zeta, QStringLiteral("First")), &zeta.offline_options[1]);
        QCOMPARE(get_offline_option_by_name(zeta, QStringLiteral("first")), nullptr);
        QCOMPARE(get_offline_option_by_name(beta, QStringLiteral("Only")), &beta.offline_options[0]);
        // Beta has a single option, so the name is not compared at all. Zeta has two, which is why
        // the wrong case in "first" finds nothing above.
        QCOMPARE(get_offline_option_by_name(beta, QStringLiteral("anything")), &beta.offline_options[0]);
        QCOMPARE(get_offline_option_by_name(beta, QString()), &beta.offline_options[0]);
    }

    // Most rows make one change to the base catalogue, so the expected reason is the only thing
    // wrong with it. The reason is a fragment of the message, chosen to tell the failures apart.
    void failures_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        // Works on a copy, so base_ini stays intact for the next row. QByteArray::replace()
        // changes every occurrence, so `from` has to be long enough to match only the intended
        // place.
        auto edit = [](const char *from, const char *to) { return QByteArray(base_ini).replace(from, to); };
        QTest::newRow("bad UTF-8") << edit("Three", "Thr\xff\xfe") << "not valid UTF-8";
        // Keys are compared without regard to case, so X collides with the x already in [opt_z],
        // and the message gives the key in lower case.
        QTest::newRow("duplicate key") << edit("y = 1", "X = 1") << "key \"x\" appears twice";
        QTest::newRow("duplicate section") << base_ini + "[opt_b]\n" << "section [opt_b] appears twice";
        QTest::newRow("single percent") << edit("Three", "30% more") << "single \"%\"";
        QTest::newRow("line without separator") << edit("x = 3", "x 3") << "neither a section header";
        QTest::newRow("entry before a section") << "k = v\n" + base_ini << "before the first section";
        QTest::newRow("unclosed section") << edit("[opt_b]", "[opt_b") << "without closing";
        QTest::newRow("empty file") << QByteArray() << "section [offlinecfg] is missing";
        QTest::newRow("no MaxCmdCount") << edit("MaxCmdCount = 20", "Other = 20") << "has no \"MaxCmdCount\"";
        QTest::newRow("MaxCmdCount not a number") << edit("= 20", "= twenty") << "\"MaxCmdCount\" is not an integer";
        QTest::newRow("no subcommand section") << edit("[subcommand]", "[commands]") << "section [subcommand] is missing";
        // The newline in the pattern limits the change to the command's line. In the header
        // "[opt_b]" a bracket follows the name, so the section keeps its name and the command
        // points to one that does not exist.
        QTest::newRow("option section missing") << edit("opt_b\n", "opt_q\n") << "option section [opt_q]";
        // Unlike keys, section names are case-sensitive: the command still asks for opt_b and does
        // not find OPT_B.
        QTest::newRow("section names keep case") << edit("[opt_b]", "[OPT_B]") << "option section [opt_b]";
        QTest::newRow("command with two fields") << edit("B,Beta,opt_b", "B,Beta") << "three fields";
        QTest::newRow("option with five fields") << edit(",The single option", "") << "six fields";
        QTest::newRow("option number not a number") << edit("4,Only", "4x,Only") << "option number is not an integer";
        QTest::newRow("sign apart from digits") << edit("4,Only", "- 4,Only") << "option number is not an integer";
        // Leaves "4,Only,,0,65535", which still has six fields. The empty default is therefore
        // reported as a bad number and not as a missing field.
        QTest::newRow("default not a number") << edit("Only,0", "Only,") << "default value is not an integer";
        QTest::newRow("minimum a fraction") << edit("0,0,65535", "0,0.5,65535") << "minimum is not an integer";
        // The text is all digits but too large for 32 bits; it gets the same message as text that
        // is no number.
        QTest::newRow("maximum too large") << edit("65535", "99999999999") << "maximum is not an integer";
        // As a value the word must match exactly, though as a key in [offlinecfg] it may be
        // written in any case. The next row shows that a leading blank spoils it too.
        QTest::newRow("maxcmdcount lower case") << edit(",MaxCmdCount,", ",maxcmdcount,") << "maximum is not an integer";
        QTest::newRow("MaxCmdCount with blank") << edit(",MaxCmdCount,", ", MaxCmdCount,") << "maximum is not an integer";
    }

    void failures()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        const QString path = write(content);
        try {
            load_offline_config(path);
            // QFAIL records the failure and returns from the slot, so reaching this line means
            // that the loader accepted bad content.
            QFAIL("the catalogue loaded");
        } catch (const CatalogueError &e) {
            const QString message = QString::fromStdString(e.what());
            QVERIFY2(message.contains(reason), qPrintable(message));
            // The message must also name the file, so that whoever reads it knows which catalogue
            // to correct.
            QVERIFY2(message.contains(path), qPrintable(message));
        }
    }

    // A file that cannot be opened is reported through the same missing-section error as an empty
    // one, with the read failure added. Both parts are checked, because the section text alone
    // would suggest that the file exists.
    void missing_file()
    {
        try {
            load_offline_config(dir.filePath(QStringLiteral("absent.ini")));
            QFAIL("the catalogue loaded");
        } catch (const CatalogueError &e) {
            const QString message = QString::fromStdString(e.what());
            QVERIFY2(message.contains(QStringLiteral("section [offlinecfg] is missing")), qPrintable(message));
            QVERIFY2(message.contains(QStringLiteral("cannot be read")), qPrintable(message));
        }
    }

    // The catalogue shipped beside the program (the tests run in the build folder).
    void shipped_catalogue()
    {
        const OfflineConfig config = load_offline_config();
        QVERIFY(config.max_cmd_count > 0);
        QVERIFY(config.subcommands.size() >= 5);
        QSet<QString> letters, names;
        bool line_limited = false;
        for (const SubCommand &c : config.subcommands) {
            QCOMPARE(c.command.size(), 1);
            // Codes 33 to 126 are the visible ASCII characters, so each command letter fits in one
            // byte. The size check before this makes index 0 valid.
            QVERIFY(c.command[0].unicode() > 32 && c.command[0].unicode() < 127);
            QVERIFY2(!letters.contains(c.command), qPrintable(c.command));
            // Programs find a command by its name, so a repeated name would leave one of the two
            // commands unreachable or ambiguous.
            QVERIFY2(!names.contains(c.command_name), qPrintable(c.command_name));
            letters.insert(c.command);
            names.insert(c.command_name);
            QVERIFY2(!c.offline_options.empty(), qPrintable(c.command_name));
            QSet<int> numbers;
            QSet<QString> option_names;
            for (const OfflineOption &o : c.offline_options) {
                // The option number has to fit in one byte; OfflineProgram refuses a row whose
                // option number is larger.
                QVERIFY(o.value >= 0 && o.value <= 255);
                QVERIFY(!numbers.contains(o.value) && !option_names.contains(o.name));
                numbers.insert(o.value);
                option_names.insert(o.name);
                QVERIFY(o.min >= 0 && o.min <= 65535);
                // -1 stands for MaxCmdCount and has to be let through first, because it would
                // otherwise fail the comparison with the minimum.
                QVERIFY(o.max == -1 || (o.max >= o.min && o.max <= 65535));
                QVERIFY(o.default_value >= o.min && (o.max == -1 || o.default_value <= o.max));
                QVERIFY(!o.description.isEmpty());
                line_limited = line_limited || o.max == -1;
            }
        }
        // At least one shipped option must use MaxCmdCount as its maximum, or the -1 branches
        // above would pass without having been exercised.
        QVERIFY(line_limited);
    }
    // The program itself: a catalogue that does not load stops start-up with
    // exit code 1 and the reason in app.log of the working directory.
    void start_up_stops_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: no catalogue file at all
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing file") << QByteArray() << "section [offlinecfg] is missing";
        QTest::newRow("duplicate key") << QByteArray(base_ini).replace("y = 1", "X = 1") << "appears twice";
    }

    // Each row gets a new working folder, so an app.log left by an earlier row cannot satisfy the
    // checks of this one.
    void start_up_stops()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        QTemporaryDir work;
        // The folder is made for both rows because write_to() needs it. In the "missing file" row
        // only the catalogue itself is absent.
        QVERIFY(QDir(work.path()).mkpath(QStringLiteral("resources/config")));
        if (!content.isEmpty())
            write_to(work.filePath(QStringLiteral("resources/config/XQT518NW_offline_en_US.ini")), content);
        // A copy of the program in the working folder: the built one would
        // find the catalogue beside itself.
        const QString copy = work.filePath(QStringLiteral("zorvmodbus"));
        // ZORV_BIN_DIR must name the folder of the built program. QFile::copy() also carries over
        // the permissions, so the copy can be executed.
        QVERIFY(QFile::copy(qEnvironmentVariable("ZORV_BIN_DIR") + QStringLiteral("/zorvmodbus"), copy));
        QProcess program;
        program.setWorkingDirectory(work.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the program start on a machine without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(env);
        program.start(copy, {});
        // Also fails when the program could not be started. A program that wrongly accepted the
        // catalogue and kept running would be caught here, after 30 seconds.
        QVERIFY2(program.waitForFinished(30000), qPrintable(program.errorString()));
        // Comes before the exit code, which means nothing if the process crashed.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        QFile log(work.filePath(QStringLiteral("app.log")));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString records = QString::fromUtf8(log.readAll());
        // The path in the expected text is relative, which shows that the program looked in its
        // working folder. The prefix and the reason are checked separately because the text
        // between them may vary.
        QVERIFY2(records.contains(QStringLiteral(" - ERROR - An unexpected error occurred: offline command catalogue "
                                                 "resources/config/XQT518NW_offline_en_US.ini: "))
                     && records.contains(reason),
                 qPrintable(records));
    }
};

// Sets up a QCoreApplication without a GUI. That is enough here, since the program under test runs
// in a process of its own.
QTEST_GUILESS_MAIN(TestOfflineCatalogue)
#include "test_offline_catalogue.moc"
