// The offline programming view: the program editor on the catalogue shipped
// with the program, and the transfer of a program to the simulated controller.
#include "support/offline_harness.h"
#include "views/message_box.h"
#include "views/offline_program_window.h"

#include <QComboBox>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

namespace {
// One row as the user sees it.
struct Shown {
    QString number, command, option, data, range, description;
    bool operator==(const Shown &) const = default;
};

char *to_string(const Shown &s)
{
    return QTest::toString(QStringList{s.number, s.command, s.option, s.data, s.range, s.description}.join(u'|'));
}
} // namespace

class TestOfflineView : public QObject {
    Q_OBJECT

    OfflineHarness *h = nullptr;
    OfflineProgramWindow *view = nullptr;

    Shown shown(int row) const
    {
        auto text = [&](int c) { return view->table->item(row, c) ? view->table->item(row, c)->text() : QString(); };
        return {text(0), view->command_selector(row)->currentText(), view->option_selector(row)->currentText(),
                view->data_field(row)->text(), text(4), text(5)};
    }

    // Sets a row's command and option as a user would, by choosing them.
    void choose(int row, const QString &command, const QString &option)
    {
        QComboBox *c = view->command_selector(row);
        c->setCurrentIndex(c->findText(command));
        QComboBox *o = view->option_selector(row);
        o->setCurrentIndex(o->findText(option));
    }

    const OfflineOption &option(const QString &letter, int number) const
    {
        return *get_option_by_subindex(*view->get_subcommand_by_cmd(letter), number);
    }

private slots:
    void initTestCase() { h = new OfflineHarness; }

    void init()
    {
        view = new OfflineProgramWindow(h->main_window->request_service, h->main_window);
        h->log_lines.clear();
    }

    void cleanup()
    {
        delete view;
        MessageBox::set_answerer({});
    }

    void add_on_empty_table()
    {
        view->add_row();
        QCOMPARE(view->table->rowCount(), 1);
        const SubCommand &first = view->offline_config.subcommands.front();
        const OfflineOption &o = first.offline_options.front();
        QCOMPARE(shown(0), (Shown{"0", first.command_name, o.name, QString::number(o.default_value),
                                  QStringLiteral("%1-%2").arg(o.min).arg(o.max), o.description}));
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
        choose(1, QStringLiteral("Set output"), QStringLiteral("Output 2"));
        choose(2, QStringLiteral("Wait for input"), QStringLiteral("Input 2 low"));
        view->data_field(2)->setText(QStringLiteral("250"));
        const Shown moving = shown(2);
        const Shown other = shown(1);
        const QStringList moving_options = [&] {
            QStringList l;
            for (int i = 0; i < view->option_selector(2)->count(); ++i)
                l << view->option_selector(2)->itemText(i);
            return l;
        }();
        view->table->setCurrentCell(2, 3);
        view->move_up();
        QCOMPARE(view->table->currentRow(), 1);
        QCOMPARE(view->table->currentColumn(), 0);
        QCOMPARE(shown(1), (Shown{"1", moving.command, moving.option, "250", moving.range, moving.description}));
        QCOMPARE(shown(2), (Shown{"2", other.command, other.option, other.data, other.range, other.description}));
        QCOMPARE(view->option_selector(1)->count(), moving_options.size());
        QCOMPARE(view->option_selector(1)->itemText(5), moving_options[5]);
        const auto *validator = qobject_cast<const QIntValidator *>(view->data_field(1)->validator());
        QVERIFY(validator);
        QCOMPARE(validator->top(), option("I", 3).max);
        // The moved row's selectors act on the row where it now is.
        choose(1, QStringLiteral("Stop"), QStringLiteral("Stop at once"));
        QCOMPARE(shown(1).description, option("S", 1).description);
        QCOMPARE(shown(2).option, other.option);
    }

    void move_down_carries_every_cell()
    {
        for (int i = 0; i < 2; ++i)
            view->add_row();
        choose(0, QStringLiteral("Move absolute"), QStringLiteral("Set speed"));
        view->data_field(0)->setText(QStringLiteral("1234"));
        const Shown moving = shown(0);
        view->table->setCurrentCell(0, 2);
        view->move_down();
        QCOMPARE(view->table->currentRow(), 1);
        QCOMPARE(shown(1), (Shown{"1", moving.command, moving.option, "1234", moving.range, moving.description}));
    }

    void row_operations_without_effect_data()
    {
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
        QComboBox *command = view->command_selector(0);
        command->setCurrentIndex(command->findText(QStringLiteral("Wait time")));
        const OfflineOption &first = option("T", 0);
        QCOMPARE(shown(0), (Shown{"0", "Wait time", first.name, QString::number(first.default_value),
                                  QStringLiteral("%1-%2").arg(first.min).arg(first.max), first.description}));
        view->data_field(0)->setText(QStringLiteral("5"));
        QComboBox *opt = view->option_selector(0);
        opt->setCurrentIndex(opt->findText(QStringLiteral("Seconds")));
        QCOMPARE(shown(0).data, QString::number(option("T", 1).default_value));
        QCOMPARE(shown(0).description, option("T", 1).description);
    }

    // A line number's limit is the table's length when the row is filled.
    void line_limit_follows_row_count()
    {
        const OfflineOption &line = option("J", 0);
        QCOMPARE(line.max, -1);
        for (int i = 0; i < 4; ++i)
            view->add_row();
        view->fill_row_by_value(QStringLiteral("J"), 0, 3);
        QCOMPARE(shown(4).range, QStringLiteral("%1-5").arg(line.min));
        view->add_row();
        QCOMPARE(shown(4).range, QStringLiteral("%1-5").arg(line.min)); // not updated later
        const auto *validator = qobject_cast<const QIntValidator *>(view->data_field(4)->validator());
        QCOMPARE(validator->top(), 9999);
        QLineEdit *field = view->data_field(4);
        field->clear();
        QTest::keyClicks(field, QStringLiteral("99999"));
        QCOMPARE(field->text(), QStringLiteral("9999"));
    }

    void fill_row_by_value_shows_stored_value()
    {
        view->fill_row_by_value(QStringLiteral("O"), 1, 7); // Output 2 allows 0..1
        QCOMPARE(view->table->rowCount(), 1);
        const OfflineOption &o = option("O", 1);
        QCOMPARE(shown(0), (Shown{"0", "Set output", o.name, "7", "0-1", o.description}));
        QVERIFY(h->log_lines.isEmpty());
        // Choosing the option again afterwards still resets the value.
        QComboBox *opt = view->option_selector(0);
        opt->setCurrentIndex(0);
        QCOMPARE(shown(0).data, QString::number(option("O", 0).default_value));
    }

    void unknown_command_skipped_data()
    {
        QTest::addColumn<QString>("letter");
        QTest::addColumn<int>("option");
        QTest::newRow("letter not in catalogue") << "Q" << 0;
        QTest::newRow("option not of the command") << "R" << 9;
        QTest::newRow("empty slot") << QString(QChar(u'\0')) << 0;
        QTest::newRow("letter in lower case") << "r" << 0;
    }

    void unknown_command_skipped()
    {
        QFETCH(QString, letter);
        QFETCH(int, option);
        view->fill_row_by_value(QStringLiteral("R"), 0, 5);
        view->fill_row_by_value(letter, option, 1);
        view->fill_row_by_value(QStringLiteral("E"), 0, 0);
        QCOMPARE(view->table->rowCount(), 2);
        QCOMPARE(shown(1).number, QStringLiteral("1"));
        QCOMPARE(shown(1).command, QStringLiteral("End"));
        QVERIFY(h->drain());
        QCOMPARE(h->log_lines, QStringList{QStringLiteral("加载命令出错")});
    }

    void clear_empties_table()
    {
        view->add_row();
        view->add_row();
        view->clear_table();
        QCOMPARE(view->table->rowCount(), 0);
        view->add_row();
        QCOMPARE(shown(0).number, QStringLiteral("0"));
    }

    // The check made on every row before a program is sent.
    void row_check_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("data");
        QTest::addColumn<bool>("valid");
        QTest::newRow("minimum passes") << "Move absolute" << "Set speed" << "1" << true;
        QTest::newRow("below minimum") << "Move absolute" << "Set speed" << "0" << false;
        QTest::newRow("maximum passes") << "Move absolute" << "Set speed" << "65535" << true;
        QTest::newRow("above maximum") << "Set output" << "Output 1" << "2" << false;
        QTest::newRow("max 0 takes 0") << "Stop" << "Decelerate" << "0" << true;
        QTest::newRow("max 0 refuses 1") << "Stop" << "Decelerate" << "1" << false;
        QTest::newRow("line number unlimited") << "Jump to line" << "Line" << "9999" << true;
        QTest::newRow("empty") << "Move relative" << "Forward steps" << "" << false;
        QTest::newRow("not a number") << "Move relative" << "Forward steps" << "1x" << false;
        QTest::newRow("beyond a word") << "Move relative" << "Forward steps" << "65536" << false;
        QTest::newRow("unknown command") << "Fly" << "Forward steps" << "1" << false;
        QTest::newRow("unknown option") << "Move relative" << "Sideways" << "1" << false;
        QTest::newRow("single option, any name") << "End" << "" << "0" << true;
    }

    void row_check()
    {
        QFETCH(QString, command);
        QFETCH(QString, option);
        QFETCH(QString, data);
        QFETCH(bool, valid);
        const auto cmd = view->program_command({command, option, data}, 4);
        QCOMPARE(cmd.has_value(), valid);
        if (valid) {
            const SubCommand *sub = view->get_subcommand_by_command_name(command);
            QCOMPARE(cmd->number, 4);
            QCOMPARE(cmd->cmd, sub->command);
            QCOMPARE(cmd->option, get_offline_option_by_name(*sub, option)->value);
            QCOMPARE(cmd->value, data.toLongLong());
        }
    }
};

QTEST_MAIN(TestOfflineView)
#include "test_offline_view.moc"
