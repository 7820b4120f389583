#pragma once
// Offline programming view: the program editor, command set files and the
// transfer of a program to and from the controller.
#include "model/offline_config.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QProgressDialog;
class QPushButton;
class QTableWidget;
class MainWindowApp;
class RequestService;

class OfflineProgramWindow : public QWidget {
    Q_OBJECT
public:
    // Loads the offline command catalogue; a missing or defective catalogue
    // throws, which stops start-up.
    OfflineProgramWindow(RequestService *request_service, MainWindowApp *main_window, QWidget *parent = nullptr);

    enum Column { NumberColumn, CommandColumn, OptionColumn, DataColumn, RangeColumn, DescriptionColumn };

    // What a row shows in its selectors and data field, taken on the GUI thread
    // for a task to work on.
    struct RowTexts {
        QString command;
        QString option;
        QString data;
    };
    QList<RowTexts> row_texts() const;

    // The command that a row's texts stand for in the controller's program, or
    // none when the command or option is unknown, the data is not a whole
    // number, or it lies outside the option's limits (a maximum of -1 sets no
    // limit of its own; nothing above 65535 fits the controller's word).
    std::optional<OfflineCmd> program_command(const RowTexts &row, int number) const;

    // Catalogue lookups: the first command of that display name / letter.
    const SubCommand *get_subcommand_by_command_name(const QString &command_name) const;
    const SubCommand *get_subcommand_by_cmd(const QString &letter) const;

    // Cell widgets of a row (null when the row has none).
    QComboBox *command_selector(int row) const;
    QComboBox *option_selector(int row) const;
    QLineEdit *data_field(int row) const;

    std::atomic<int> node_id{-1};
    OfflineConfig offline_config;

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
    void clear_table_signal();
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
    void update_row_numbers();
    void fill_cmd(QComboBox *command_combo);
    void fill_option(const QString &text, int row_count);
    void fill_data(const QString &text, int row_count, std::optional<int> value = std::nullopt);
    void fill_row_by_value(const QString &letter, int option, int value);
    void restore_button();

    // Command set files.
    void save_to_file();
    void load_from_file();

    // Transfer to and from the controller.
    void read_command_buffer();
    void write_offline_cmd_to_buffer();
    void run_current_command();
    void write_offline_cmd_to_flash();
    void offline_auto_run(int state);
    void create_write_buff_progress_dialog(int row_count);
    void set_write_buff_progress_dialog_value(int value);
    void close_write_buff_progress_dialog();
    void error_tips(const QString &message);

private:
    void init_ui();
    void connect_selectors(int row);
    int row_of_widget(QWidget *widget, int column) const;
    void swap_rows(int a, int b);
    void set_read_only_item(int row, int column, const QString &text);

    RequestService *request_service_;
    MainWindowApp *main_window_;
};
