#pragma once
// The program's one top-level window: the station list on the left, the view
// buttons and the four views in the middle, the log view on the right, and the
// menu bar's four actions. It owns the request service and the four views and
// holds the state that several views share.
#include "core/task_loop.h"
#include "device/offline_config.h"
#include "model/scan_options.h"
#include "services/request_service.h"
#include "views/shared/app_settings.h"
#include "modbus/trace_sink.h"
#include "views/log/log_model.h"
#include "views/shared/station.h"
#include "views/shared/view_host.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class QApplication;
class QComboBox;
class QHBoxLayout;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QStackedWidget;
class LogView;
class NodeConfigWindow;
class MotorControlWindow;
class PortConfigWindow;
class OfflineProgramWindow;
class ScanProgressDialog;
class BusPanel;
class QDockWidget;
class QLabel;
class QAction;
class ConnectionStatus;
class StatusNotice;
class ErrorHistory;
class ErrorHistoryDialog;
class FindControllerDialog;
class AddressDialog;
class OutcomeReport;

class MainWindowApp : public QMainWindow, public ViewHost {
    Q_OBJECT
public:
    MainWindowApp(QApplication *app, TaskLoop *loop);
    ~MainWindowApp() override;

    // Any thread; never blocks. Lines and frames appear in the order of the
    // calls: both go to the log view as entries of one queued signal.
    void log_message(const QString &message) override;
    // A frame reaches the log view as a frame (decoded there when asked),
    // its text made only where it is shown or recorded, and for log_signal
    // while something listens to it.
    void log_frame(const TraceFrame &frame) override;

    // The common failure callback, for call sites that attach it.
    TaskLoop::DoneFn on_failure();

    // What the views may ask of the window.
    void submit_task(TaskLoop::TaskFn task) override;
    void submit_call(std::function<void()> fn) override;
    bool page_shown(Page page) const override;
    std::optional<int> connection_baudrate() const override;
    std::optional<Station> station_holding(int node_id) const override;
    Stations stations() const override;
    void remove_stations_of(int node_id) override;
    bool selected_station_gone() const override;
    void show_success(const QString &message) override;
    bool report(const NodeOutcome &outcome, const QString &success_text = {}) override;
    void report_failure(std::exception_ptr failure) override;

    QApplication *app;
    TaskLoop *loop;
    RequestService *request_service;

    std::atomic<bool> into_motor_control{false};
    std::atomic<bool> into_port_test{false};
    std::atomic<int> shown_page{0}; // the index of the page shown
    QPointer<QComboBox> port_combo;
    std::atomic<bool> is_connected{false};
    std::atomic<bool> is_scan_nodelist{false};
    QPointer<ScanProgressDialog> scan_progress_dialog;
    BusPanel *bus_panel = nullptr; // made when first shown
    std::atomic<bool> scan_stop_requested{false};
    std::atomic<int> node_id{-1}; // -1: no station selected yet
    bool first_into_motor_control = true;
    bool first_into_port_test = true;

    // Serial settings accepted in the settings dialog; absent until then.
    std::optional<QString> selected_port;
    std::optional<int> selected_baudrate;
    std::optional<QString> selected_parity;
    std::optional<QString> selected_parity_short;
    std::optional<int> selected_databits;
    std::optional<double> selected_stopbits;

    LogView *log_viewer = nullptr;
    QListWidget *station_list = nullptr;
    QWidget *tab_buttons = nullptr;
    QPushButton *node_config_btn = nullptr;
    QPushButton *motor_control_btn = nullptr;
    QPushButton *port_test_btn = nullptr;
    QPushButton *offline_prog_btn = nullptr;
    QWidget *content_widget = nullptr;
    QStackedWidget *stacked_widget = nullptr;
    NodeConfigWindow *node_config = nullptr;
    // Made on first entry: null until then. motor_view(), port_view() and
    // offline_view() make the view when it is not made yet.
    MotorControlWindow *motor_control = nullptr;
    PortConfigWindow *port_test = nullptr;
    OfflineProgramWindow *offline_prog = nullptr;
    MotorControlWindow *motor_view();
    PortConfigWindow *port_view();
    OfflineProgramWindow *offline_view();

    // The status bar: the connection's state, the offer of a full scan after
    // stations were brought back, and the notice of the last failure or
    // quiet success. The recent failures behind "最近的错误…".
    ConnectionStatus *connection_status = nullptr;
    QPushButton *full_scan_btn = nullptr;
    StatusNotice *status_notice = nullptr;
    ErrorHistory *error_history = nullptr;
    QAction *last_errors_action = nullptr;
    QPointer<ErrorHistoryDialog> error_history_dialog;

    // The listed stations as the GUI thread last saw them (for the liveness check).
    Stations station_entries() const;
    // The same, with the list's generation: a count that goes up each time the
    // list is emptied (a scan, a disconnect), taken together with the entries.
    struct StationEntries {
        Stations stations;
        quint64 generation = 0;
    };
    StationEntries station_entries_with_generation() const;

signals:
    // Every line logged, a frame as its trace line, emitted in the thread
    // that logs, at the call. The window does not use it: a frame is turned
    // into text for it only while something is connected.
    void log_signal(const QString &message);
    // What the log view gets, queued: a status line or a frame.
    void log_entry_signal(const LogEntry &entry);
    void fill_device_info_signal(const QStringList &device_infos);
    void add_stations_signal();
    void fill_serial_port_signal(const QStringList &serial_ports);
    void clear_station_list_signal();
    // A silent station found by the liveness pass that read the list at this generation.
    void remove_station_signal(int row, int node_id, quint64 generation);
    // A view hidden at start was made and put in its page.
    void view_made(QWidget *view);

public slots:
    void append_log_message(const QString &message);
    void append_log_entry(const LogEntry &entry);
    void show_log_viewer_context_menu(const QPoint &position);
    void clear_log_viewer();

    // Serial connection.
    void select_serial_port();
    void fill_serial_port(const QStringList &serial_ports);
    void connect_serial();
    void disconnect_serial();
    void clear_station_list();

    // Station discovery and liveness.
    void scan_stations();
    // "扫描": with Shift held, the scan options dialog first.
    void scan_button_clicked();
    // The scan options dialog; a scan with its options once accepted.
    void open_scan_options();
    // One scan with these options (the next plain scan keeps the defaults).
    void scan_stations_with(const ScanOptions &options);
    // The "总线" panel of link counters, docked at the bottom.
    void show_bus_panel();
    bool bus_panel_open() const;
    // "总线监听": the bus monitor's window, made when first opened, starting
    // from the serial settings chosen here.
    void show_bus_monitor();
    // The dialogs of the "总线" menu while they are open (tests reach them here).
    FindControllerDialog *find_dialog() const;
    AddressDialog *address_dialog() const;
    void stop_scan();
    void scan_node_check();
    // "总线" menu: the search for a lost controller and the addressing of new
    // ones, each in a dialog of its own (made when opened).
    void open_find_dialog();
    void open_address_dialog();
    // Connects with settings chosen elsewhere (those of a controller found).
    void connect_with(const SerialChoice &choice);
    // Takes the entry at row out when it still shows node_id and, when a
    // generation is given, the list has not been emptied since it.
    void remove_station(int row, int node_id, std::optional<quint64> generation = std::nullopt);

    // Node selection and view switching.
    void on_station_clicked(QListWidgetItem *item);
    // A controller confirmed its new id: its entry moves there, unselected.
    void station_moved(int old_id, int new_id, const QString &name);
    // Highlights the station last chosen again (a gesture that ended with
    // nothing highlighted), or nothing when it has left the list.
    void show_chosen_station();
    void switch_window(int index);
    void hide_main_window();
    void show_main_window();
    void fill_device_info(const QStringList &device_infos);

    // Status bar and failures (GUI thread).
    void show_failure(const QString &message);
    void show_last_errors();

public:
    static void fill_baudrate(QComboBox *baudrate_combo);

private:
    void create_menu();
    // The centre panel, made inside its final parent (the splitter).
    QWidget *init_center_panel(QWidget *parent);
    void sync_station_entries();
    // The selected station was taken out of the list (it stopped answering,
    // or its id changed): nothing stays selected, the views close as on a
    // disconnect and keep their node, and the status bar and the log say so.
    void selected_station_left(const Station &station);
    // Closes the open questions about writing to a station that left the
    // list, each with a line that says why nothing was written.
    void close_questions_about(const Station &station);
    // Menu actions of the scan options and the bus panel.
    void add_bus_actions();
    // The options of the scan about to start (the defaults unless given).
    ScanOptions take_scan_options();
    // The settings dialog: a tcp:// port disables the line settings (its device
    // server owns them) and says so in the note.
    void follow_port_kind(QComboBox *ports, const QList<QWidget *> &line_settings, QLabel *note);
    // Ids done, found, elapsed and remaining time in the scan's dialog.
    void show_scan_progress(int done, int total, int found, double elapsed_seconds, double remaining_seconds);
    std::optional<ScanOptions> pending_scan_options_;
    bool choosing_station_ = false;
    std::optional<int> chosen_station_; // the node of the last choice (GUI thread)
    QPointer<QDockWidget> bus_dock_;
    QPointer<class BusMonitorWindow> bus_monitor_window_;
    QPointer<FindControllerDialog> find_dialog_;
    QPointer<AddressDialog> address_dialog_;
    // The serial settings chosen, or the defaults before any.
    SerialChoice chosen_line() const;
    void empty_station_list(); // also starts a new generation
    // Takes out the entries of these ids only (a scan of part of the range).
    void remove_stations_in(const QList<int> &ids);
    // Adds an entry in ascending id order, unselected.
    void insert_station(const Station &station);
    void fill_serial_port_combo_async();
    void sync_fill_device_info();

    // The status bar's parts and the request service's listener.
    void init_status_bar();
    // The port of the connection failed under a task: the state turns lost,
    // the stations stay listed but offline, the views (and their monitors)
    // close, and one line says what happened.
    void port_lost(const QString &port, const QString &reason);
    static QString port_lost_text(const QString &port);
    // Connected with these settings; restoring: the known stations are probed.
    void connected(const SerialChoice &choice);
    // The stations of a lost connection that answered again after a reconnect.
    void stations_restored(const QList<int> &answering);
    void update_station_count();
    // The ids of the offline entries, top to bottom.
    QList<int> offline_station_ids() const;
    // The settings of the connection in use, and of the one that was lost.
    std::optional<SerialChoice> connected_choice_;
    std::optional<SerialChoice> lost_choice_;

    // A view made on first entry takes the place of its empty page in the
    // stack and the names of its fields from their labels.
    void place_page(QWidget *view, int page);
    // Any thread: the device type and name that the identity task read.
    void note_device(DeviceType device_type, const std::optional<QString> &device_name);
    struct DeviceRecord {
        int node_id = -1; // the node selected when the identity arrived
        DeviceType type;
        std::optional<QString> name;
    };
    std::mutex views_mutex_; // the motor view's publication and the record
    std::optional<DeviceRecord> device_record_;
    OfflineConfig offline_catalogue_;

    mutable std::mutex entries_mutex_;
    Stations station_entries_;
    quint64 station_generation_ = 0;
    // Set when the selected station left the list, cleared by the user's
    // next selection (GUI thread).
    bool selected_station_gone_ = false;
    // Tells what operations did and how tasks failed (made with the status bar).
    std::unique_ptr<OutcomeReport> outcome_report_;
};

// Places the window's top-left corner at its screen's centre minus its frame's centre.
void center_window(QWidget *window);
