// Command set files (.cmds): the byte format, the lenient reader, saving that
// never destroys an existing file.
#include "core/errors.h"
#include "model/command_set_file.h"

#include <QtTest>

#include <csignal>
#include <sys/resource.h>

Q_DECLARE_METATYPE(CommandRecord)

namespace {
QByteArray magic_field()
{
    QByteArray m("zorv command set file");
    m.append(64 - m.size(), '\0');
    return m;
}

QByteArray read_file(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void write_file(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write fixture %s", qPrintable(path));
}
} // namespace

class TestCommandSetFile : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void encode_data()
    {
        QTest::addColumn<std::vector<CommandRecord>>("records");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("empty") << std::vector<CommandRecord>{} << magic_field() + QByteArray(4, '\0');
        QTest::newRow("A 2 300") << std::vector<CommandRecord>{{'A', 2, 300}}
                                 << magic_field() + QByteArray::fromHex("01000000" "41022c01");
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
        QCOMPARE(bytes.toHex(' '), expected.toHex(' '));
        QCOMPARE(bytes.size(), 68 + 4 * qsizetype(records.size()));
        CommandSetReader reader = CommandSetReader::open(path);
        QCOMPARE(reader.count(), std::uint32_t(records.size()));
        QVERIFY(reader.read_all() == records);
    }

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
        QTest::newRow("bytes after the last record ignored")
            << magic_field() + QByteArray::fromHex("01000000" "41010200" "4202") << 1u
            << std::vector<CommandRecord>{{'A', 1, 2}};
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
        QByteArray trailing_space("zorv command set file ");
        trailing_space.append(64 - trailing_space.size(), '\0');
        QTest::newRow("trailing space") << trailing_space + QByteArray(4, '\0');
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("upper case") << QByteArray("ZORV command set file");
        QTest::newRow("text cut short") << QByteArray("zorv command set fil");
        QTest::newRow("byte after zeros") << QByteArray("zorv command set file").append(10, '\0').append('x');
    }

    void header_mismatch()
    {
        QFETCH(QByteArray, bytes);
        try {
            CommandSetReader::from_bytes(bytes);
            QFAIL("the header was accepted");
        } catch (const FileFormatError &e) {
            QCOMPARE(QString::fromStdString(e.what()), QStringLiteral("文件头不匹配，可能不是有效的cmds文件。"));
        }
    }

    // The records read in full come out; the first record without its letter fails.
    void shorter_than_its_count()
    {
        CommandSetReader reader = CommandSetReader::from_bytes(magic_field() + QByteArray::fromHex("03000000" "41010200"
                                                                                                   "42000300"));
        QCOMPARE(reader.count(), 3u);
        QCOMPARE(reader.next(), std::optional<CommandRecord>(CommandRecord{'A', 1, 2}));
        QCOMPARE(reader.next(), std::optional<CommandRecord>(CommandRecord{'B', 0, 3}));
        QVERIFY_THROWS_EXCEPTION(FileFormatError, reader.next());
    }

    void missing_file()
    {
        QVERIFY_THROWS_EXCEPTION(AppError, CommandSetReader::open(dir.filePath(QStringLiteral("absent.cmds"))));
    }

    void make_record_data()
    {
        QTest::addColumn<QString>("letter");
        QTest::addColumn<int>("option");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<CommandRecord>("record");
        QTest::newRow("plain") << "A" << 2 << "300" << true << CommandRecord{'A', 2, 300};
        QTest::newRow("zero") << "J" << 0 << "0" << true << CommandRecord{'J', 0, 0};
        QTest::newRow("top") << "\u00ff" << 255 << "65535" << true << CommandRecord{0xFF, 255, 65535};
        QTest::newRow("blanks and sign") << "A" << 1 << " +7 " << true << CommandRecord{'A', 1, 7};
        QTest::newRow("empty value") << "A" << 1 << "" << false << CommandRecord{};
        QTest::newRow("value too large") << "A" << 1 << "65536" << false << CommandRecord{};
        QTest::newRow("negative value") << "A" << 1 << "-1" << false << CommandRecord{};
        QTest::newRow("not a number") << "A" << 1 << "1e3" << false << CommandRecord{};
        QTest::newRow("two letters") << "AB" << 1 << "1" << false << CommandRecord{};
        QTest::newRow("no letter") << "" << 1 << "1" << false << CommandRecord{};
        QTest::newRow("letter beyond a byte") << "\u0100" << 1 << "1" << false << CommandRecord{};
        QTest::newRow("option beyond a byte") << "A" << 256 << "1" << false << CommandRecord{};
    }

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

        std::vector<CommandRecord> big(2000, CommandRecord{'R', 0, 1000});
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = 1024;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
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
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("kept.cmds*")}, QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("kept.cmds")});
    }
};

QTEST_GUILESS_MAIN(TestCommandSetFile)
#include "test_command_set_file.moc"
