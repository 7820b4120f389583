// The offline program as a model: its rows, its check against the catalogue,
// and the whole-number parser that reads the data texts.
#include "core/errors.h"
#include "model/decimal.h"
#include "model/offline_program.h"

#include <QtTest>

#include <limits>

using Fault = OfflineProgram::Fault;
using Row = OfflineProgram::Row;
// Makes the enum usable as a column type in the test tables, as in to_program_data(). It has to
// stand at global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(OfflineProgram::Fault)

namespace {
// A small catalogue with one entry for each way a row can be refused.
const char *const catalogue_text = R"(
[offlinecfg]
MaxCmdCount = 3

[subcommand]
move  = R,Move,opt_move
end   = E,End,opt_end
twin  = RR,Two letters,opt_end
wide  = Œ,Wide letter,opt_end
wider = W,Wide option,opt_wide

[opt_move]
steps = 0,Forward,10,1,100,Steps forward
line  = 1,Line,0,0,MaxCmdCount,Line to go to

[opt_end]
end = 0,End of program,0,0,0,Ends the program

[opt_wide]
big = 256,Too wide,0,0,10,An option number beyond a byte
)";

// Parses the text anew on each call and returns the result by value, so a case may alter its copy,
// as capacity() does, without affecting the others.
OfflineConfig small_catalogue()
{
    return parse_offline_config(QByteArray(catalogue_text), QStringLiteral("test catalogue"));
}

// Rows written as "command|option|data", separated by ";".
OfflineProgram program_of(const QString &rows)
{
    OfflineProgram program;
    // Skipping empty parts makes "" a program with no rows; a plain split would give one row of
    // empty fields.
    for (const QString &row : rows.split(u';', Qt::SkipEmptyParts)) {
        // Empty fields are kept here, so "End||0" is a row with an empty option name. A field
        // missing at the end also reads as empty, through value().
        const QStringList f = row.split(u'|');
        program.add({f.value(0), f.value(1), f.value(2)});
    }
    return program;
}

// Joins the data texts in row order. With distinct data in each row, the result shows which rows
// are left and where they stand.
QString data_of(const OfflineProgram &program)
{
    QStringList out;
    for (const Row &row : program.rows())
        out << row.data;
    return out.join(u',');
}
} // namespace

// The class has no members: each case builds its own program and catalogue, so the cases do not
// depend on the order in which they run. Those that go through load_offline_config() also need the
// shipped catalogue to be found.
class TestOfflineProgram : public QObject {
    Q_OBJECT

private slots:
    // Invalid rows carry 0 as their value only to fill the column; parse_decimal() does not
    // compare it.
    void parse_decimal_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("value");
        const qint64 top = std::numeric_limits<qint64>::max();
        const qint64 bottom = std::numeric_limits<qint64>::min();
        QTest::newRow("zero") << "0" << true << qint64(0);
        QTest::newRow("a word") << "65535" << true << qint64(65535);
        QTest::newRow("blanks and plus") << " +7 " << true << qint64(7);
        QTest::newRow("tab and newline") << "\t12\n" << true << qint64(12);
        QTest::newRow("negative") << "-1" << true << qint64(-1);
        // The text is longer than the 19 digits of the highest value, so a parser that judged
        // overflow by length would wrongly refuse it.
        QTest::newRow("leading zeros") << "0000000000000000000042" << true << qint64(42);
        QTest::newRow("highest") << "9223372036854775807" << true << top;
        // The lowest value is one further from zero than the highest, so reading the digits as a
        // positive number and negating it afterwards would overflow. The next two rows lie one
        // step outside each end.
        QTest::newRow("lowest") << "-9223372036854775808" << true << bottom;
        QTest::newRow("above highest") << "9223372036854775808" << false << qint64(0);
        QTest::newRow("below lowest") << "-9223372036854775809" << false << qint64(0);
        QTest::newRow("far too long") << "123456789012345678901234567890" << false << qint64(0);
        QTest::newRow("empty") << "" << false << qint64(0);
        QTest::newRow("blanks only") << "   " << false << qint64(0);
        QTest::newRow("lone minus") << "-" << false << qint64(0);
        QTest::newRow("lone plus") << "+" << false << qint64(0);
        QTest::newRow("two signs") << "+-1" << false << qint64(0);
        // Blanks are allowed around the number but not between the sign and its digits, nor among
        // the digits.
        QTest::newRow("sign apart") << "- 1" << false << qint64(0);
        QTest::newRow("blank inside") << "1 000" << false << qint64(0);
        QTest::newRow("letter after") << "1x" << false << qint64(0);
        QTest::newRow("exponent") << "1e3" << false << qint64(0);
        QTest::newRow("hexadecimal") << "0x10" << false << qint64(0);
        QTest::newRow("fraction") << "1.0" << false << qint64(0);
        // These are decimal digits to Unicode, and QChar::isDigit() accepts them, but the parser
        // takes only the ASCII digits 0 to 9.
        QTest::newRow("full-width digits") << "\uff11\uff12" << false << qint64(0);
        QTest::newRow("Arabic-Indic digits") << "\u0661\u0662" << false << qint64(0);
    }

    void parse_decimal()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(qint64, value);
        // The leading :: is required. Inside this slot the plain name means the slot itself, which
        // hides the function under test.
        const auto parsed = ::parse_decimal(text);
        QCOMPARE(parsed.has_value(), valid);
        if (valid)
            QCOMPARE(*parsed, value);
    }

    // Rows "a", "b", "c" (their data texts); each step is "add x",
    // "remove r" or "move a b", and says whether it acted.
    void row_operations_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("acted");
        QTest::addColumn<QString>("expected");
        QTest::newRow("add appends") << QStringList{"add d"} << "1" << "a,b,c,d";
        QTest::newRow("remove the middle") << QStringList{"remove 1"} << "1" << "a,c";
        // Row numbers refer to the list as it stands at that step: removing 0 leaves b,c, and then
        // row 1 is c.
        QTest::newRow("remove first and last") << QStringList{"remove 0", "remove 1"} << "11" << "b";
        QTest::newRow("move up") << QStringList{"move 2 1"} << "1" << "a,c,b";
        QTest::newRow("move down") << QStringList{"move 0 1"} << "1" << "b,a,c";
        // Shows that move() exchanges two rows. Taking a out and inserting it at the end would
        // give b,c,a; neighbouring rows cannot tell the two apart.
        QTest::newRow("swap the ends") << QStringList{"move 0 2"} << "1" << "c,b,a";
        // With three rows the valid numbers are 0 to 2. A move is refused if either end lies
        // outside, so both the source and the target are tried.
        QTest::newRow("nothing outside")
            << QStringList{"remove -1", "remove 3", "move -1 0", "move 2 3"} << "0000" << "a,b,c";
        QTest::newRow("up and back down") << QStringList{"move 1 0", "move 0 1"} << "11" << "a,b,c";
    }

    void row_operations()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, acted);
        QFETCH(QString, expected);
        OfflineProgram program = program_of(QStringLiteral("R|Forward|a;R|Forward|b;R|Forward|c"));
        QString results;
        for (const QString &step : steps) {
            const QStringList w = step.split(u' ');
            // Stays true for "add", which has no result to check; the other two steps overwrite it
            // with what the program reports.
            bool done = true;
            if (w[0] == u"add")
                program.add({QStringLiteral("R"), QStringLiteral("Forward"), w[1]});
            else if (w[0] == u"remove")
                done = program.remove(w[1].toInt());
            else
                done = program.move(w[1].toInt(), w[2].toInt());
            results += done ? u'1' : u'0';
        }
        // One digit per step, so "11" means that both steps acted. This catches an operation that
        // reports success without changing anything, or the reverse, when read with the order
        // below.
        QCOMPARE(results, acted);
        QCOMPARE(data_of(program), expected);
        // A row moves whole.
        for (const Row &row : program.rows())
            QCOMPARE(row.option, QStringLiteral("Forward"));
    }

    // With one row only number 0 is valid, so -1 and 1 lie just outside on each side. The setters
    // must ignore such numbers without adding a row.
    void edits_outside_change_nothing()
    {
        OfflineProgram program = program_of(QStringLiteral("R|Forward|5"));
        program.set_command(1, QStringLiteral("End"));
        program.set_option(-1, QStringLiteral("Line"));
        program.set_data(1, QStringLiteral("9"));
        program.set_length_when_filled(-1, 4);
        QCOMPARE(program.size(), 1);
        // Compares all four fields; the last is the length that set_length_when_filled() would
        // have changed.
        QCOMPARE(program.row(0), (Row{QStringLiteral("R"), QStringLiteral("Forward"), QStringLiteral("5"), 0}));
        // The same setter inside the range does take effect, so the checks above do not pass
        // merely because it never writes.
        program.set_data(0, QStringLiteral("6"));
        QCOMPARE(program.row(0).data, QStringLiteral("6"));
        program.clear();
        QVERIFY(program.empty());
    }

    // The check made on every row before a program is sent, on the catalogue
    // shipped with the program.
    void row_check_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("data");
        QTest::addColumn<bool>("valid");
        // The limits come from the shipped catalogue, so changing this option's range there means
        // changing these rows too.
        QTest::newRow("minimum passes") << "Move absolute" << "Set speed" << "1" << true;
        QTest::newRow("below minimum") << "Move absolute" << "Set speed" << "0" << false;
        QTest::newRow("maximum passes") << "Move absolute" << "Set speed" << "65535" << true;
        QTest::newRow("above maximum") << "Set output" << "Output 1" << "2" << false;
        QTest::newRow("max 0 takes 0") << "Stop" << "Decelerate" << "0" << true;
        QTest::newRow("max 0 refuses 1") << "Stop" << "Decelerate" << "1" << false;
        // The maximum of this option is MaxCmdCount, stored as -1. It must be read as "no limit of
        // its own", because a plain comparison would refuse each line number.
        QTest::newRow("line number unlimited") << "Jump to line" << "Line" << "9999" << true;
        QTest::newRow("empty") << "Move relative" << "Forward steps" << "" << false;
        QTest::newRow("not a number") << "Move relative" << "Forward steps" << "1x" << false;
        QTest::newRow("beyond a word") << "Move relative" << "Forward steps" << "65536" << false;
        QTest::newRow("unknown command") << "Fly" << "Forward steps" << "1" << false;
        QTest::newRow("unknown option") << "Move relative" << "Sideways" << "1" << false;
        // The empty option name passes because End has a single option, which the lookup returns
        // whatever name is asked for.
        QTest::newRow("single option, any name") << "End" << "" << "0" << true;
    }

    void row_check()
    {
        QFETCH(QString, command);
        QFETCH(QString, option);
        QFETCH(QString, data);
        QFETCH(bool, valid);
        const OfflineConfig catalogue = load_offline_config();
        // The 4 is the row number to give the command; it is arbitrary, and is checked below to
        // come back unchanged.
        const auto cmd = OfflineProgram::command_of({command, option, data}, 4, catalogue);
        QCOMPARE(cmd.has_value(), valid);
        if (valid) {
            // Not null here: the comparison above has already ended the slot if a valid row gave
            // no command, and a command needs a known name. The expected letter and option number
            // are taken from the catalogue, so the table need not repeat them.
            const SubCommand *sub = find_command_by_name(catalogue, command);
            QCOMPARE(cmd->number, 4);
            QCOMPARE(cmd->cmd, sub->command);
            QCOMPARE(cmd->option, get_offline_option_by_name(*sub, option)->value);
            QCOMPARE(cmd->value, data.toLongLong());
        }
    }

    // A whole program: its commands, or its first bad row and why. The small
    // catalogue holds 3 rows.
    void to_program_data()
    {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("commands"); // "letter option value" per row
        QTest::addColumn<int>("bad_row");
        QTest::addColumn<Fault>("fault");
        // Exactly fills the catalogue's MaxCmdCount of 3. "Move|Line|9999" becomes "R 1 9999": the
        // command's letter, the option's number and the value, with no upper limit from the
        // catalogue.
        const QString three = QStringLiteral("Move|Forward|1;Move|Line|9999;End||0");
        QTest::newRow("empty program") << "" << "" << -1 << Fault::None;
        QTest::newRow("three rows") << three << "R 0 1;R 1 9999;E 0 0" << -1 << Fault::None;
        QTest::newRow("names compared exactly") << " Move|Forward|100" << "" << 0 << Fault::Command;
        QTest::newRow("data with blanks") << "Move|Forward| +100 " << "R 0 100" << -1 << Fault::None;
        QTest::newRow("one row too many") << three + ";End||0" << "" << 3 << Fault::TooManyRows;
        // Each of these rows is bad by itself, as End takes only 0, yet the answer is row 3. The
        // count is therefore judged before any row is checked.
        QTest::newRow("too many before bad rows") << "End||1;End||1;End||1;End||1" << "" << 3 << Fault::TooManyRows;
        // Row 1 exceeds the maximum of 100 and row 2 has an unknown command. The check reports the
        // lower row number, whatever the kind of fault.
        QTest::newRow("first bad row wins") << "End||0;Move|Forward|101;Fly|Forward|1" << "" << 1 << Fault::Value;
        QTest::newRow("below minimum") << "Move|Forward|0" << "" << 0 << Fault::Value;
        QTest::newRow("negative line") << "Move|Line|-1" << "" << 0 << Fault::Value;
        // Line has no maximum of its own, but a value must still fit in 16 bits, so 65535 is the
        // highest that could pass.
        QTest::newRow("line beyond a word") << "Move|Line|65536" << "" << 0 << Fault::Value;
        QTest::newRow("empty data") << "End||" << "" << 0 << Fault::Value;
        QTest::newRow("unknown command") << "End||0;Fly|Forward|1" << "" << 1 << Fault::Command;
        QTest::newRow("unknown option") << "Move|Back|1" << "" << 0 << Fault::Command;
        QTest::newRow("letter of two characters") << "Two letters||0" << "" << 0 << Fault::Command;
        // The letter Œ has code 338, above the 255 that a byte can hold. Here and in the next row
        // the data 0 is within limits, so the fault comes from the catalogue entry and counts as
        // Command, not Value.
        QTest::newRow("letter beyond a byte") << "Wide letter||0" << "" << 0 << Fault::Command;
        QTest::newRow("option beyond a byte") << "Wide option||0" << "" << 0 << Fault::Command;
    }

    void to_program()
    {
        QFETCH(QString, rows);
        QFETCH(QString, commands);
        QFETCH(int, bad_row);
        QFETCH(Fault, fault);
        // The catalogue is a temporary that is gone after this statement, so the commands in the
        // result must hold their own data and not refer to it.
        const OfflineProgram::Checked checked = program_of(rows).to_program(small_catalogue());
        QCOMPARE(checked.bad_row.has_value(), bad_row >= 0);
        if (checked.bad_row) {
            QCOMPARE(checked.bad_row->row, bad_row);
            QCOMPARE(checked.bad_row->fault, fault);
            // One bad row voids the whole result: rows that passed before it must not be left
            // behind as a partial program.
            QVERIFY(checked.commands.empty());
            return;
        }
        QStringList got;
        for (std::size_t i = 0; i < checked.commands.size(); ++i) {
            const OfflineCmd &cmd = checked.commands[i];
            // Commands are numbered from 0 in row order, without gaps.
            QCOMPARE(cmd.number, std::int64_t(i));
            got << QStringLiteral("%1 %2 %3").arg(cmd.cmd).arg(cmd.option).arg(cmd.value);
        }
        QCOMPARE(got.join(u';'), commands);
    }

    void capacity_data()
    {
        QTest::addColumn<int>("max_cmd_count");
        QTest::addColumn<int>("capacity");
        QTest::newRow("as the catalogue says") << 100 << 100;
        QTest::newRow("none") << 0 << 0;
        QTest::newRow("negative holds none") << -1 << 0;
        // 65536 rows are numbered 0 to 65535, the range of 16 bits, so a larger count in the
        // catalogue is cut to that.
        QTest::newRow("no more than the pointer reaches") << 70000 << 65536;
    }

    void capacity()
    {
        QFETCH(int, max_cmd_count);
        QFETCH(int, capacity);
        OfflineConfig catalogue = small_catalogue();
        catalogue.max_cmd_count = max_cmd_count;
        QCOMPARE(OfflineProgram::capacity(catalogue), capacity);
    }

    // Records for a file keep data outside the option's limits, but not what
    // cannot be a record.
    void to_records_data()
    {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("records"); // "letter option value" per row, or "throws"
        // Forward allows at most 100, so to_program() would refuse 500 as Value. A record only
        // needs the value to fit.
        QTest::newRow("outside the limits kept") << "Move|Forward|500;End||0" << "R 0 500;E 0 0";
        // Four rows against a MaxCmdCount of 3: the limit on rows is not applied to records
        // either.
        QTest::newRow("more rows than the controller holds")
            << "End||0;End||0;End||0;End||0" << "E 0 0;E 0 0;E 0 0;E 0 0";
        // The first row is good, yet the call throws: there is no partial list of records.
        QTest::newRow("unknown command") << "End||0;Fly|Forward|1" << "throws";
        QTest::newRow("empty data") << "Move|Forward|" << "throws";
        // 70000 is above 65535 and would not fit the value of a record, unlike the 500 above,
        // which merely breaks the option's limit.
        QTest::newRow("beyond a word") << "Move|Forward|70000" << "throws";
        QTest::newRow("option beyond a byte") << "Wide option||0" << "throws";
    }

    void to_records()
    {
        QFETCH(QString, rows);
        QFETCH(QString, records);
        const OfflineProgram program = program_of(rows);
        if (records == u"throws") {
            // The macro needs this exception type or one derived from it; returning normally fails
            // the row.
            QVERIFY_THROWS_EXCEPTION(RangeError, program.to_records(small_catalogue()));
            return;
        }
        QStringList got;
        for (const CommandRecord &r : program.to_records(small_catalogue()))
            got << QStringLiteral("%1 %2 %3").arg(QChar(r.letter)).arg(r.option).arg(r.value);
        QCOMPARE(got.join(u';'), records);
    }
};

// Needs no display, since the model and the parser are tested without any window.
QTEST_GUILESS_MAIN(TestOfflineProgram)
#include "test_offline_program.moc"
