/*
 * Edits an offline program as a table and moves it between the screen, command set files and a
 * controller. The rows in program_ are the model, and the table is drawn from them. A program from
 * a file or from a controller's buffer comes in through replace_program, which also sets the state
 * that table_edited compares with. Controller exchanges run as tasks handed to host_, with the
 * station number copied when the user acts; tasks emit signals, and the connected slots change the
 * widgets. program_busy_ keeps a read and a load apart, while the auto_run_ members track whose
 * automatic run state the check box shows.
 */
#include "views/offline/offline_program_window.h"

#include "core/errors.h"
#include "core/pool_call.h"
#include "model/command_set_file.h"
#include "services/operations/program_operations.h"
#include "services/request_service.h"
#include "views/offline/cell_tab_order.h"
#include "views/offline/cell_widget_table_accessible.h"
#include "views/shared/file_dialog.h"
#include "views/shared/view_host.h"
#include "views/shared/message_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>


namespace {
// Blue marks the buttons that edit rows, orange those that load, save or clear the whole program,
// and green those in the bottom row that address the controller.
const char *const blue_button_style = "QPushButton { font-size: 12px; color: white; background-color: #5DADE2;"
                                      " border-radius: 5px; padding: 4px 8px; }"
                                      "QPushButton:hover { background-color: #3498DB; }"
                                      "QPushButton:pressed { background-color: #1C5984; }";
const char *const orange_button_style = "QPushButton { font-size: 12px; color: white; background-color: #FF8A65;"
                                        " border-radius: 5px; padding: 4px 8px; }"
                                        "QPushButton:hover { background-color: #FF7043; }"
                                        "QPushButton:pressed { background-color: #D84315; }";
const char *const green_button_style = "QPushButton { font-size: 12px; color: white; background-color: #8BC34A;"
                                       " border-radius: 5px; padding: 4px 8px; }"
                                       "QPushButton:pressed { background-color: #689F38; }";
// The one button style here with a disabled look: the read button stays grey for as long as a read
// or a load runs.
const char *const read_button_style = "QPushButton { font-size: 14px; color: white; background-color: #5DADE2;"
                                      " border-radius: 5px; padding: 5px 12px; }"
                                      "QPushButton:disabled { color: #D3D3D3; background-color: #A9A9A9; }";
// fit_columns copies this sheet from the table to the boxes it measures, so it must be set on the
// table before the columns are fitted.
const char *const table_style = "QTableWidget { border: 1px solid #cccccc; font-size: 12px;"
                                " background-color: #f9f9f9; }"
                                "QHeaderView::section { font-weight: bold; background-color: #f1f1f1; }";
const char *const progress_style = "QProgressDialog { background-color: white; border: 1px solid #E0E0E0;"
                                   " border-radius: 12px; }"
                                   "QProgressBar { border: 1px solid #CCCCCC; border-radius: 8px;"
                                   " background-color: #F8F8F8; height: 16px; text-align: center; }"
                                   "QProgressBar::chunk { border-radius: 8px; background: qlineargradient("
                                   "x1: 0, y1: 0, x2: 1, y2: 0, stop: 0 #6DB6FF, stop: 1 #4CAF50); }"
                                   "QLabel { font-size: 12px; font-weight: bold; color: #555555; }";

// Shared by the save and the open dialog, so that both list the same files.
const QString cmds_filter = QStringLiteral("ZORV command set files (*.cmds)");
} // namespace

OfflineProgramWindow::OfflineProgramWindow(RequestService *request_service, ViewHost *host, QWidget *parent)
    : OfflineProgramWindow(request_service, host, load_offline_config(), parent)
{
}

// The catalogue must be in offline_config before the body runs, because init_ui calls fit_columns,
// which measures the names in it.
OfflineProgramWindow::OfflineProgramWindow(RequestService *request_service, ViewHost *host, OfflineConfig catalogue,
                                           QWidget *parent)
    : QWidget(parent), offline_config(std::move(catalogue)), request_service_(request_service), host_(host)
{
    init_ui();

    // Tasks report back through these signals. With Qt's default connection type a slot is queued
    // to the window's thread when the signal comes from another one, and signals from one thread
    // arrive in the order they were emitted. A task that called the slots directly would touch
    // widgets from its own thread.
    connect(this, &OfflineProgramWindow::fill_table_signal, this, &OfflineProgramWindow::fill_row_by_value);
    connect(this, &OfflineProgramWindow::program_arrived_signal, this, &OfflineProgramWindow::replace_program);
    connect(this, &OfflineProgramWindow::auto_run_off_signal, this, &OfflineProgramWindow::show_auto_run_off);
    connect(this, &OfflineProgramWindow::auto_run_known_signal, this, &OfflineProgramWindow::show_auto_run);
    connect(this, &OfflineProgramWindow::restore_button_signal, this, &OfflineProgramWindow::restore_button);
    connect(this, &OfflineProgramWindow::create_write_buff_progress_dialog_signal, this,
            &OfflineProgramWindow::create_write_buff_progress_dialog);
    connect(this, &OfflineProgramWindow::set_write_buff_progress_dialog_value_signal, this,
            &OfflineProgramWindow::set_write_buff_progress_dialog_value);
    connect(this, &OfflineProgramWindow::close_write_buff_progress_dialog_signal, this,
            &OfflineProgramWindow::close_write_buff_progress_dialog);
    connect(this, &OfflineProgramWindow::error_tips_signal, this, &OfflineProgramWindow::error_tips);
}

void OfflineProgramWindow::init_ui()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(20);

    read_buffer_button = new QPushButton(tr("读命令Buffer"), this);
    read_buffer_button->setStyleSheet(QLatin1String(read_button_style));
    connect(read_buffer_button, &QPushButton::clicked, this, &OfflineProgramWindow::read_command_buffer);
    layout->addWidget(read_buffer_button, 0, Qt::AlignLeft);

    auto *group = new QGroupBox(this);
    auto *group_layout = new QHBoxLayout(group);
    table = new QTableWidget(0, 6, group);
    // Its cells' widgets are reachable by Tab and by assistive tools.
    CellWidgetTableAccessible::install();
    // The accessibility factory recognises the table by this name, so it is set before the
    // accessible name and before the table is filled: Qt keeps the interface it has once made for
    // a widget.
    table->setObjectName(QLatin1String(CellWidgetTableAccessible::table_object_name));
    table->setAccessibleName(tr("离线程序"));
    cell_tab_order_ = new CellTabOrder(table);
    // The titles are also read back by name_cell_widget, which uses the header item without a null
    // check. They must be set before the first row is drawn, and their order must match the column
    // constants.
    table->setHorizontalHeaderLabels(
        {tr("序号"), tr("命令"), tr("选项"), tr("数据"), tr("数据范围"), tr("说明")});
    table->horizontalHeader()->setStretchLastSection(true);
    // The number column already counts the rows, from 0 as the controller does.
    table->verticalHeader()->setVisible(false);
    table->setStyleSheet(QLatin1String(table_style));
    // Comes after the labels and the style sheet because the widths are taken from the header's
    // font and the table's style.
    fit_columns();
    group_layout->addWidget(table);

    auto *side = new QVBoxLayout;
    // Each call appends to the side column, so the order of the calls below is the order on
    // screen, and the stretch between them splits row editing from file handling.
    auto make_button = [&](const QString &text, const char *style, void (OfflineProgramWindow::*slot)()) {
        auto *button = new QPushButton(text, group);
        button->setMinimumWidth(50);
        button->setStyleSheet(QLatin1String(style));
        connect(button, &QPushButton::clicked, this, slot);
        side->addWidget(button, 0, Qt::AlignRight);
        return button;
    };
    add_button = make_button(tr("添加"), blue_button_style, &OfflineProgramWindow::add_row);
    remove_button = make_button(tr("删除"), blue_button_style, &OfflineProgramWindow::remove_row);
    move_up_button = make_button(tr("上移"), blue_button_style, &OfflineProgramWindow::move_up);
    move_down_button = make_button(tr("下移"), blue_button_style, &OfflineProgramWindow::move_down);
    side->addStretch(1);
    load_button = make_button(tr("加载"), orange_button_style, &OfflineProgramWindow::load_from_file);
    save_button = make_button(tr("保存"), orange_button_style, &OfflineProgramWindow::save_to_file);
    // Ctrl+S and Ctrl+O save and load while the view is shown.
    for (auto [key, button] : {std::pair{QKeySequence::Save, save_button}, std::pair{QKeySequence::Open, load_button}}) {
        auto *shortcut = new QShortcut(key, this);
        shortcut->setContext(Qt::WindowShortcut);
        // The shortcut clicks the button instead of calling the slot. QPushButton::click does
        // nothing on a disabled button, so Ctrl+O is ignored while the load button is disabled.
        connect(shortcut, &QShortcut::activated, button, &QPushButton::click);
        button->setToolTip(shortcut->key().toString(QKeySequence::NativeText));
    }
    clear_button = make_button(tr("清空"), orange_button_style, &OfflineProgramWindow::ask_and_clear_table);
    group_layout->addLayout(side);
    layout->addWidget(group, 1);

    auto *bottom = new QHBoxLayout;
    execute_checkbox = new QCheckBox(tr("离线执行"), this);
    // clicked comes from the user alone: showing a controller's state writes nothing.
    connect(execute_checkbox, &QCheckBox::clicked, this,
            [this](bool checked) { offline_auto_run(checked ? Qt::Checked : Qt::Unchecked); });
    // There is no state to show yet. show_auto_run enables the box once a read for the selected
    // station has ended, even a failed one.
    execute_checkbox->setEnabled(false);
    bottom->addWidget(execute_checkbox);
    auto make_green = [&](const QString &text, void (OfflineProgramWindow::*slot)()) {
        auto *button = new QPushButton(text, this);
        button->setStyleSheet(QLatin1String(green_button_style));
        connect(button, &QPushButton::clicked, this, slot);
        bottom->addWidget(button);
        return button;
    };
    write_offline_cmd_to_buffer_button = make_green(tr("写命令到Buffer"), &OfflineProgramWindow::write_offline_cmd_to_buffer);
    run_cur_cmd_button = make_green(tr("试运行当前命令"), &OfflineProgramWindow::run_current_command);
    eeprom_button = make_green(tr("写入EEPROM"), &OfflineProgramWindow::write_offline_cmd_to_flash);
    bottom->addStretch(1);
    layout->addLayout(bottom);
}

// ---------------------------------------------------------------- lookups

const SubCommand *OfflineProgramWindow::get_subcommand_by_command_name(const QString &command_name) const
{
    return find_command_by_name(offline_config, command_name);
}

// Records from files and controllers carry a command's letter, while the table's rows carry its
// name; fill_row_by_value uses this lookup to get from one to the other.
const SubCommand *OfflineProgramWindow::get_subcommand_by_cmd(const QString &letter) const
{
    return find_command_by_letter(offline_config, letter);
}

QComboBox *OfflineProgramWindow::command_selector(int row) const
{
    // The cast gives null both for a cell without a widget and for a widget of another type, so
    // callers must check the result.
    return qobject_cast<QComboBox *>(table->cellWidget(row, CommandColumn));
}

QComboBox *OfflineProgramWindow::option_selector(int row) const
{
    return qobject_cast<QComboBox *>(table->cellWidget(row, OptionColumn));
}

QLineEdit *OfflineProgramWindow::data_field(int row) const
{
    return qobject_cast<QLineEdit *>(table->cellWidget(row, DataColumn));
}

// ---------------------------------------------------------------- editor

void OfflineProgramWindow::set_read_only_item(int row, int column, const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    // Only the editable flag is cleared; the cell can still be selected, which the row buttons
    // need to find the current row.
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    // The table owns the item from here on and deletes the one it replaces, so redrawing a cell
    // leaks nothing.
    table->setItem(row, column, item);
}

// Handlers capture their widget, not a row number, and ask here when they fire. After row 1 is
// removed, the widget drawn as row 3 is found at row 2. The result is -1 for a widget the table no
// longer holds in that column.
int OfflineProgramWindow::row_of_widget(QWidget *widget, int column) const
{
    for (int r = 0; r < table->rowCount(); ++r)
        if (table->cellWidget(r, column) == widget)
            return r;
    return -1;
}

// ---------------------------------------------------------------- drawing rows
//
// The program is the model; the table draws it. Every cell of row r is made
// from program_.row(r), and what the user changes in a cell goes back into the
// model at once. The handlers find their row when they fire: rows move and get
// removed.

void OfflineProgramWindow::render_row(int r)
{
    set_read_only_item(r, NumberColumn, QString::number(r));
    auto *command = new QComboBox;
    fill_cmd(command);
    // A command that is not in the catalogue gives index -1, so the box shows no selection instead
    // of a wrong command.
    command->setCurrentIndex(command->findText(program_.row(r).command));
    table->setCellWidget(r, CommandColumn, command);
    cell_tab_order_->watch(command);
    name_cell_widget(r, CommandColumn);
    // Connected only after the current index is set. Otherwise drawing a row would fire the
    // handler, which would replace the row's stored option and data with defaults.
    connect(command, &QComboBox::currentTextChanged, this, [this, command](const QString &text) {
        const int row = row_of_widget(command, CommandColumn);
        if (row < 0)
            return;
        // The model is changed first because the two calls below ignore the text and read the
        // command from program_. The option comes before the data, since the default data belongs
        // to the new option. The command box itself is not redrawn, so it survives its own
        // handler.
        program_.set_command(row, text);
        fill_option(text, row);
        fill_data(text, row);
    });
    render_option(r);
    render_data(r);
}

void OfflineProgramWindow::render_option(int r)
{
    const OfflineProgram::Row &row = program_.row(r);
    auto *option = new QComboBox;
    if (const SubCommand *command = get_subcommand_by_command_name(row.command))
        for (const OfflineOption &o : command->offline_options)
            option->addItem(o.name);
    // As in render_row, the stored choice is set before the handler is connected. A command that
    // is unknown or has no options leaves the box empty.
    option->setCurrentIndex(option->findText(row.option));
    table->setCellWidget(r, OptionColumn, option);
    cell_tab_order_->watch(option);
    name_cell_widget(r, OptionColumn);
    connect(option, &QComboBox::currentTextChanged, this, [this, option](const QString &text) {
        const int row = row_of_widget(option, OptionColumn);
        if (row < 0)
            return;
        // The new option must be in the model before fill_data looks up its default. Data typed
        // for the former option is given up.
        program_.set_option(row, text);
        fill_data(text, row);
    });
}

void OfflineProgramWindow::render_data(int r)
{
    const OfflineProgram::Row &row = program_.row(r);
    const OfflineOption *option = OfflineProgram::option_of(row, offline_config);
    if (!option) {
        table->removeCellWidget(r, DataColumn);
        // takeItem passes ownership to the caller, hence the delete; for a cell without an item it
        // returns null, and deleting null does nothing.
        delete table->takeItem(r, RangeColumn);
        delete table->takeItem(r, DescriptionColumn);
        return;
    }
    // The validator holds typing to the option's limits; an option limited by
    // the program's length takes up to four digits.
    auto *field = new QLineEdit;
    field->setValidator(new QIntValidator(option->min, option->max == -1 ? 9999 : option->max, field));
    // QLineEdit does not apply its validator to setText, so a stored value outside the limits
    // still shows. The text is set before the handler is connected, so drawing does not write to
    // the model.
    field->setText(row.data);
    table->setCellWidget(r, DataColumn, field);
    cell_tab_order_->watch(field);
    name_cell_widget(r, DataColumn);
    // Fires at each change of the text, including half-typed ones: a validator lets an empty field
    // or a number still too small stand as intermediate input. The model can therefore hold data
    // that is not yet valid, which is why saving and writing go through their own checks.
    connect(field, &QLineEdit::textChanged, this, [this, field](const QString &text) {
        program_.set_data(row_of_widget(field, DataColumn), text);
    });
    // A maximum of -1 means the limit is the program's length as recorded when the data was filled
    // in. With a minimum of 0 and a recorded length of 12 the cell shows 0-12, while the validator
    // accepts 0 to 9999. Adding rows later does not change the recorded length.
    const int top = option->max == -1 ? row.length_when_filled : option->max;
    set_read_only_item(r, RangeColumn, QString::number(option->min) + u'-' + QString::number(top));
    set_read_only_item(r, DescriptionColumn, option->description);
}

// ---------------------------------------------------------------- editing

void OfflineProgramWindow::fill_cmd(QComboBox *command_combo)
{
    command_combo->clear();
    for (const SubCommand &c : offline_config.subcommands)
        command_combo->addItem(c.command_name);
    // The first command is preselected, or none when the catalogue is empty. render_row then
    // selects the row's own command.
    command_combo->setCurrentIndex(command_combo->count() > 0 ? 0 : -1);
}

// The text argument is not used: the command comes from the model, so it has to be stored there
// before this is called.
void OfflineProgramWindow::fill_option(const QString &, int row_count)
{
    if (reset_option(row_count))
        render_option(row_count);
}

// Without a value the option's default is filled in. As in fill_option, the text is ignored and
// the model decides.
void OfflineProgramWindow::fill_data(const QString &, int row_count, std::optional<int> value)
{
    if (reset_data(row_count, value))
        render_data(row_count);
}

// Works on the model alone and leaves drawing to the caller, so add_row can use it before the
// table has the row. A command without options gets an empty option name and still counts as a
// success; only a row out of range returns false.
bool OfflineProgramWindow::reset_option(int r)
{
    if (r < 0 || r >= program_.size())
        return false;
    const SubCommand *command = get_subcommand_by_command_name(program_.row(r).command);
    const bool has_option = command && !command->offline_options.empty();
    program_.set_option(r, has_option ? command->offline_options.front().name : QString());
    return true;
}

bool OfflineProgramWindow::reset_data(int r, std::optional<int> value)
{
    if (r < 0 || r >= program_.size())
        return false;
    const OfflineOption *option = OfflineProgram::option_of(program_.row(r), offline_config);
    if (!option)
        return false;
    // A given value is stored without a check against the option's limits.
    program_.set_data(r, QString::number(value ? *value : option->default_value));
    // The length is the whole program's size at this moment, so a new row must already be in
    // program_ to be counted.
    program_.set_length_when_filled(r, program_.size());
    return true;
}

void OfflineProgramWindow::add_row()
{
    // The first command, its first option and that option's default.
    const int r = program_.size();
    OfflineProgram::Row row;
    if (!offline_config.subcommands.empty())
        row.command = offline_config.subcommands.front().command_name;
    // The row joins the model before its defaults are set, since both resets refuse an index
    // beyond the program. With three rows present r is 3, the size becomes 4, and 4 is the length
    // recorded with the data.
    program_.add(row);
    reset_option(r);
    reset_data(r, std::nullopt);
    // The table row must exist before render_row puts widgets into it. Model and table then have
    // the same number of rows again, which the shared row index depends on.
    table->insertRow(r);
    render_row(r);
    update_row_numbers();
}

void OfflineProgramWindow::remove_row()
{
    // With no current row this is -1. The table drops its row only if the model agreed to remove
    // one, so the two stay in step.
    const int r = table->currentRow();
    if (!program_.remove(r))
        return;
    table->removeRow(r);
    // The rows below have moved up: after row 1 of four is removed, the former rows 2 and 3 must
    // read 1 and 2.
    update_row_numbers();
}

void OfflineProgramWindow::move_up()
{
    const int c = table->currentRow();
    // Covers both the first row, which has nowhere to go, and -1 for no current row.
    if (c <= 0)
        return;
    swap_rows(c, c - 1);
}

void OfflineProgramWindow::move_down()
{
    const int c = table->currentRow();
    if (c < 0 || c >= table->rowCount() - 1)
        return;
    swap_rows(c, c + 1);
}

// Called with neighbouring rows, so moving one command past the other changes just these two rows,
// and redrawing both is enough. If the model refuses the move, the table is left alone.
void OfflineProgramWindow::swap_rows(int from, int to)
{
    if (!program_.move(from, to))
        return;
    render_row(from);
    render_row(to);
    // The selection follows the moved command, so pressing the button again moves the same command
    // one row further.
    table->setCurrentCell(to, NumberColumn);
    update_row_numbers();
}

// Numbers and accessible names both contain the row's position and must be renewed together. The
// number is more than a label: run_current_command reads it back as the position to run in the
// controller's buffer.
void OfflineProgramWindow::update_row_numbers()
{
    for (int r = 0; r < table->rowCount(); ++r) {
        set_read_only_item(r, NumberColumn, QString::number(r));
        for (const int column : {CommandColumn, OptionColumn, DataColumn})
            name_cell_widget(r, column);
    }
}

void OfflineProgramWindow::name_cell_widget(int r, int column)
{
    // Also as the description: on Linux a combo box's accessible name is its
    // current text.
    if (QWidget *widget = table->cellWidget(r, column)) {
        // The row is counted from 0, as in the number column, so a screen reader and the screen
        // agree: the data cell of the third row is called 第 2 行 数据.
        const QString name = tr("第 %1 行 %2").arg(r).arg(table->horizontalHeaderItem(column)->text());
        widget->setAccessibleName(name);
        widget->setAccessibleDescription(name);
    }
}

void OfflineProgramWindow::fit_columns()
{
    // The selectors as wide as their longest name, the rows as tall as a
    // selector: a name is never cut, and the current one always shows.
    QComboBox commands, options;
    // These two boxes are never shown. They are filled with the catalogue's names only so that Qt
    // can work out the size a selector needs.
    for (QComboBox *box : {&commands, &options}) {
        box->setStyleSheet(table->styleSheet());
        box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    }
    // Options of all commands go into one box, because the option column has one width for
    // whichever command a row holds.
    for (const SubCommand &c : offline_config.subcommands) {
        commands.addItem(c.command_name);
        for (const OfflineOption &o : c.offline_options)
            options.addItem(o.name);
    }
    const QFontMetrics fm = table->horizontalHeader()->fontMetrics();
    // A title gets room for four extra digits and a sample text for two. If a digit is 7 pixels
    // wide and a title 24, the title asks for 24 + 28 = 52. Seven digits of data ask for 49 + 14 =
    // 63, so the data column becomes 63 wide.
    auto header = [&](const QString &title) { return fm.horizontalAdvance(title) + 4 * fm.horizontalAdvance(u'0'); };
    auto text = [&](const QString &sample) { return fm.horizontalAdvance(sample) + 2 * fm.horizontalAdvance(u'0'); };
    table->setColumnWidth(NumberColumn, header(tr("序号")));
    table->setColumnWidth(CommandColumn, std::max(commands.sizeHint().width(), header(tr("命令"))));
    table->setColumnWidth(OptionColumn, std::max(options.sizeHint().width(), header(tr("选项"))));
    table->setColumnWidth(DataColumn, std::max(text(QStringLiteral("0000000")), header(tr("数据"))));
    table->setColumnWidth(RangeColumn, std::max(text(QStringLiteral("0-65535")), header(tr("数据范围"))));
    const QLineEdit field;
    // The tallest of selector, field and present default sets the row height, so neither kind of
    // cell widget is cut off.
    table->verticalHeader()->setDefaultSectionSize(std::max(
        {commands.sizeHint().height(), field.sizeHint().height(), table->verticalHeader()->defaultSectionSize()}));
}

// Empties model and table together and asks nothing; callers that could discard the user's work
// put the question first. The header labels stay, as clearContents does not remove them.
void OfflineProgramWindow::clear_table()
{
    program_.clear();
    table->clearContents();
    table->setRowCount(0);
}

void OfflineProgramWindow::ask_and_clear_table()
{
    // An empty table is cleared without a question. Any answer but Yes, such as closing the box,
    // keeps the rows.
    if (table->rowCount() > 0
        && MessageBox::question(this, tr("提示"), tr("清空表格中的 %n 条命令吗?", nullptr, table->rowCount()))
            != QMessageBox::Yes)
        return;
    clear_table();
}

// Appends one record to the end of model and table. A letter or option number that the catalogue
// does not know is logged and adds no row.
void OfflineProgramWindow::fill_row_by_value(const QString &letter, int option_number, int value)
{
    const SubCommand *command = get_subcommand_by_cmd(letter);
    const OfflineOption *option = command ? get_option_by_subindex(*command, option_number) : nullptr;
    if (!option) {
        host_->log_message(tr("加载命令出错"));
        return;
    }
    // The stored value is shown as it is, even outside the option's limits.
    const int r = program_.size();
    // The recorded length is r + 1, the size of the program once this row is in it, the same count
    // reset_data would store.
    program_.add({command->command_name, option->name, QString::number(value), r + 1});
    table->insertRow(r);
    render_row(r);
    table->scrollToItem(table->item(r, NumberColumn));
}

void OfflineProgramWindow::restore_button() { set_program_busy(false); }

// Reading the buffer and loading a file both replace the table, so either one locks out both. The
// flag is kept besides the disabled buttons because the slots test it themselves before they
// start.
void OfflineProgramWindow::set_program_busy(bool busy)
{
    program_busy_ = busy;
    read_buffer_button->setEnabled(!busy);
    load_button->setEnabled(!busy);
}

// Whatever question is needed must have been asked before this point, since the old rows are gone
// at the first step.
void OfflineProgramWindow::replace_program(const QList<CommandRecord> &program)
{
    // Built in one go on the GUI thread: nobody sees a half-filled table.
    clear_table();
    // The letter is stored as a number and is turned into a one-character string for the lookup by
    // letter.
    for (const CommandRecord &record : program)
        fill_row_by_value(QString(QChar(char16_t(record.letter))), record.option, record.value);
    // Must follow the loop: the rows just filled in become the state against which later edits are
    // measured.
    mark_clean();
}

// Compares contents instead of noting that something was touched: data changed from 5 to 6 and
// back to 5 is not an edit, while 05 in place of 5 is, because text is compared. The recorded
// length is left out, as it is not part of what the user entered.
bool OfflineProgramWindow::table_edited() const
{
    const QList<OfflineProgram::Row> &rows = program_.rows();
    // An empty table holds nothing that could be lost, even if the last loaded program had rows.
    if (rows.isEmpty())
        return false;
    if (rows.size() != clean_rows_.size())
        return true;
    for (int r = 0; r < rows.size(); ++r)
        if (rows[r].command != clean_rows_[r].command || rows[r].option != clean_rows_[r].option
            || rows[r].data != clean_rows_[r].data)
            return true;
    return false;
}

// Declining leaves the table as it was. With 10 commands announced and 7 complete, the question
// names 10 once and 7 twice, since arg fills each place marked %2.
void OfflineProgramWindow::offer_truncated_file(const QList<CommandRecord> &complete, quint32 count)
{
    const QString question = tr("文件不完整: 应有 %1 条命令, 只有 %2 条完整。加载这 %2 条完整的命令吗?")
                                 .arg(count)
                                 .arg(complete.size());
    if (MessageBox::question(this, tr("提示"), question) == QMessageBox::Yes)
        replace_program(complete);
}

void OfflineProgramWindow::show_auto_run_off()
{
    show_auto_run(node_id, false);
}

void OfflineProgramWindow::show_auto_run(int node, std::optional<bool> on)
{
    // Done before the station check, so that a late answer also ends its own read. Otherwise
    // returning to that station would find a read still marked as running and start no new one.
    if (auto_run_reading_ == node)
        auto_run_reading_ = -1;
    // A state that arrives for a station chosen before the current one is not shown.
    if (node != node_id)
        return;
    // An empty state is recorded as well: the station counts as asked, the box is enabled but
    // unchecked, and the tool tip says that the state is unknown.
    auto_run_node_ = node;
    auto_run_state_ = on;
    execute_checkbox->setEnabled(true);
    // setChecked does not emit clicked, so showing a state cannot start a write to the controller.
    execute_checkbox->setChecked(on.value_or(false));
    execute_checkbox->setToolTip(on ? QString() : tr("站点 %1 的离线自动运行状态未知 (读取失败)").arg(node));
}

// Empty has two causes that callers need not tell apart: nothing has been learned for the selected
// station, or reading it failed.
std::optional<bool> OfflineProgramWindow::auto_run_shown() const
{
    if (auto_run_node_ < 0 || auto_run_node_ != node_id)
        return std::nullopt;
    return auto_run_state_;
}

void OfflineProgramWindow::station_selected()
{
    if (auto_run_node_ == node_id)
        return;
    // Skipped only when the box is already blank and this station is being read. Say 3 is shown
    // and 5 is selected: the box is blanked and 5 is read. If the user returns to 3 before the
    // answer, the box is blanked again with 3 in the tool tip and 3 is read; the answer for 5 then
    // matches no selected station and is dropped.
    if (auto_run_node_ >= 0 || auto_run_reading_ != node_id) {
        // Not another controller's state: unknown until this one's is read.
        auto_run_node_ = -1;
        auto_run_state_.reset();
        execute_checkbox->setChecked(false);
        execute_checkbox->setEnabled(false);
        execute_checkbox->setToolTip(tr("站点 %1 的离线自动运行状态尚未读取").arg(node_id.load()));
    }
    // While another page is open no exchange is spent on this; page_entered catches up later.
    if (host_->page_shown(ViewHost::Page::OfflineProgram))
        read_auto_run();
}

void OfflineProgramWindow::page_entered()
{
    station_selected();
    // station_selected reads only if the host already reports this page as shown. Asking again is
    // harmless, because read_auto_run does not start a second read for a station that is being
    // read.
    if (auto_run_node_ != node_id)
        read_auto_run();
}

void OfflineProgramWindow::read_auto_run()
{
    // The selection can change while the task waits or runs, so the number is copied once and used
    // for both the read and the answer.
    const int id = node_id;
    if (id < 0 || host_->selected_station_gone() || auto_run_reading_ == id)
        return;
    auto_run_reading_ = id;
    host_->submit_task([this, id]() -> QCoro::Task<> {
        std::optional<bool> on;
        try {
            on = ProgramOperations(*request_service_).auto_run(id);
        } catch (...) {
            // The failure must also reach show_auto_run: without this signal the station would
            // stay marked as being read and could not be read again. The exception is then passed
            // on to whoever runs the task.
            emit auto_run_known_signal(id, std::nullopt);
            throw;
        }
        emit auto_run_known_signal(id, on);
        // The body awaits nothing, so co_return is what makes this lambda a coroutine and lets it
        // return a Task at all.
        co_return;
    });
}

// ---------------------------------------------------------------- command set files

void OfflineProgramWindow::save_to_file()
{
    // An empty path means the dialog was cancelled. A name such as prog becomes prog.cmds below,
    // while prog.v2 already has a suffix and is kept.
    QString path = FileDialog::get_save_file_name(this, tr("保存文件"), QString(), cmds_filter);
    if (path.isEmpty())
        return;
    // A name typed without an extension gets the one of command set files.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".cmds");
    // The task works on copies of the program and the catalogue, so edits made while it runs
    // change neither the file nor the comparison afterwards.
    host_->submit_task(
        [self = QPointer<OfflineProgramWindow>(this), path, program = program_, catalogue = offline_config]() -> QCoro::Task<> {
            // Every record is made before the file is touched, so a bad row
            // leaves an existing file as it was.
            const std::vector<CommandRecord> records = program.to_records(catalogue);
            CommandSetFile::save(path, records);
            // Reached only if the conversion and the save did not throw, so a failed save leaves
            // the table counted as edited. The call is delivered in the window's thread, where the
            // table may be looked at.
            QMetaObject::invokeMethod(self, [self, path, program, rows = int(records.size())] {
                FileDialog::remember(path);
                // The user may have edited the table during the save. Then the file no longer
                // matches it, and the changes must still count as unsaved.
                if (self->program_.rows() == program.rows())
                    self->mark_clean();
                // The path is put in last, after tr has filled in the count, so a percent sign
                // within a file name is not taken for a placeholder.
                self->host_->show_success(tr("已保存 %n 条命令到 {file}", nullptr, rows)
                                              .replace(QStringLiteral("{file}"), QDir::toNativeSeparators(path)));
            });
            co_return;
        });
}

void OfflineProgramWindow::load_from_file()
{
    // The button is disabled in this state; the flag also covers a call that does not come through
    // it.
    if (program_busy_)
        return;
    // A file replaces the table whole: changes not saved are asked about first.
    if (table_edited()
        && MessageBox::question(this, tr("打开文件"), tr("表格中的程序有未保存的修改。加载文件将替换它们, 仍然加载吗?"))
               != QMessageBox::Yes)
        return;
    const QString path = FileDialog::get_open_file_name(this, tr("打开文件"), QString(), cmds_filter);
    if (path.isEmpty())
        return;
    // Set only after the last early return, because from here on it is the completion handler that
    // ends the busy state.
    set_program_busy(true);
    // Read on a pool thread: the window stays live (a stop goes through)
    // and the I/O worker free for exchanges. Opening checks the header: a
    // file that cannot be read or is no command set file fails there and
    // the table stays as it was. The table is replaced only once the whole
    // file has been read.
    struct Loaded {
        QList<CommandRecord> records;
        bool truncated = false;
        // The number of commands the reader reports for the file; in a truncated file it differs
        // from the number of complete records.
        quint32 count = 0;
    };
    // The first function runs on the pool thread and captures only the path, so it cannot touch
    // the window. The second receives the view and either a result or the failure.
    call_in_pool(
        this,
        [path] {
            CommandSetReader reader = CommandSetReader::open(path);
            const CommandSetReader::Contents contents = reader.read_complete();
            return Loaded{QList<CommandRecord>(contents.records.begin(), contents.records.end()), contents.truncated,
                          reader.count()};
        },
        [path](OfflineProgramWindow *view, PoolOutcome<Loaded> outcome) {
            // A failure leaves no value to look at, so it is tested before outcome.value is used.
            if (outcome.failure) {
                view->host_->report_failure(outcome.failure);
            } else {
                FileDialog::remember(path);
                if (outcome.value->truncated) {
                    view->offer_truncated_file(outcome.value->records, outcome.value->count);
                } else {
                    view->replace_program(outcome.value->records);
                    view->host_->show_success(tr("已从 {file} 加载 %n 条命令", nullptr,
                                                 int(outcome.value->records.size()))
                                                  .replace(QStringLiteral("{file}"), QDir::toNativeSeparators(path)));
                }
            }
            // Comes after the question about a truncated file, so no other read or load can begin
            // while that question is open.
            view->set_program_busy(false);
        });
}

// ---------------------------------------------------------------- transfer

void OfflineProgramWindow::read_command_buffer()
{
    if (program_busy_ || host_->selected_station_gone())
        return;
    // The station at the moment of the click is the one read and the one named in the message,
    // even if another is selected meanwhile.
    const int id = node_id;
    set_program_busy(true);
    host_->submit_task(
        [this, id]() -> QCoro::Task<> {
            // The destructor runs however the task's body ends, also through an exception, so the
            // buttons come back after a failed read. It emits a signal rather than enabling them
            // here, since the task need not run in the window's thread.
            struct RestoreButtons {
                OfflineProgramWindow *view;
                ~RestoreButtons() { emit view->restore_button_signal(); }
            } restore{this};
            // The table keeps the program it shows until the count and every
            // command have arrived; a node that falls silent half-way leaves it.
            const ProgramOperations::Read read = ProgramOperations(*request_service_).read(id);
            // The read switches the automatic run off first: the box follows
            // once the controller acknowledged that.
            if (read.outcome.acknowledged > 0)
                emit auto_run_known_signal(id, false);
            // The program is sent on only if report returns true. The check box was handled
            // separately above: a controller that acknowledged something and then fell silent
            // shows automatic run as off, while the table keeps its rows.
            if (host_->report(read.outcome,
                              tr("已从站点 {node} 读取 %n 条命令", nullptr, int(read.records.size()))
                                  .replace(QStringLiteral("{node}"), QString::number(id))))
                emit program_arrived_signal(QList<CommandRecord>(read.records.begin(), read.records.end()));
            co_return;
        });
}

void OfflineProgramWindow::write_offline_cmd_to_buffer()
{
    if (host_->selected_station_gone())
        return;
    write_offline_cmd_to_buffer_button->setEnabled(false);
    // The button returns after three seconds whatever becomes of the transfer, so even a refused
    // program leaves it disabled that long. With the button as context object, the timer's
    // function is dropped if the button is destroyed first.
    QTimer::singleShot(3000, write_offline_cmd_to_buffer_button,
                       [button = write_offline_cmd_to_buffer_button] { button->setEnabled(true); });
    // Every row is checked before anything is sent: a count followed by only
    // some of the rows would leave the controller a broken program.
    ProgramOperations::Checked checked = ProgramOperations::check(program_, offline_config);
    // A refusal is shown directly, since this still runs in the click handler and no task has been
    // started.
    if (!checked.refusal.isEmpty()) {
        error_tips(checked.refusal);
        return;
    }
    const int id = node_id;
    host_->submit_task(
        [this, id, program = std::move(checked.commands)]() -> QCoro::Task<> {
            // Closes the dialog on each way out of the task, including an exception; if no dialog
            // was opened, the slot finds nothing to close.
            struct CloseDialog {
                OfflineProgramWindow *view;
                ~CloseDialog() { emit view->close_write_buff_progress_dialog_signal(); }
            } close{this};
            // Row 0 is told only once the controller took the automatic run
            // off: the check box follows it then, and not otherwise. The
            // dialog opens with the first of these, and counts the rows.
            const auto progress = [this, n = int(program.size()), opened = false](int rows_done) mutable {
                // For three rows reported as 0, 1, 2, 3 this signals the automatic run off, opens
                // the dialog with a range of 3 and then sets 1, 2 and 3. If the first report were
                // 1, the dialog would still open, but the check box would stay as it is.
                if (rows_done == 0)
                    emit auto_run_off_signal();
                if (!opened)
                    emit create_write_buff_progress_dialog_signal(n);
                opened = true;
                if (rows_done > 0)
                    emit set_write_buff_progress_dialog_value_signal(rows_done);
            };
            // A transfer cut off half-way is told with the rows the
            // controller got: its stored program is incomplete.
            host_->report(ProgramOperations(*request_service_).write(id, program, progress),
                          tr("%n 条命令已写入站点 {node} 的缓冲区", nullptr, int(program.size()))
                              .replace(QStringLiteral("{node}"), QString::number(id)));
            co_return;
        });
}

void OfflineProgramWindow::run_current_command()
{
    if (host_->selected_station_gone())
        return;
    run_cur_cmd_button->setEnabled(false);
    QTimer::singleShot(1000, run_cur_cmd_button, [button = run_cur_cmd_button] { button->setEnabled(true); });
    const int r = table->currentRow();
    // Nothing is sent without a current row, yet the button has already been disabled for its
    // second.
    if (r < 0 || !table->item(r, NumberColumn))
        return;
    // Only this number goes to the controller, which runs the command its buffer holds there.
    // Edits in the table that have not been written to the buffer have no effect on the trial run.
    const int pointer = table->item(r, NumberColumn)->text().toInt();
    const int id = node_id;
    // A row run is a motion start: a stop clicked after this never has it run.
    const std::uint32_t stops = request_service_->stops_asked(id);
    host_->submit_task(
        [this, id, pointer, stops]() -> QCoro::Task<> {
            host_->report(ProgramOperations(*request_service_).trial_run(id, pointer, stops),
                          tr("站点 {node} 已试运行缓冲区中编号 {row} 的命令")
                              .replace(QStringLiteral("{node}"), QString::number(id))
                              .replace(QStringLiteral("{row}"), QString::number(pointer)));
            co_return;
        });
}

void OfflineProgramWindow::write_offline_cmd_to_flash()
{
    if (host_->selected_station_gone())
        return;
    // The stored program is replaced for good: asked first, naming the station.
    const int id = node_id;
    // The station number was copied before the question opened, so the station written to is the
    // one the user read in it, even if the selection changes while it is open.
    if (MessageBox::question(this, tr("写入EEPROM"),
                             tr("把站点 {node} 缓冲区中的离线程序写入 EEPROM?\n"
                                "EEPROM 中原有的程序将被替换, 控制器上电后运行新程序。")
                                 .replace(QStringLiteral("{node}"), QString::number(id)),
                             {id})
        != QMessageBox::Yes)
        return;
    // Disabled only after the user agreed, so a declined question leaves the button ready for use.
    eeprom_button->setEnabled(false);
    QTimer::singleShot(1000, eeprom_button, [button = eeprom_button] { button->setEnabled(true); });
    host_->submit_task(
        [this, id]() -> QCoro::Task<> {
            host_->report(ProgramOperations(*request_service_).store(id),
                          tr("离线程序已写入站点 %1 的 EEPROM").arg(id));
            co_return;
        });
}

void OfflineProgramWindow::offline_auto_run(int state)
{
    const int id = node_id;
    // Taken before anything changes, as the state to return to. The click has already flipped the
    // box, so its own check mark cannot be used for this.
    const std::optional<bool> before = auto_run_shown();
    // Until the controller says otherwise the box shows what it last said.
    const auto show_before = [this, before] {
        // Keeps setChecked from emitting toggled to any listener while the mark is put back.
        const QSignalBlocker blocker(execute_checkbox);
        execute_checkbox->setChecked(before.value_or(false));
    };
    // Without a reachable station the click has no effect, and the box must not keep the mark the
    // click gave it.
    if (host_->selected_station_gone() || id < 0) {
        show_before();
        return;
    }
    const bool on = state == Qt::Checked;
    // The setting is also saved at power-down, with every other parameter
    // the controller holds: asked first, naming the station.
    const QString question =
        on ? tr("让站点 %1 上电后自动运行其离线程序, 并掉电保存全部参数?").arg(id)
           : tr("关闭站点 %1 的离线自动运行, 并掉电保存全部参数?").arg(id);
    if (MessageBox::question(this, tr("离线执行"), question, {id}) != QMessageBox::Yes) {
        show_before();
        return;
    }
    // Even after Yes the box returns to the old state until the controller has answered. If it was
    // on and the user turns it off, it shows on and disabled meanwhile, then off if the change was
    // acknowledged, or on again if it was not.
    show_before();
    execute_checkbox->setEnabled(false); // until the controller answered
    host_->submit_task(
        [this, id, on, before]() -> QCoro::Task<> {
            const NodeOutcome outcome = ProgramOperations(*request_service_).set_auto_run(id, on, true);
            // report tells whether the change succeeded, and that picks the state sent on. If the
            // former state was unknown, a failure sends unknown again instead of claiming off.
            const bool done = host_->report(
                outcome, on ? tr("站点 %1 的离线自动运行已打开并保存").arg(id)
                            : tr("站点 %1 的离线自动运行已关闭并保存").arg(id));
            // Not acknowledged: the box goes back to the state last known.
            emit auto_run_known_signal(id, done ? std::optional<bool>(on) : before);
            co_return;
        });
}

void OfflineProgramWindow::create_write_buff_progress_dialog(int row_count)
{
    // A dialog left from an earlier transfer is closed first, so the member refers to the newest
    // one only.
    if (write_buff_progress_dialog)
        write_buff_progress_dialog->close();
    auto *dialog = new QProgressDialog(this);
    // Closing also deletes the dialog, so no separate cleanup is needed; the two slots below test
    // write_buff_progress_dialog before they use it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(tr("写入中"));
    dialog->setLabelText(tr("正在写入缓冲区，请稍候..."));
    // Takes the cancel button away, as the transfer has no code that would react to it.
    dialog->setCancelButton(nullptr);
    dialog->setRange(0, row_count);
    // By default a QProgressDialog resets and hides itself on reaching its maximum. With both
    // settings off it stays until the task's end closes it, also after the last row was counted.
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    // By default the dialog waits some seconds before it appears; zero makes it show at once, even
    // for a short program.
    dialog->setMinimumDuration(0);
    dialog->setValue(0);
    dialog->setStyleSheet(QLatin1String(progress_style));
    dialog->resize(460, 70);
    write_buff_progress_dialog = dialog;
    dialog->show();
}

// The value is the number of rows done, matching the range set at creation. A value that comes
// when there is no dialog is ignored.
void OfflineProgramWindow::set_write_buff_progress_dialog_value(int value)
{
    if (write_buff_progress_dialog)
        write_buff_progress_dialog->setValue(value);
}

void OfflineProgramWindow::close_write_buff_progress_dialog()
{
    if (write_buff_progress_dialog)
        write_buff_progress_dialog->close();
}

// Also connected to error_tips_signal, so that code outside the window's thread can have a warning
// shown without creating the box itself.
void OfflineProgramWindow::error_tips(const QString &message) { MessageBox::warning(nullptr, tr("提示"), message); }
