// Command set files (.cmds): the byte format, the lenient reader, saving that
// never destroys an existing file.
#include "core/app_log.h"
#include "core/errors.h"
#include "model/command_set_file.h"
#include "support/offline_harness.h"
#include "views/shared/file_dialog.h"
#include "views/shared/message_box.h"
#include "views/offline/offline_program_window.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

// Lets QtTest keep a CommandRecord, and a std::vector of them, in the QVariant behind a data
// column, which addColumn and QFETCH rely on.
Q_DECLARE_METATYPE(CommandRecord)

namespace {
// The text is 21 bytes long, so 43 zero bytes fill the field to 64. With the four count bytes that
// follow it, a file without records is 68 bytes long.
QByteArray magic_field()
{
    QByteArray m("zorv command set file");
    m.append(64 - m.size(), '\0');
    return m;
}

// An unreadable file yields a marker instead of empty bytes, so a comparison with expected content
// fails visibly and a missing file cannot pass for an empty one.
QByteArray read_file(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Existing content is truncated first. A fixture that cannot be written in full ends the whole run
// through qFatal, because the checks that follow would otherwise be made against the wrong input.
void write_file(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write fixture %s", qPrintable(path));
}
} // namespace

// One harness and one temporary folder serve all the tests, while the editor window is made anew
// for each test and each data row. Files written by one test stay in the folder for the next, so
// tests use their own file names or first write or remove the file they depend on.
class TestCommandSetFile : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    OfflineHarness *h = nullptr;
    // Created in init() and deleted in cleanup(), so a pointer taken from it must not be kept from
    // one test to the next.
    OfflineProgramWindow *view = nullptr;
    QStringList dialogs; // caption and filter of every file dialog shown

    // The file dialogs answer with this path.
    void answer_dialogs(const QString &path)
    {
        // The path is captured by value and the answerer stays installed until it is replaced or
        // cleanup() removes it, so one call covers several dialogs. An empty path stands for a
        // cancelled dialog.
        FileDialog::set_answerer([this, path](FileDialog::Kind, const QString &caption, const QString &filter) {
            dialogs << caption + u'|' + filter;
            return path;
        });
    }

    // Fills a new last row through its widgets, as a user would. The option selector is fetched
    // only after the command has been set, so the option is looked up in whatever that choice left
    // in the row. findText() gives -1 for an unknown text, which clears the selection instead of
    // failing here, so the texts must match exactly.
    void add(const QString &command, const QString &option, const QString &data)
    {
        view->add_row();
        const int r = view->table->rowCount() - 1;
        QComboBox *c = view->command_selector(r);
        c->setCurrentIndex(c->findText(command));
        QComboBox *o = view->option_selector(r);
        o->setCurrentIndex(o->findText(option));
        view->data_field(r)->setText(data);
    }

    // Reads the rows from the view's program, not from the table cells, and flattens each to one
    // string such as "Stop|Decelerate|0", so that whole tables can be compared and printed by
    // QCOMPARE.
    QStringList rows() const
    {
        QStringList out;
        for (const auto &r : view->program().rows())
            out << r.command + u'|' + r.option + u'|' + r.data;
        return out;
    }

    // Asked before a file replaces rows that were not saved.
    static constexpr const char16_t *replace_question = u"表格中的程序有未保存的修改";

    // The text must come directly after one of the two prefixes, so it has to be the beginning of
    // the message; the logged line may carry on after it.
    bool failed_with(const QString &text) const
    {
        for (const QString &line : h->app_log())
            // A refused value is recorded as refused input, anything else as a fault.
            if (line.contains(QStringLiteral(" - ERROR - An unexpected error occurred: ") + text)
                || line.contains(QStringLiteral(" - ERROR - Input refused: ") + text))
                return true;
        return false;
    }

private slots:
    void initTestCase() { h = new OfflineHarness; }

    // QtTest runs this before each test function and again before each data row. The dialog record
    // and the log lines are emptied after the window is built, so whatever its construction added
    // to them does not count in the test.
    void init()
    {
        view = new OfflineProgramWindow(h->main_window->request_service, h->main_window);
        // The user agrees to replace the rows the tests put in the table.
        MessageBox::set_answerer([](QMessageBox::Icon, const QString &, const QString &text) {
            // Only the start of the question is compared, so the text may go on after it. Tests
            // that need another answer install their own answerer over this one.
            return text.startsWith(replace_question) ? QMessageBox::Yes : QMessageBox::Ok;
        });
        dialogs.clear();
        h->log_lines.clear();
        AppLog::open(h->dir.filePath(QStringLiteral("app.log")));
    }

    // QtTest calls this after a failed test too. A failed QCOMPARE returns from the test early, so
    // the window and the answerers are released here and not at the end of each test.
    void cleanup()
    {
        delete view;
        FileDialog::set_answerer({});
        MessageBox::set_answerer({});
    }

    // After the 64-byte field comes the record count as four bytes, lowest first, then four bytes
    // per record: letter, option, and the value as two bytes, lowest first. For {'A', 2, 300} the
    // letter is 41, the option 02, and 300 is 0x012c, stored as 2c 01.
    void encode_data()
    {
        QTest::addColumn<std::vector<CommandRecord>>("records");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("empty") << std::vector<CommandRecord>{} << magic_field() + QByteArray(4, '\0');
        QTest::newRow("A 2 300") << std::vector<CommandRecord>{{'A', 2, 300}}
                                 << magic_field() + QByteArray::fromHex("01000000" "41022c01");
        // Both ends of each field's range: zero option and value, then all bits set, where a
        // signed byte or a signed 16-bit value would come back changed.
        QTest::newRow("extremes") << std::vector<CommandRecord>{{'J', 0, 0}, {0xFF, 255, 65535}}
                                  << magic_field() + QByteArray::fromHex("02000000" "4a000000" "ffffffff");
    }

    // Saved bytes are exact, and reading them back gives the same records.
    void encode()
    {
        QFETCH(std::vector<CommandRecord>, records);
        QFETCH(QByteArray, expected);
        const QString path = dir.filePath(QStringLiteral("encode.cmds"));
        CommandSetFile::save(path, records);
        const QByteArray bytes = read_file(path);
        // Compared as hex text so that a failure prints the differing bytes, most of which are not
        // printable.
        QCOMPARE(bytes.toHex(' '), expected.toHex(' '));
        // 68 is the 64-byte field plus the four-byte count; the row with two records must
        // therefore give 76 bytes.
        QCOMPARE(bytes.size(), 68 + 4 * qsizetype(records.size()));
        CommandSetReader reader = CommandSetReader::open(path);
        QCOMPARE(reader.count(), std::uint32_t(records.size()));
        QVERIFY(reader.read_all() == records);
    }

    // Bytes missing from the end of the header, the count or the last record are read as zeros,
    // provided the magic text is whole and the record has at least its letter.
    void lenient_reads_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<std::uint32_t>("count");
        QTest::addColumn<std::vector<CommandRecord>>("records");
        const QByteArray magic("zorv command set file");
        QTest::newRow("only the magic text") << magic << 0u << std::vector<CommandRecord>{};
        QTest::newRow("magic and some zeros") << magic + QByteArray(10, '\0') << 0u << std::vector<CommandRecord>{};
        QTest::newRow("count cut to two bytes")
            << magic_field() + QByteArray::fromHex("0000") << 0u << std::vector<CommandRecord>{};
        // The count decides where reading ends: it says one record, so 42 02 is not taken for the
        // start of a second one.
        QTest::newRow("bytes after the last record ignored")
            << magic_field() + QByteArray::fromHex("01000000" "41010200" "4202") << 1u
            << std::vector<CommandRecord>{{'A', 1, 2}};
        // The bytes 41 01 05 lack the high byte of the value. It counts as zero, which makes the
        // value 5.
        QTest::newRow("record cut inside its value")
            << magic_field() + QByteArray::fromHex("01000000" "410105") << 1u
            << std::vector<CommandRecord>{{'A', 1, 5}};
        QTest::newRow("record of its letter alone")
            << magic_field() + QByteArray::fromHex("01000000" "41") << 1u << std::vector<CommandRecord>{{'A', 0, 0}};
    }

    void lenient_reads()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(std::uint32_t, count);
        QFETCH(std::vector<CommandRecord>, records);
        CommandSetReader reader = CommandSetReader::from_bytes(bytes);
        QCOMPARE(reader.count(), count);
        QVERIFY(reader.read_all() == records);
    }

    void header_mismatch_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The text with its space is 22 bytes and 42 zeros follow, so the length is right and a
        // single byte, a space where a zero belongs, is what must cause the refusal.
        QByteArray trailing_space("zorv command set file ");
        trailing_space.append(64 - trailing_space.size(), '\0');
        QTest::newRow("trailing space") << trailing_space + QByteArray(4, '\0');
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("upper case") << QByteArray("ZORV command set file");
        QTest::newRow("text cut short") << QByteArray("zorv command set fil");
        // The x sits at offset 31, still inside the 64-byte field. Without it these bytes would be
        // a shortened header that the reader accepts, so the padding is checked as well as the
        // text.
        QTest::newRow("byte after zeros") << QByteArray("zorv command set file").append(10, '\0').append('x');
    }

    void header_mismatch()
    {
        QFETCH(QByteArray, bytes);
        try {
            CommandSetReader::from_bytes(bytes);
            // Reached only if nothing was thrown. An exception of another type is not caught
            // below, so it cannot pass for the expected refusal.
            QFAIL("the header was accepted");
        } catch (const FileFormatError &e) {
            QCOMPARE(QString::fromStdString(e.what()), QStringLiteral("文件头不匹配，可能不是有效的cmds文件。"));
        }
    }

    // The records read in full come out; the first record without its letter fails.
    void shorter_than_its_count()
    {
        // The count promises three records but the bytes hold two. Opening succeeds and count()
        // still reports three; the shortage shows only when the third record is asked for.
        CommandSetReader reader = CommandSetReader::from_bytes(magic_field() + QByteArray::fromHex("03000000" "41010200"
                                                                                                   "42000300"));
        QCOMPARE(reader.count(), 3u);
        QCOMPARE(reader.next(), std::optional<CommandRecord>(CommandRecord{'A', 1, 2}));
        QCOMPARE(reader.next(), std::optional<CommandRecord>(CommandRecord{'B', 0, 3}));
        // Running out before the count is reached must be an error and not a quiet end, or a
        // caller would take a shortened program for a whole one.
        QVERIFY_THROWS_EXCEPTION(FileFormatError, reader.next());
    }

    // read_complete() is stricter than read_all() about the last record: one cut inside is dropped
    // and reported through truncated, not filled up with zeros. Running out of bytes does not
    // throw here.
    void complete_records_data()
    {
        QTest::addColumn<QByteArray>("records");
        QTest::addColumn<std::vector<CommandRecord>>("complete");
        QTest::addColumn<bool>("truncated");
        QTest::newRow("whole file") << QByteArray::fromHex("02000000" "41010200" "42000300")
                                    << std::vector<CommandRecord>{{'A', 1, 2}, {'B', 0, 3}} << false;
        // Surplus bytes do not count as truncation, since the one record that was promised is
        // there in full.
        QTest::newRow("bytes after the count ignored") << QByteArray::fromHex("01000000" "41010200" "4200")
                                                       << std::vector<CommandRecord>{{'A', 1, 2}} << false;
        QTest::newRow("a record missing") << QByteArray::fromHex("02000000" "41010200")
                                          << std::vector<CommandRecord>{{'A', 1, 2}} << true;
        // The second record lacks only its last byte. read_all() would fill that in and return
        // {'B', 0, 3}; here just the first record comes out and truncated is set.
        QTest::newRow("cut inside a record") << QByteArray::fromHex("02000000" "41010200" "420003")
                                             << std::vector<CommandRecord>{{'A', 1, 2}} << true;
        QTest::newRow("count cut short") << QByteArray::fromHex("01") << std::vector<CommandRecord>{} << true;
    }

    void complete_records()
    {
        QFETCH(QByteArray, records);
        QFETCH(std::vector<CommandRecord>, complete);
        QFETCH(bool, truncated);
        CommandSetReader reader = CommandSetReader::from_bytes(magic_field() + records);
        const CommandSetReader::Contents contents = reader.read_complete();
        QVERIFY(contents.records == complete);
        QCOMPARE(contents.truncated, truncated);
    }

    void missing_file()
    {
        QVERIFY_THROWS_EXCEPTION(AppError, CommandSetReader::open(dir.filePath(QStringLiteral("absent.cmds"))));
    }

    // In the rows marked invalid the record column is only a filler, because make_record() must
    // throw and there is no result to compare.
    void make_record_data()
    {
        QTest::addColumn<QString>("letter");
        QTest::addColumn<int>("option");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<CommandRecord>("record");
        QTest::newRow("plain") << "A" << 2 << "300" << true << CommandRecord{'A', 2, 300};
        QTest::newRow("zero") << "J" << 0 << "0" << true << CommandRecord{'J', 0, 0};
        // U+00FF is the highest character that fits the one-byte letter field. The row for U+0100
        // below is the first one past it.
        QTest::newRow("top") << "\u00ff" << 255 << "65535" << true << CommandRecord{0xFF, 255, 65535};
        // Blanks around the number and a plus sign are accepted, so " +7 " gives 7.
        QTest::newRow("blanks and sign") << "A" << 1 << " +7 " << true << CommandRecord{'A', 1, 7};
        QTest::newRow("empty value") << "A" << 1 << "" << false << CommandRecord{};
        QTest::newRow("value too large") << "A" << 1 << "65536" << false << CommandRecord{};
        QTest::newRow("negative value") << "A" << 1 << "-1" << false << CommandRecord{};
        // Exponent notation is refused, although 1e3 would be 1000 and within range: the value
        // must be written as a plain integer.
        QTest::newRow("not a number") << "A" << 1 << "1e3" << false << CommandRecord{};
        QTest::newRow("two letters") << "AB" << 1 << "1" << false << CommandRecord{};
        QTest::newRow("no letter") << "" << 1 << "1" << false << CommandRecord{};
        QTest::newRow("letter beyond a byte") << "\u0100" << 1 << "1" << false << CommandRecord{};
        QTest::newRow("option beyond a byte") << "A" << 256 << "1" << false << CommandRecord{};
    }

    // Values out of range must raise RangeError, not be cut down to the field's width; 65536
    // reduced to 16 bits would silently become 0.
    void make_record()
    {
        QFETCH(QString, letter);
        QFETCH(int, option);
        QFETCH(QString, value);
        QFETCH(bool, valid);
        QFETCH(CommandRecord, record);
        if (valid)
            QCOMPARE(CommandSetFile::make_record(letter, option, value), record);
        else
            QVERIFY_THROWS_EXCEPTION(RangeError, CommandSetFile::make_record(letter, option, value));
    }

    // A file that cannot be created (its folder is a regular file) fails the save.
    void save_where_no_file_can_be()
    {
        // A path below a regular file cannot be opened by any user, whereas a read-only folder
        // would not stop the superuser.
        const QString blocker = dir.filePath(QStringLiteral("plain_file"));
        write_file(blocker, "x");
        QVERIFY_THROWS_EXCEPTION(AppError, CommandSetFile::save(blocker + QStringLiteral("/prog.cmds"), {}));
        QCOMPARE(read_file(blocker), QByteArray("x"));
    }

    // A write that fails half-way (here: the file size limit of the process,
    // which binds even the superuser) leaves the file that was there untouched.
    void failed_write_keeps_existing_file()
    {
        const QString path = dir.filePath(QStringLiteral("kept.cmds"));
        const std::vector<CommandRecord> old{{'A', 2, 300}};
        CommandSetFile::save(path, old);
        const QByteArray before = read_file(path);

        // 2000 records need 68 + 8000 = 8068 bytes, well over the 1024-byte limit set below, while
        // the old file of 72 bytes fits under it.
        std::vector<CommandRecord> big(2000, CommandRecord{'R', 0, 1000});
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
        // write fail with an error that save() can report.
        const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft
        // one again afterwards without privileges.
        small.rlim_cur = 1024;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        // The outcome is only noted here and checked after the limit and the signal handler are
        // restored; a failing check at this point would return and leave both in force for the
        // later tests.
        bool failed = false;
        try {
            CommandSetFile::save(path, big);
        } catch (const AppError &) {
            failed = true;
        }
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, old_handler);
        QVERIFY(failed);
        QCOMPARE(read_file(path), before);
        // The pattern also matches hidden files and longer names that begin with kept.cmds, so a
        // leftover partial file under such a name fails the test.
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("kept.cmds*")}, QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("kept.cmds")});
    }
    // ---- saving and loading from the editor

    void view_saves_exact_bytes()
    {
        // The first save, with no rows, must write a valid 68-byte file; the second goes to the
        // same path and must replace it. drain() comes before each read, so the check does not
        // depend on the save being complete when save_to_file() returns.
        const QString path = dir.filePath(QStringLiteral("view.cmds"));
        answer_dialogs(path);
        view->save_to_file();
        QVERIFY(h->drain());
        QCOMPARE(read_file(path), magic_field() + QByteArray(4, '\0'));
        // These texts stand for letter A and option 2, so the row must give 41 02 2c 01, the same
        // record bytes that encode() expects from the file layer.
        add(QStringLiteral("Move absolute"), QStringLiteral("Set speed"), QStringLiteral("300"));
        view->save_to_file();
        QVERIFY(h->drain());
        QCOMPARE(read_file(path).toHex(' '), (magic_field() + QByteArray::fromHex("01000000" "41022c01")).toHex(' '));
        QCOMPARE(dialogs.first(), QStringLiteral("保存文件|ZORV command set files (*.cmds)"));
        QVERIFY(h->app_log().isEmpty());
    }

    void view_round_trip()
    {
        add(QStringLiteral("Move relative"), QStringLiteral("Forward steps"), QStringLiteral("0"));
        add(QStringLiteral("Move relative"), QStringLiteral("Reverse steps"), QStringLiteral("65535"));
        add(QStringLiteral("Set output"), QStringLiteral("Output 3"), QStringLiteral("7")); // kept though out of range
        add(QStringLiteral("End"), QStringLiteral("End of program"), QStringLiteral("0"));
        const QStringList before = rows();
        const QString path = dir.filePath(QStringLiteral("round.cmds"));
        answer_dialogs(path);
        view->save_to_file();
        QVERIFY(h->drain());
        QCOMPARE(read_file(path).size(), 68 + 4 * 4);
        // Emptied first, so that the rows compared below can only have come from the file.
        view->clear_table();
        view->load_from_file();
        // Retries while events are processed, because the load may finish after load_from_file()
        // has returned.
        QTRY_COMPARE(rows(), before);
        QCOMPARE(dialogs.last(), QStringLiteral("打开文件|ZORV command set files (*.cmds)"));
        QVERIFY(h->app_log().isEmpty());
    }

    void view_loads_magic_alone_as_empty()
    {
        const QString path = dir.filePath(QStringLiteral("magic.cmds"));
        write_file(path, "zorv command set file");
        // With a row already in the table, a count of zero proves that the empty program was
        // loaded; an untouched table would still have one row.
        add(QStringLiteral("Stop"), QStringLiteral("Decelerate"), QStringLiteral("0"));
        answer_dialogs(path);
        view->load_from_file();
        QTRY_COMPARE(view->table->rowCount(), 0);
        QVERIFY(h->drain());
        QVERIFY(h->app_log().isEmpty());
    }

    void view_bad_file_keeps_table_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("failure");
        QByteArray trailing_space("zorv command set file ");
        trailing_space.append(64 - trailing_space.size(), '\0');
        // A well-formed count and record follow the faulty header, so the header alone can be the
        // reason for the refusal.
        QTest::newRow("header with a trailing space")
            << trailing_space + QByteArray::fromHex("01000000" "52000500") << "文件头不匹配，可能不是有效的cmds文件。";
        QTest::newRow("missing file") << QByteArray() << "cannot open command set file";
    }

    void view_bad_file_keeps_table()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, failure);
        const QString path = dir.filePath(QStringLiteral("bad.cmds"));
        // The data rows share this path. Without the removal, the missing-file row would find the
        // file written by the row before it.
        QFile::remove(path);
        if (!bytes.isEmpty())
            write_file(path, bytes);
        add(QStringLiteral("Wait time"), QStringLiteral("Seconds"), QStringLiteral("3"));
        add(QStringLiteral("Loop"), QStringLiteral("Repeat from line"), QStringLiteral("0"));
        const QStringList before = rows();
        answer_dialogs(path);
        view->load_from_file();
        // The logged failure marks the end of the attempt. Only then does comparing the rows show
        // that the failed load left them alone.
        QTRY_VERIFY(failed_with(failure));
        QVERIFY(h->drain());
        QCOMPARE(rows(), before);
    }

    void view_cancelled_open_keeps_table()
    {
        add(QStringLiteral("Stop"), QStringLiteral("Decelerate"), QStringLiteral("0"));
        // An empty path is the answer of a cancelled dialog. The single recorded dialog below
        // shows that the load got as far as asking for a file and then stopped.
        answer_dialogs(QString());
        view->load_from_file();
        QVERIFY(h->drain());
        QCOMPARE(view->table->rowCount(), 1);
        QCOMPARE(dialogs.size(), 1);
    }

    // Rows the user changed and did not save are asked about before a file
    // replaces them; declined, the file is not even chosen.
    void view_load_over_edited_table_asks_first()
    {
        add(QStringLiteral("Stop"), QStringLiteral("Decelerate"), QStringLiteral("0"));
        const QStringList before = rows();
        QStringList questions;
        MessageBox::set_answerer([&](QMessageBox::Icon, const QString &, const QString &text) {
            questions << text;
            return QMessageBox::No;
        });
        answer_dialogs(dir.filePath(QStringLiteral("any.cmds")));
        view->load_from_file();
        // The checks below are mostly about things that must not happen, so pending work is
        // finished first; otherwise a late dialog could go unnoticed.
        QVERIFY(h->drain());
        QCOMPARE(questions.size(), 1);
        QVERIFY(questions.first().startsWith(replace_question));
        QCOMPARE(dialogs.size(), 0);
        QCOMPARE(rows(), before);
    }

    // A file cut short asks whether to load the records it holds in full: "No"
    // keeps the table, "Yes" loads them (a record cut inside is not one).
    void view_file_shorter_than_its_count_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QStringList>("expected");
        // The count says three, but only 52 00 0a 00 (Move relative, Forward steps, 10) and 45 00
        // 00 00 (End) follow. In cut_inside the count says two and the second record lacks its
        // last byte, which leaves one complete record.
        const QByteArray two_of_three = magic_field() + QByteArray::fromHex("03000000" "52000a00" "45000000");
        const QByteArray cut_inside = magic_field() + QByteArray::fromHex("02000000" "52000a00" "450000");
        // arg() replaces every occurrence of the lowest-numbered marker, so arg(3).arg(2) puts 3
        // in the first place and 2 in both of the others.
        const QString ask = QStringLiteral("文件不完整: 应有 %1 条命令, 只有 %2 条完整。加载这 %2 条完整的命令吗?");
        const QStringList kept{QStringLiteral("Stop|Decelerate|0")};
        QTest::newRow("two of three, no") << two_of_three << int(QMessageBox::No) << ask.arg(3).arg(2) << kept;
        QTest::newRow("two of three, yes")
            << two_of_three << int(QMessageBox::Yes) << ask.arg(3).arg(2)
            << QStringList{QStringLiteral("Move relative|Forward steps|10"), QStringLiteral("End|End of program|0")};
        QTest::newRow("cut inside a record, no") << cut_inside << int(QMessageBox::No) << ask.arg(2).arg(1) << kept;
        QTest::newRow("cut inside a record, yes") << cut_inside << int(QMessageBox::Yes) << ask.arg(2).arg(1)
                                                  << QStringList{QStringLiteral("Move relative|Forward steps|10")};
    }

    void view_file_shorter_than_its_count()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, answer);
        QFETCH(QString, question);
        QFETCH(QStringList, expected);
        const QString path = dir.filePath(QStringLiteral("short.cmds"));
        write_file(path, bytes);
        add(QStringLiteral("Stop"), QStringLiteral("Decelerate"), QStringLiteral("0"));
        QStringList questions;
        // The question about unsaved rows is agreed to without being recorded, so the list holds
        // only the question about the shortened file and can be compared whole.
        MessageBox::set_answerer([&](QMessageBox::Icon, const QString &, const QString &text) {
            if (text.startsWith(replace_question))
                return QMessageBox::Yes;
            questions << text;
            return QMessageBox::StandardButton(answer);
        });
        answer_dialogs(path);
        view->load_from_file();
        QTRY_VERIFY(!view->program_busy()); // read on a pool thread, then asked
        MessageBox::set_answerer({});
        QCOMPARE(questions, QStringList{question});
        QCOMPARE(rows(), expected);
        QVERIFY(!view->program_busy());
        // A shortened file is settled by the question alone: whichever answer is given, nothing
        // may be logged as an error.
        QVERIFY(h->app_log().isEmpty());
    }

    // Rows that cannot become records fail the save before the file is touched.
    void view_bad_row_keeps_existing_file_data()
    {
        QTest::addColumn<QString>("data");
        QTest::newRow("empty data") << "";
        QTest::newRow("beyond a word") << "70000";
    }

    void view_bad_row_keeps_existing_file()
    {
        QFETCH(QString, data);
        const QString path = dir.filePath(QStringLiteral("existing.cmds"));
        // This is not a valid command file, so even a save that wrote only a header would show up
        // in the final comparison.
        write_file(path, "old content");
        add(QStringLiteral("Move relative"), QStringLiteral("Forward steps"), QStringLiteral("1"));
        // The faulty row comes second, after a valid one, so the message has to pick out the right
        // row, counted from 1.
        add(QStringLiteral("Move relative"), QStringLiteral("Forward steps"), data);
        answer_dialogs(path);
        view->save_to_file();
        QVERIFY(h->drain());
        // The refusal names the row, as the other offline messages do.
        QVERIFY(failed_with(QStringLiteral("第2行的数据须为 0 到 65535 的整数")));
        QCOMPARE(read_file(path), QByteArray("old content"));
    }
};


// The class is defined in this source file, so the moc output has to be included below it for its
// meta-object, through which QtTest finds and calls the private slots.
QTEST_MAIN(TestCommandSetFile)
#include "test_command_set_file.moc"
