// The offline programming view: the program editor on the catalogue shipped
// with the program, and the transfer of a program to the simulated controller.
#include "support/app_fixture.h"
#include "views/shared/file_dialog.h"
#include "views/offline/offline_program_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include <memory>

namespace {
// One row as the user sees it.
struct Shown {
    // The fields follow the table's columns 0 to 5, so a braced expected value in a test reads
    // like the row itself. The defaulted comparison below covers all six, so a wrong range or
    // description fails a test just as wrong data does.
    QString number, command, option, data, range, description;
    bool operator==(const Shown &) const = default;
};

// A request on the bus, as (function, first register, values written).
struct Sent {
    // Three functions occur in the tests: 3 reads registers, 6 writes one register and 16 writes
    // the two registers of the command word. A read writes nothing, so `values` then holds its
    // register count.
    int function;
    Xqt518Nw_Address address;
    std::vector<std::uint16_t> values;
    bool operator==(const Sent &) const = default;
};

// QCOMPARE finds this overload through the namespace of its argument, so it has to stay beside
// `Sent`. Without it a failed comparison could not print the request. QtTest frees the returned
// array, which is why it must come from QTest::toString().
char *toString(const Sent &s)
{
    QStringList values;
    for (auto v : s.values)
        values << QString::number(v);
    return QTest::toString(QStringLiteral("fn %1 at %2 [%3]").arg(s.function).arg(value(s.address)).arg(values.join(u',')));
}

using A = Xqt518Nw_Address;
// These helpers build the expected requests, so a test can list the bus traffic in order, one call
// per frame.
Sent w6(A address, std::uint16_t v) { return {6, address, {v}}; }
Sent rd(A address, std::uint16_t count) { return {3, address, {count}}; }
// The command word's two registers: value, then option and letter.
Sent w16(char letter, int option, std::uint16_t v)
{
    // The option fills the high byte and the letter the low byte: 'R' is 0x52, so option 1 gives
    // 0x0152. The cast to an unsigned byte keeps a negative char from spreading ones into the
    // option's half.
    return {16, A::OFFLINE_CMD, {v, std::uint16_t((option << 8) | std::uint8_t(letter))}};
}

char *toString(const Shown &s)
{
    return QTest::toString(QStringList{s.number, s.command, s.option, s.data, s.range, s.description}.join(u'|'));
}
} // namespace

class TestOfflineView : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> app;
    // Made in init() and deleted in cleanup(), so it is valid only while a test runs. Between
    // tests it points to a deleted window.
    OfflineProgramWindow *view = nullptr;

    // The requests the bus received since it was last cleared; reads show
    // their register count as their one value.
    QList<Sent> sent() const
    {
        // The list is a fresh copy, so it outlives a later clear_frames(). The node a frame was
        // addressed to is not carried over, so comparing these lists does not check it.
        QList<Sent> out;
        for (const SimFrame &f : app->bus.frames()) {
            Sent s{f.function, static_cast<A>(f.address), f.values};
            if (f.function == 3)
                s.values = {std::uint16_t(f.count)};
            out << s;
        }
        return out;
    }

    void add(const QString &command, const QString &option_name, const QString &data)
    {
        // The new row is taken to be the last one, which add_leaves_other_rows() checks. The data
        // goes in last because choosing a command or an option puts the default value back.
        view->add_row();
        const int r = view->table->rowCount() - 1;
        choose(r, command, option_name);
        view->data_field(r)->setText(data);
    }

    Shown shown(int row) const
    {
        // Columns 0, 4 and 5 are plain items, while command, option and data sit in widgets placed
        // in the cells. An item that does not exist reads as an empty string instead of being
        // dereferenced.
        auto text = [&](int c) { return view->table->item(row, c) ? view->table->item(row, c)->text() : QString(); };
        return {text(0), view->command_selector(row)->currentText(), view->option_selector(row)->currentText(),
                view->data_field(row)->text(), text(4), text(5)};
    }

    // Sets a row's command and option as a user would, by choosing them.
    void choose(int row, const QString &command, const QString &option)
    {
        // The command comes first because changing it refills the option list. A text that is not
        // found gives index -1, which leaves the selector with nothing chosen, so a misspelt name
        // shows up only in the checks that follow.
        QComboBox *c = view->command_selector(row);
        c->setCurrentIndex(c->findText(command));
        QComboBox *o = view->option_selector(row);
        o->setCurrentIndex(o->findText(option));
    }

    const OfflineOption &option(const QString &letter, int number) const
    {
        // Both lookups are dereferenced unchecked, so a test may only name a letter and an option
        // number that the catalogue has. The tests take limits, defaults and descriptions from
        // here instead of repeating the catalogue's text.
        return *get_option_by_subindex(*view->get_subcommand_by_cmd(letter), number);
    }

private slots:
    void initTestCase()
    {
        // One fixture with a single node, id 1, serves all the tests. Register values set or
        // written in one test are still there in the next, since init() clears only the logs,
        // boxes and frames. A test therefore sets the registers it depends on.
        app = std::make_unique<AppFixture>(Nodes{{.id = 1, .type = 1, .name = {}}});
        QCOMPARE(app->connect_port(), QString());
    }

    // Runs after the last cleanup(), so the view built on app->window is gone before the window
    // goes.
    void cleanupTestCase() { app.reset(); }

    void init()
    {
        // A new view for each test and each data row, so no test starts with rows left by another.
        view = new OfflineProgramWindow(app->window->request_service, app->window);
        // Must match the id of the node in initTestCase(), and the 1 passed to the bus's set_reg()
        // and executed().
        view->node_id = 1;
        // Cleared after the view is built, so that nothing logged, shown or sent while building it
        // counts in a test.
        app->clear_lines();
        app->clear_boxes();
        app->bus.clear_frames();
    }

    void cleanup()
    {
        // QtTest calls this after a failed test too, so a failure does not leave its view behind
        // for the next one.
        delete view;
    }

    void add_on_empty_table()
    {
        view->add_row();
        QCOMPARE(view->table->rowCount(), 1);
        // The expected row is read from the catalogue's first command and that command's first
        // option, so the test holds if the shipped catalogue gets other entries at the front.
        const SubCommand &first = view->offline_config.subcommands.front();
        const OfflineOption &o = first.offline_options.front();
        // The extra parentheses around the braced value are needed: without them the preprocessor
        // would split the macro's argument at the commas between the braces.
        QCOMPARE(shown(0), (Shown{"0", first.command_name, o.name, QString::number(o.default_value),
                                  QStringLiteral("%1-%2").arg(o.min).arg(o.max), o.description}));
        // Number, range and description are derived from the row's place and option, so the user
        // must not be able to type over them.
        QVERIFY(!(view->table->item(0, 0)->flags() & Qt::ItemIsEditable));
        QVERIFY(!(view->table->item(0, 4)->flags() & Qt::ItemIsEditable));
        QVERIFY(!(view->table->item(0, 5)->flags() & Qt::ItemIsEditable));
        QCOMPARE(view->command_selector(0)->count(), int(view->offline_config.subcommands.size()));
    }

    void add_leaves_other_rows()
    {
        for (int i = 0; i < 3; ++i)
            view->add_row();
        for (int i = 0; i < 3; ++i)
            view->data_field(i)->setText(QString::number(10 + i));
        // With row 1 current the new row must still go to the end, not in beside the current one.
        // The values 10, 11 and 12 show that no existing row was moved or refilled.
        view->table->setCurrentCell(1, 0);
        view->add_row();
        QCOMPARE(view->table->rowCount(), 4);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(view->data_field(i)->text(), QString::number(10 + i));
        QCOMPARE(view->table->item(3, 0)->text(), QStringLiteral("3"));
    }

    void remove_renumbers()
    {
        for (int i = 0; i < 3; ++i) {
            view->add_row();
            view->data_field(i)->setText(QString::number(10 + i));
        }
        // Deleting the middle of 10, 11, 12 must leave 10 and 12, numbered 0 and 1. The number
        // follows the place in the table, while the data stays with its row.
        view->table->setCurrentCell(1, 0);
        view->remove_row();
        QCOMPARE(view->table->rowCount(), 2);
        QCOMPARE(shown(0).number, QStringLiteral("0"));
        QCOMPARE(shown(1).number, QStringLiteral("1"));
        QCOMPARE(shown(0).data, QStringLiteral("10"));
        QCOMPARE(shown(1).data, QStringLiteral("12"));
    }

    void move_up_carries_every_cell()
    {
        for (int i = 0; i < 3; ++i)
            view->add_row();
        // The two rows that change places get different commands, options and data, so a cell left
        // behind in the swap shows up as a mismatch.
        choose(1, QStringLiteral("Set output"), QStringLiteral("Output 2"));
        choose(2, QStringLiteral("Wait for input"), QStringLiteral("Input 2 low"));
        view->data_field(2)->setText(QStringLiteral("250"));
        const Shown moving = shown(2);
        const Shown other = shown(1);
        // The whole option list is taken, not just the chosen entry: the list belongs to the
        // command, so it has to travel with the row or the user would be offered another command's
        // options.
        const QStringList moving_options = [&] {
            QStringList l;
            for (int i = 0; i < view->option_selector(2)->count(); ++i)
                l << view->option_selector(2)->itemText(i);
            return l;
        }();
        // The move starts with column 3 current and ends in column 0 of row 1. The current row
        // follows the moved row, so pressing the button again carries the same row further.
        view->table->setCurrentCell(2, 3);
        view->move_up();
        QCOMPARE(view->table->currentRow(), 1);
        QCOMPARE(view->table->currentColumn(), 0);
        // Everything but the number travels. "1" and "2" are written out because the number
        // belongs to the place.
        QCOMPARE(shown(1), (Shown{"1", moving.command, moving.option, "250", moving.range, moving.description}));
        QCOMPARE(shown(2), (Shown{"2", other.command, other.option, other.data, other.range, other.description}));
        QCOMPARE(view->option_selector(1)->count(), moving_options.size());
        QCOMPARE(view->option_selector(1)->itemText(5), moving_options[5]);
        // The validator must come along too, or the field would limit typing by the other row's
        // range. `I` option 3 is the "Input 2 low" chosen above.
        const auto *validator = qobject_cast<const QIntValidator *>(view->data_field(1)->validator());
        QVERIFY(validator);
        QCOMPARE(validator->top(), option("I", 3).max);
        // The moved row's selectors act on the row where it now is.
        choose(1, QStringLiteral("Stop"), QStringLiteral("Stop at once"));
        // The choice must land in row 1, where the selectors now are. A handler still tied to the
        // old index 2 would change the other row, which the next line rules out.
        QCOMPARE(shown(1).description, option("S", 1).description);
        QCOMPARE(shown(2).option, other.option);
    }

    void move_down_carries_every_cell()
    {
        for (int i = 0; i < 2; ++i)
            view->add_row();
        // Row 0 gets a command and data that differ from the default row below it, so the check on
        // row 1 can tell the two apart.
        choose(0, QStringLiteral("Move absolute"), QStringLiteral("Set speed"));
        view->data_field(0)->setText(QStringLiteral("1234"));
        const Shown moving = shown(0);
        view->table->setCurrentCell(0, 2);
        view->move_down();
        QCOMPARE(view->table->currentRow(), 1);
        QCOMPARE(shown(1), (Shown{"1", moving.command, moving.option, "1234", moving.range, moving.description}));
    }

    // The program behind the table follows every edit: choosing, typing, and
    // the row operations; a moved row's cells still write into its new place.
    void program_follows_the_table()
    {
        // Traced through: rows 0 to 3 become default, Set output, Jump to line, and default with a
        // 5 typed behind its 1000. Moving row 2 up and deleting row 0 leaves Jump to line, Set
        // output and the 10005 row. The last edits then turn row 0 into Wait time and set row 1's
        // data to 0.
        for (int i = 0; i < 4; ++i)
            view->add_row();
        choose(1, QStringLiteral("Set output"), QStringLiteral("Output 2"));
        choose(2, QStringLiteral("Jump to line"), QStringLiteral("Line"));
        // Typed key by key, so that the program is seen to follow keystrokes as well as setText().
        QTest::keyClicks(view->data_field(3), QStringLiteral("5"));
        view->table->setCurrentCell(2, 0);
        view->move_up();
        view->table->setCurrentCell(0, 0);
        view->remove_row();
        choose(0, QStringLiteral("Wait time"), QStringLiteral("Seconds"));
        view->data_field(1)->setText(QStringLiteral("0"));
        QCOMPARE(view->program().size(), view->table->rowCount());
        for (int r = 0; r < view->table->rowCount(); ++r) {
            // The program's rows are compared with the widgets on three fields: command, option
            // and data. Number, range and description are not part of this comparison.
            const OfflineProgram::Row &row = view->program().row(r);
            const Shown s = shown(r);
            QCOMPARE((QStringList{row.command, row.option, row.data}), (QStringList{s.command, s.option, s.data}));
        }
        // Fixed texts as well, because the loop alone would pass if the table and the program had
        // gone wrong in the same way.
        QCOMPARE(shown(0).command, QStringLiteral("Wait time"));
        QCOMPARE(shown(1).command, QStringLiteral("Set output"));
        QCOMPARE(shown(2).data, QStringLiteral("10005"));
    }

    void row_operations_without_effect_data()
    {
        // A current row of -1 means that no cell is current. The other two cases stand at the
        // edge, where the neighbour to swap with does not exist.
        QTest::addColumn<int>("current");
        QTest::addColumn<QString>("operation");
        QTest::newRow("delete without current row") << -1 << "remove";
        QTest::newRow("up without current row") << -1 << "up";
        QTest::newRow("down without current row") << -1 << "down";
        QTest::newRow("up on row 0") << 0 << "up";
        QTest::newRow("down on the last row") << 2 << "down";
    }

    void row_operations_without_effect()
    {
        QFETCH(int, current);
        QFETCH(QString, operation);
        for (int i = 0; i < 3; ++i) {
            view->add_row();
            view->data_field(i)->setText(QString::number(10 + i));
        }
        view->table->setCurrentCell(current, 0);
        // Confirms the starting point: adding rows may itself have moved the current cell, and the
        // -1 cases prove nothing if a row is still current.
        QCOMPARE(view->table->currentRow(), current);
        if (operation == u"remove")
            view->remove_row();
        else if (operation == u"up")
            view->move_up();
        else
            view->move_down();
        QCOMPARE(view->table->rowCount(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(shown(i).data, QString::number(10 + i));
    }

    void command_change_resets_option_and_value()
    {
        view->add_row();
        view->data_field(0)->setText(QStringLiteral("77"));
        // Only the command is set here, not through choose(), because the option must fall back to
        // the command's first one by itself and the 77 must give way to that option's default.
        QComboBox *command = view->command_selector(0);
        command->setCurrentIndex(command->findText(QStringLiteral("Wait time")));
        const OfflineOption &first = option("T", 0);
        QCOMPARE(shown(0), (Shown{"0", "Wait time", first.name, QString::number(first.default_value),
                                  QStringLiteral("%1-%2").arg(first.min).arg(first.max), first.description}));
        view->data_field(0)->setText(QStringLiteral("5"));
        // Changing the option alone must reset the value as well: the 5 just entered gives way to
        // the default of "Seconds".
        QComboBox *opt = view->option_selector(0);
        opt->setCurrentIndex(opt->findText(QStringLiteral("Seconds")));
        QCOMPARE(shown(0).data, QString::number(option("T", 1).default_value));
        QCOMPARE(shown(0).description, option("T", 1).description);
    }

    // A line number's limit is the table's length when the row is filled.
    void line_limit_follows_row_count()
    {
        // A maximum of -1 in the catalogue marks a limit taken from the table. With four rows
        // present, filling one more makes five, so the range ends at 5. A sixth row added
        // afterwards leaves that text as it is.
        const OfflineOption &line = option("J", 0);
        QCOMPARE(line.max, -1);
        for (int i = 0; i < 4; ++i)
            view->add_row();
        view->fill_row_by_value(QStringLiteral("J"), 0, 3);
        QCOMPARE(shown(4).range, QStringLiteral("%1-5").arg(line.min));
        view->add_row();
        QCOMPARE(shown(4).range, QStringLiteral("%1-5").arg(line.min)); // not updated later
        const auto *validator = qobject_cast<const QIntValidator *>(view->data_field(4)->validator());
        // The field's validator does not use the shown limit of 5: its top is 9999. Of five typed
        // nines the fifth is refused, which leaves 9999.
        QCOMPARE(validator->top(), 9999);
        QLineEdit *field = view->data_field(4);
        field->clear();
        QTest::keyClicks(field, QStringLiteral("99999"));
        QCOMPARE(field->text(), QStringLiteral("9999"));
    }

    void fill_row_by_value_shows_stored_value()
    {
        // The 7 lies outside 0..1 but is shown unchanged and without a log line, so the user sees
        // what was really stored. The range is enforced later, when the program is written.
        view->fill_row_by_value(QStringLiteral("O"), 1, 7); // Output 2 allows 0..1
        QCOMPARE(view->table->rowCount(), 1);
        const OfflineOption &o = option("O", 1);
        QCOMPARE(shown(0), (Shown{"0", "Set output", o.name, "7", "0-1", o.description}));
        QVERIFY(app->lines().isEmpty());
        // Choosing the option again afterwards still resets the value.
        QComboBox *opt = view->option_selector(0);
        // Moves from option 1 to option 0. It has to be a real change, since a combo box set to
        // the index it already has emits nothing.
        opt->setCurrentIndex(0);
        QCOMPARE(shown(0).data, QString::number(option("O", 0).default_value));
    }

    void unknown_command_skipped_data()
    {
        QTest::addColumn<QString>("letter");
        QTest::addColumn<int>("option");
        // Four ways to miss the catalogue: an unknown letter, a known letter with an unknown
        // option, the zero character, and a letter in the wrong case, since the match is
        // case-sensitive.
        QTest::newRow("letter not in catalogue") << "Q" << 0;
        QTest::newRow("option not of the command") << "R" << 9;
        QTest::newRow("empty slot") << QString(QChar(u'\0')) << 0;
        QTest::newRow("letter in lower case") << "r" << 0;
    }

    void unknown_command_skipped()
    {
        QFETCH(QString, letter);
        QFETCH(int, option);
        // Good commands go in before and after the bad one, so the test shows that a skipped
        // command leaves no gap: "End" takes row 1. The single log line belongs to the skipped
        // command.
        view->fill_row_by_value(QStringLiteral("R"), 0, 5);
        view->fill_row_by_value(letter, option, 1);
        view->fill_row_by_value(QStringLiteral("E"), 0, 0);
        QCOMPARE(view->table->rowCount(), 2);
        QCOMPARE(shown(1).number, QStringLiteral("1"));
        QCOMPARE(shown(1).command, QStringLiteral("End"));
        QVERIFY(app->drain());
        QCOMPARE(app->lines().count(QStringLiteral("加载命令出错")), 1);
    }

    void clear_empties_table()
    {
        view->add_row();
        view->add_row();
        view->clear_table();
        QCOMPARE(view->table->rowCount(), 0);
        // Numbering must start at 0 again, so nothing of the two deleted rows may be left in the
        // count.
        view->add_row();
        QCOMPARE(shown(0).number, QStringLiteral("0"));
    }

    // ---- transfer to and from the controller

    void write_valid_program()
    {
        add(QStringLiteral("Move relative"), QStringLiteral("Reverse steps"), QStringLiteral("100"));
        add(QStringLiteral("Move absolute"), QStringLiteral("Set speed"), QStringLiteral("1000"));
        add(QStringLiteral("Jump to line"), QStringLiteral("Line"), QStringLiteral("0"));
        QSignalSpy created(view, &OfflineProgramWindow::create_write_buff_progress_dialog_signal);
        QSignalSpy progress(view, &OfflineProgramWindow::set_write_buff_progress_dialog_value_signal);
        QSignalSpy closed(view, &OfflineProgramWindow::close_write_buff_progress_dialog_signal);
        // A click rather than a direct call, because disabling the button is part of the test. It
        // must be disabled as soon as the click returns, before the transfer has finished.
        QTest::mouseClick(view->write_offline_cmd_to_buffer_button, Qt::LeftButton);
        QVERIFY(!view->write_offline_cmd_to_buffer_button->isEnabled());
        QVERIFY(app->drain());
        // The automatic run goes off first, then the number of commands is written, then a pointer
        // and a command word for each row. That makes 2 + 2 * 3 = 8 frames. The pointer selects
        // the slot the next command word goes to, so the two may not change places.
        QCOMPARE(sent(), (QList<Sent>{w6(A::OFFLINE_AUTO_RUN, 0), w6(A::OFFLINE_CMD_NUMBER, 3),
                                      w6(A::OFFLINE_CMD_POINTER, 0), w16('R', 1, 100),
                                      w6(A::OFFLINE_CMD_POINTER, 1), w16('A', 2, 1000),
                                      w6(A::OFFLINE_CMD_POINTER, 2), w16('J', 0, 0)}));
        QCOMPARE(created.size(), 1);
        // The dialog's maximum is the number of rows, and the progress counts rows done, 1 to 3,
        // so it reaches the maximum with the last row.
        QCOMPARE(created[0][0].toInt(), 3);
        QCOMPARE(progress.size(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(progress[i][0].toInt(), i + 1);
        QCOMPARE(closed.size(), 1);
        // Waits for the dialog, which may go only once events have been processed.
        QTRY_VERIFY(view->write_buff_progress_dialog.isNull());
        QVERIFY(app->boxes.isEmpty());
        // A second click while the button is held back does nothing.
        QTest::mouseClick(view->write_offline_cmd_to_buffer_button, Qt::LeftButton);
        QVERIFY(app->drain());
        // Still the 8 frames of the first transfer.
        QCOMPARE(app->bus.frame_count(), 8);
        // The button comes back some time after the transfer is done, so this allows 6000 ms, more
        // than the default wait of QTRY_VERIFY.
        QTRY_VERIFY_WITH_TIMEOUT(view->write_offline_cmd_to_buffer_button->isEnabled(), 6000);
    }

    void write_with_bad_row_sends_nothing_data()
    {
        QTest::addColumn<QString>("data");
        QTest::newRow("above maximum") << "2";
        QTest::newRow("empty") << "";
    }

    void write_with_bad_row_sends_nothing()
    {
        QFETCH(QString, data);
        // The bad row is the third, behind two good ones. No frame may go out for these either, so
        // all the rows must be checked before the first write; otherwise the controller would be
        // left with part of a program.
        add(QStringLiteral("Move relative"), QStringLiteral("Forward steps"), QStringLiteral("5"));
        add(QStringLiteral("Wait time"), QStringLiteral("Seconds"), QStringLiteral("1"));
        add(QStringLiteral("Set output"), QStringLiteral("Output 1"), data); // 0..1
        QSignalSpy created(view, &OfflineProgramWindow::create_write_buff_progress_dialog_signal);
        view->write_offline_cmd_to_buffer();
        QVERIFY(app->drain());
        // The message counts rows from 1, so the row with index 2 is reported as row 3.
        QCOMPARE(app->boxes, QStringList{QStringLiteral("提示|第3行输入值超出范围")});
        QCOMPARE(app->bus.frame_count(), 0);
        QCOMPARE(created.size(), 0);
    }

    void write_empty_table()
    {
        // An empty table is a valid program: the count 0 is still written. The progress dialog
        // opens with a maximum of 0 and must be closed although no row ever moves it on.
        QSignalSpy created(view, &OfflineProgramWindow::create_write_buff_progress_dialog_signal);
        QSignalSpy closed(view, &OfflineProgramWindow::close_write_buff_progress_dialog_signal);
        view->write_offline_cmd_to_buffer();
        QVERIFY(app->drain());
        QCOMPARE(sent(), (QList<Sent>{w6(A::OFFLINE_AUTO_RUN, 0), w6(A::OFFLINE_CMD_NUMBER, 0)}));
        QCOMPARE(created.size(), 1);
        QCOMPARE(created[0][0].toInt(), 0);
        QCOMPARE(closed.size(), 1);
    }

    void read_empty_buffer()
    {
        app->bus.set_reg(1, A::OFFLINE_CMD_NUMBER, 0);
        // One row is put in first, so that the empty table at the end shows the read-back replaced
        // the old program.
        add(QStringLiteral("Stop"), QStringLiteral("Decelerate"), QStringLiteral("0"));
        QTest::mouseClick(view->read_buffer_button, Qt::LeftButton);
        QVERIFY(!view->read_buffer_button->isEnabled());
        QVERIFY(app->drain());
        QCOMPARE(view->table->rowCount(), 0);
        QVERIFY(view->read_buffer_button->isEnabled());
        // With a count of 0 the reading stops there: no pointer is written and no command word is
        // read.
        QCOMPARE(sent(), (QList<Sent>{w6(A::OFFLINE_AUTO_RUN, 0), rd(A::OFFLINE_CMD_NUMBER, 1)}));
    }

    // Written, then read back into an empty table: the same program. A slot
    // beyond the written rows holds no known command and is skipped.
    void program_round_trip()
    {
        // 65535 is the largest value one register holds, so it shows that nothing is cut or turned
        // negative on the way out and back.
        add(QStringLiteral("Move relative"), QStringLiteral("Forward steps"), QStringLiteral("65535"));
        add(QStringLiteral("Wait for input"), QStringLiteral("Input 3 low"), QStringLiteral("0"));
        add(QStringLiteral("Loop"), QStringLiteral("Repeat from line"), QStringLiteral("1"));
        add(QStringLiteral("End"), QStringLiteral("End of program"), QStringLiteral("0"));
        QList<Shown> written;
        for (int r = 0; r < 4; ++r)
            written << shown(r);
        view->write_offline_cmd_to_buffer();
        QVERIFY(app->drain());
        QCOMPARE(app->bus.frame_count(), 2 + 2 * 4);
        QCOMPARE(app->bus.reg(1, A::OFFLINE_CMD_NUMBER), std::optional<std::uint16_t>(4));
        // Raising the count to 5 makes the read-back visit slot 4, which this program did not
        // fill. The tests before this one write at most three rows, so that slot has no command
        // yet.
        app->bus.set_reg(1, A::OFFLINE_CMD_NUMBER, 5);
        view->clear_table();
        app->bus.clear_frames();
        view->read_command_buffer();
        QVERIFY(app->drain());
        QCOMPARE(view->table->rowCount(), 4);
        for (int r = 0; r < 4; ++r) {
            // The line limit was the row count when the row was filled.
            Shown expected = written[r];
            // Read-back rows are filled one after another, so the table had three rows when row 2
            // was filled, hence 0-3.
            if (r == 2)
                expected.range = QStringLiteral("0-3");
            QCOMPARE(shown(r), expected);
        }
        QCOMPARE(app->lines().count(QStringLiteral("加载命令出错")), 1);
        const QList<Sent> frames = sent();
        // The count is 5, so 2 + 2 * 5 = 12 frames. Slot i has its pointer at index 2 + 2i and its
        // command word right after it, which puts the pointer for slot 4 at index 10.
        QCOMPARE(frames.size(), 2 + 2 * 5);
        QCOMPARE(frames[1], rd(A::OFFLINE_CMD_NUMBER, 1));
        QCOMPARE(frames[2], w6(A::OFFLINE_CMD_POINTER, 0));
        QCOMPARE(frames[3], rd(A::OFFLINE_CMD, 2));
        QCOMPARE(frames[10], w6(A::OFFLINE_CMD_POINTER, 4));
    }

    // A transfer refused on the GUI thread, before any frame: everything the
    // driver would refuse, and more rows than the controller holds.
    void write_refused_sends_nothing_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("notice");
        // Expected for the second row, as the faulty "Move relative" is added after a good "Stop".
        const QString command = QStringLiteral("提示|第2行的命令或选项无法写入控制器");
        QTest::newRow("letter of two characters") << "letter RR" << command;
        QTest::newRow("letter beyond a byte") << "letter wide" << command;
        QTest::newRow("option beyond a byte") << "option 256" << command;
        QTest::newRow("more rows than the controller holds")
            << "rows" << QStringLiteral("提示|程序有 101 行, 控制器最多只能存储 100 条命令。");
    }

    void write_refused_sends_nothing()
    {
        QFETCH(QString, fault);
        QFETCH(QString, notice);
        // The last case builds 101 rows, which is one too many only while the limit is 100.
        QCOMPARE(view->offline_config.max_cmd_count, 100);
        // The catalogue entry is changed before the rows are added, and its display names stay as
        // they are, so add() still finds it by text.
        SubCommand &move = view->offline_config.subcommands[0]; // "Move relative", letter R
        // Each fault would pass unnoticed if it were merely cut to size. The low byte of 0x0152 is
        // 0x52, the letter 'R', and 256 << 8 is 0x10000, which in 16 bits becomes option 0.
        if (fault == u"letter RR")
            move.command = QStringLiteral("RR");
        else if (fault == u"letter wide")
            move.command = QString(QChar(u'\u0152'));
        else if (fault == u"option 256")
            move.offline_options[0].value = 256;
        add(QStringLiteral("Stop"), QStringLiteral("Decelerate"), QStringLiteral("0"));
        add(QStringLiteral("Move relative"), QStringLiteral("Forward steps"), QStringLiteral("5"));
        if (fault == u"rows")
            while (view->table->rowCount() < 101)
                view->add_row();
        QSignalSpy created(view, &OfflineProgramWindow::create_write_buff_progress_dialog_signal);
        view->write_offline_cmd_to_buffer();
        QVERIFY(app->drain());
        QCOMPARE(app->boxes, QStringList{notice});
        QCOMPARE(app->bus.frame_count(), 0);
        QCOMPARE(created.size(), 0);
    }

    // Reading the program keeps the table until every command has arrived: a
    // node that falls silent, at once or half-way, leaves it as it was.
    void silent_read_back_keeps_table_data()
    {
        QTest::addColumn<bool>("whole_node");
        QTest::newRow("silent node") << true;
        QTest::newRow("command word never answered") << false;
    }

    void silent_read_back_keeps_table()
    {
        QFETCH(bool, whole_node);
        // Three commands are announced. In the second case this count is still answered and only
        // the command word stays silent, so the failure comes after the reading has begun.
        app->bus.set_reg(1, A::OFFLINE_CMD_NUMBER, 3);
        add(QStringLiteral("Wait time"), QStringLiteral("Seconds"), QStringLiteral("3"));
        add(QStringLiteral("Set output"), QStringLiteral("Output 2"), QStringLiteral("1"));
        QList<Shown> before{shown(0), shown(1)};
        if (whole_node)
            app->bus.set_silent(1, true);
        else
            app->bus.set_noreply(value(A::OFFLINE_CMD), true);
        // Comparing the rows at the end would also pass if they had been removed and put back. The
        // spy shows that no row was removed at any time.
        QSignalSpy cleared(view->table->model(), &QAbstractItemModel::rowsRemoved);
        const qsizetype failures = app->app_log().size();
        view->read_command_buffer();
        QVERIFY(!view->read_buffer_button->isEnabled());
        QVERIFY(!view->load_button->isEnabled());
        QVERIFY(app->drain(20000));
        // Done before the remaining checks: a failed check returns at once and would leave the
        // node silent for the tests that follow.
        app->bus.clear_faults();
        QVERIFY(view->read_buffer_button->isEnabled());
        QVERIFY(view->load_button->isEnabled());
        QCOMPARE(view->table->rowCount(), 2);
        QCOMPARE((QList<Shown>{shown(0), shown(1)}), before);
        QCOMPARE(cleared.size(), 0);
        // A failed read-back logs exactly one line, however many commands were announced.
        QCOMPARE(app->app_log().size(), failures + 1);
    }

    // A read-back and a file load never run together: while one runs the other
    // does nothing, not even ask for a file.
    void load_and_read_back_never_interleave_data()
    {
        QTest::addColumn<bool>("read_first");
        QTest::newRow("read-back, then load") << true;
        QTest::newRow("load, then read-back") << false;
    }

    void load_and_read_back_never_interleave()
    {
        QFETCH(bool, read_first);
        const QString path = app->dir.filePath(QStringLiteral("interleave.cmds"));
        // The file holds a single "End" command, so a table filled from it cannot be mistaken for
        // the empty one a read-back gives here.
        CommandSetFile::save(path, {{'E', 0, 0}});
        QStringList dialogs;
        // Takes the place of the real file dialog and notes each time it is asked. It refers to
        // `dialogs` and `path` in this function, so it has to be removed before the function
        // returns.
        FileDialog::set_answerer([&](FileDialog::Kind, const QString &caption, const QString &) {
            dialogs << caption;
            return path;
        });
        app->bus.set_reg(1, A::OFFLINE_CMD_NUMBER, 0);
        // The second operation is started without draining in between, while the first is still
        // busy. It must return without effect rather than wait its turn.
        if (read_first) {
            view->read_command_buffer();
            QVERIFY(view->program_busy());
            view->load_from_file();
            QVERIFY(dialogs.isEmpty());
        } else {
            view->load_from_file();
            QVERIFY(view->program_busy());
            QCOMPARE(dialogs.size(), 1);
            view->read_command_buffer();
        }
        QVERIFY(!view->read_buffer_button->isEnabled());
        QVERIFY(!view->load_button->isEnabled());
        QVERIFY(app->drain());
        QTRY_VERIFY(!view->program_busy()); // a file is read on a pool thread
        FileDialog::set_answerer({});
        QVERIFY(view->read_buffer_button->isEnabled());
        QVERIFY(view->load_button->isEnabled());
        // The outcome tells which operation ran: the read-back leaves no rows and two frames, the
        // load leaves one "End" row and no frames at all.
        if (read_first) {
            QCOMPARE(view->table->rowCount(), 0);
            QCOMPARE(sent(), (QList<Sent>{w6(A::OFFLINE_AUTO_RUN, 0), rd(A::OFFLINE_CMD_NUMBER, 1)}));
        } else {
            QCOMPARE(view->table->rowCount(), 1);
            QCOMPARE(shown(0).command, QStringLiteral("End"));
            QCOMPARE(app->bus.frame_count(), 0);
        }
    }

    void auto_run_box()
    {
        // The box shows the controller's own state, read when the page is shown.
        app->bus.set_reg(1, A::OFFLINE_AUTO_RUN, 0);
        view->page_entered();
        QVERIFY(app->drain());
        QVERIFY(view->execute_checkbox->isEnabled());
        QVERIFY(!view->execute_checkbox->isChecked());
        // Ticking asks first, then switches the automatic run on and saves.
        app->question_answer = QMessageBox::Yes;
        app->bus.clear_frames();
        QTest::mouseClick(view->execute_checkbox, Qt::LeftButton);
        QVERIFY(app->drain());
        QTRY_VERIFY(view->execute_checkbox->isChecked());
        // Three writes in this order: the automatic run goes on, the pointer goes to 0 and the
        // setting is saved. Unticking, further down, writes no pointer.
        QCOMPARE(sent(), (QList<Sent>{w6(A::OFFLINE_AUTO_RUN, 1), w6(A::OFFLINE_CMD_POINTER, 0),
                                      w6(A::POWER_DOWN_AUTO_SAVE_ENABLE, 2)}));
        // Reading the buffer switches it off first: the box follows the
        // acknowledged write, with nothing sent for the untick.
        app->bus.clear_frames();
        app->bus.set_reg(1, A::OFFLINE_CMD_NUMBER, 0);
        view->read_command_buffer();
        QVERIFY(app->drain());
        QTRY_VERIFY(!view->execute_checkbox->isChecked());
        QCOMPARE(sent(), (QList<Sent>{w6(A::OFFLINE_AUTO_RUN, 0), rd(A::OFFLINE_CMD_NUMBER, 1)}));
        // Unticking by hand switches the automatic run off and saves.
        QTest::mouseClick(view->execute_checkbox, Qt::LeftButton);
        // This click only ticks the box again after the read-back cleared it. The untick being
        // tested is the next click, and the frames are cleared just before it.
        QVERIFY(app->drain());
        QTRY_VERIFY(view->execute_checkbox->isChecked());
        app->bus.clear_frames();
        QTest::mouseClick(view->execute_checkbox, Qt::LeftButton);
        QVERIFY(app->drain());
        QTRY_VERIFY(!view->execute_checkbox->isChecked());
        QCOMPARE(sent(), (QList<Sent>{w6(A::OFFLINE_AUTO_RUN, 0), w6(A::POWER_DOWN_AUTO_SAVE_ENABLE, 2)}));
        // A transfer switches the automatic run off, and the box shows it
        // without sending anything for the untick.
        QTest::mouseClick(view->execute_checkbox, Qt::LeftButton);
        QVERIFY(app->drain());
        QTRY_VERIFY(view->execute_checkbox->isChecked());
        app->bus.clear_frames();
        // The table is empty here, so the transfer is just the automatic run going off and a count
        // of 0. A third frame would come from the untick.
        view->write_offline_cmd_to_buffer();
        QVERIFY(app->drain());
        QTRY_VERIFY(!view->execute_checkbox->isChecked());
        QCOMPARE(sent(), (QList<Sent>{w6(A::OFFLINE_AUTO_RUN, 0), w6(A::OFFLINE_CMD_NUMBER, 0)}));
        // The fixture is shared and init() does not reset this answer, so it is put back for later
        // tests.
        app->question_answer = QMessageBox::Ok;
    }

    void trial_run_and_eeprom()
    {
        add(QStringLiteral("Stop"), QStringLiteral("Decelerate"), QStringLiteral("0"));
        add(QStringLiteral("Set output"), QStringLiteral("Output 2"), QStringLiteral("1"));
        // The trial run names only a slot, so the controller must hold the program first. Its
        // frames are cleared afterwards.
        view->write_offline_cmd_to_buffer();
        QVERIFY(app->drain());
        app->bus.clear_frames();
        // Current row 1 becomes pointer 1. The second row is used so that a pointer stuck at 0
        // would be noticed.
        view->table->setCurrentCell(1, 2);
        QTest::mouseClick(view->run_cur_cmd_button, Qt::LeftButton);
        QVERIFY(!view->run_cur_cmd_button->isEnabled());
        // Saving to EEPROM asks for confirmation first, so the answer is Yes for this one click.
        // The trial run has not been drained yet, so the frames below also show that the save
        // comes after it.
        app->question_answer = QMessageBox::Yes;
        QTest::mouseClick(view->eeprom_button, Qt::LeftButton);
        app->question_answer = QMessageBox::Ok;
        QVERIFY(!view->eeprom_button->isEnabled());
        QCOMPARE(app->boxes.filter(QStringLiteral("写入EEPROM|")).size(), 1);
        QVERIFY(app->drain());
        QCOMPARE(sent(), (QList<Sent>{w6(A::OFFLINE_CMD_POINTER, 1), w6(A::OFFLINE_CMD_RUN, 1),
                                      w6(A::OFFLINE_CMD_SAVE, 1)}));
        const auto runs = app->bus.executed(1);
        // Checked before back() is called, which is undefined on an empty container.
        QVERIFY(!runs.empty());
        QCOMPARE(runs.back().pointer, 1);
        QCOMPARE(runs.back().letter, 'O');
        QCOMPARE(runs.back().option, 1);
        QCOMPARE(runs.back().value, 1);
        // Without a current row the trial run sends nothing.
        app->bus.clear_frames();
        // Takes away the current row. The pointer would otherwise be computed from row -1.
        view->table->setCurrentCell(-1, 0);
        view->run_current_command();
        QVERIFY(app->drain());
        QCOMPARE(app->bus.frame_count(), 0);
    }
};


// Supplies main() with an application object, which the widgets need. The moc file is included
// because the test class is declared in this source file and not in a header.
QTEST_MAIN(TestOfflineView)
#include "test_offline_view.moc"
