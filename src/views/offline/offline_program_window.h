#pragma once
// Offline programming view: the program editor, command set files and the
// transfer of a program to and from the controller.
#include "model/command_set_file.h"
#include "device/offline_config.h"
#include "model/offline_program.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <optional>

class CellTabOrder;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QProgressDialog;
class QPushButton;
class QTableWidget;
class ViewHost;
class RequestService;

class OfflineProgramWindow : public QWidget {
    Q_OBJECT
public:
    // Loads the offline command catalogue; a missing or defective catalogue
    // throws, which stops start-up.
    OfflineProgramWindow(RequestService *request_service, ViewHost *host, QWidget *parent = nullptr);
    // With a catalogue already loaded and checked.
    OfflineProgramWindow(RequestService *request_service, ViewHost *host, OfflineConfig catalogue,
                         QWidget *parent = nullptr);

    enum Column { NumberColumn, CommandColumn, OptionColumn, DataColumn, RangeColumn, DescriptionColumn };

    // The program the table shows, row by row.
    const OfflineProgram &program() const { return program_; }

    // True while a program is being read from the controller or loaded from a
    // file (on a pool thread): one at a time, their buttons disabled meanwhile.
    bool program_busy() const { return program_busy_; }
    // Whether the table holds changes not loaded, read or saved as they are.
    bool table_edited() const;

    // Catalogue lookups: the first command of that display name / letter.
    const SubCommand *get_subcommand_by_command_name(const QString &command_name) const;
    const SubCommand *get_subcommand_by_cmd(const QString &letter) const;

    // Cell widgets of a row (null when the row has none).
    QComboBox *command_selector(int row) const;
    QComboBox *option_selector(int row) const;
    QLineEdit *data_field(int row) const;

    std::atomic<int> node_id{-1};
    OfflineConfig offline_config;

    // The main window's calls: a newly chosen station (node_id holds it), and
    // the view shown. The automatic-run box shows the state of node_id's
    // controller, read when the view is shown; until then it is disabled.
    void station_selected();
    void page_entered();
    // The automatic-run state the box shows for node_id, or none while it is
    // not known (not read yet, or the read failed).
    std::optional<bool> auto_run_shown() const;

    QTableWidget *table = nullptr;
    QPushButton *read_buffer_button = nullptr;
    QPushButton *add_button = nullptr;
    QPushButton *remove_button = nullptr;
    QPushButton *move_up_button = nullptr;
    QPushButton *move_down_button = nullptr;
    QPushButton *load_button = nullptr;
    QPushButton *save_button = nullptr;
    QPushButton *clear_button = nullptr;
    QCheckBox *execute_checkbox = nullptr;
    QPushButton *write_offline_cmd_to_buffer_button = nullptr;
    QPushButton *run_cur_cmd_button = nullptr;
    QPushButton *eeprom_button = nullptr;
    QPointer<QProgressDialog> write_buff_progress_dialog;

signals:
    void fill_table_signal(const QString &letter, int option, int value);
    // A whole program, read from the controller or a file, to replace the table.
    void program_arrived_signal(const QList<CommandRecord> &program);
    // The controller's automatic run was switched off by a transfer.
    void auto_run_off_signal();
    // The automatic-run state of node as read or acknowledged; none: unknown.
    void auto_run_known_signal(int node, std::optional<bool> on);
    void restore_button_signal();
    void create_write_buff_progress_dialog_signal(int row_count);
    void set_write_buff_progress_dialog_value_signal(int value);
    void close_write_buff_progress_dialog_signal();
    void error_tips_signal(const QString &message);

public slots:
    // Editor.
    void add_row();
    void remove_row();
    void move_up();
    void move_down();
    void clear_table();
    // "清空": asks first when the table has rows.
    void ask_and_clear_table();
    void update_row_numbers();
    void fill_cmd(QComboBox *command_combo);
    void fill_option(const QString &text, int row_count);
    void fill_data(const QString &text, int row_count, std::optional<int> value = std::nullopt);
    void fill_row_by_value(const QString &letter, int option, int value);
    void restore_button();
    // Replaces the table with the program in one step.
    void replace_program(const QList<CommandRecord> &program);
    // Asks whether to load the complete records of a cut-off file.
    void offer_truncated_file(const QList<CommandRecord> &complete, quint32 count);
    // Shows the automatic run as off without sending anything.
    void show_auto_run_off();

    // Command set files.
    void save_to_file();
    void load_from_file();

    // Transfer to and from the controller.
    void read_command_buffer();
    void write_offline_cmd_to_buffer();
    void run_current_command();
    void write_offline_cmd_to_flash();
    // The user's click on "离线执行": asks, writes and saves, and shows the
    // controller's acknowledged state afterwards.
    void offline_auto_run(int state);
    void show_auto_run(int node, std::optional<bool> on);
    void create_write_buff_progress_dialog(int row_count);
    void set_write_buff_progress_dialog_value(int value);
    void close_write_buff_progress_dialog();
    void error_tips(const QString &message);

private:
    void init_ui();
    // Draws every cell of row r, or of its option and data columns, from the
    // program; the cells write what the user changes back into it.
    void render_row(int r);
    void render_option(int r);
    void render_data(int r);
    // Give row r its command's first option / its option's default value (or
    // the value given); false when the row has no such option.
    bool reset_option(int r);
    bool reset_data(int r, std::optional<int> value);
    int row_of_widget(QWidget *widget, int column) const;
    // Names row r's widget of column after its column and row, for assistive tools.
    void name_cell_widget(int r, int column);
    // Column widths and the row height from the catalogue's longest names.
    void fit_columns();
    // Swaps two rows and makes the moved row current at its new place.
    void swap_rows(int from, int to);
    void set_read_only_item(int row, int column, const QString &text);
    void set_program_busy(bool busy);
    void read_auto_run();

    // The rows as last loaded, read or saved: what an edit differs from.
    QList<OfflineProgram::Row> clean_rows_;
    void mark_clean() { clean_rows_ = program_.rows(); }
    int auto_run_node_ = -1; // the node whose state the box shows (GUI thread)
    int auto_run_reading_ = -1; // the node whose state is being read
    std::optional<bool> auto_run_state_;

    OfflineProgram program_;
    bool program_busy_ = false;
    CellTabOrder *cell_tab_order_ = nullptr;

    RequestService *request_service_;
    ViewHost *host_;
};
