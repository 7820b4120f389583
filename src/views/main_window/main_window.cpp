#include "views/main_window/main_window.h"
#include "views/shared/outcome_report.h"

#include "views/main_window/about_box.h"
#include "views/main_window/station_chooser.h"
#include "views/main_window/station_item.h"
#include "views/shared/label_buddies.h"
#include "views/shared/numeric_fields.h"
#include "views/log/log_view.h"
#include "views/node/node_config_window.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMetaMethod>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace {
// Gives a menu bar action its access key: the letter marked where the text
// has it (English), else appended in brackets as Chinese menus do ("连接(&C)").
void add_mnemonic(QAction *action, QChar letter)
{
    QString text = action->text();
    if (text.contains(u'&'))
        return;
    if (const qsizetype at = text.indexOf(letter, 0, Qt::CaseInsensitive); at >= 0)
        text.insert(at, u'&');
    else
        text += QStringLiteral("(&%1)").arg(letter.toUpper());
    action->setText(text);
}

// A window whose minimum or size exceeds its screen is fitted to the screen's
// free area (a high scale factor on a small screen).
void fit_to_screen(QWidget *window)
{
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QSize available = screen->availableGeometry().size();
    window->setMinimumSize(window->minimumSize().boundedTo(available));
    if (!QRect(QPoint(), available).contains(QRect(QPoint(), window->size())))
        window->resize(window->size().boundedTo(available));
}

const char *const main_style_sheet = R"(
QMainWindow { background-color: #f0f0f0; }
QListWidget {
    background-color: white;
    border: 1px solid #cccccc;
    border-radius: 4px;
    padding: 5px;
    font-size: 14px;
}
QListWidget::item { padding: 10px 4px; border-bottom: 1px solid #f0f0f0; }
QListWidget::item:selected { background-color: #2196F3; color: white; }
QListWidget::item:hover { background-color: #3498DB; }
QPushButton {
    background-color: #EAEAEA;
    color: #555555;
    border: none;
    padding: 8px 16px;
    border-radius: 4px;
    min-width: 100px;
}
QPushButton:hover { background-color: #DADADA; }
QPushButton:checked { background-color: #A5D6A7; }
QLabel { color: #333333; font-size: 14px; }
QComboBox {
    color: #222222;
    background-color: white;
    border: 1px solid #b0b0b0;
    border-radius: 3px;
    padding: 2px 6px;
}
QComboBox:disabled { color: #8a8a8a; background-color: #f2f2f2; }
QComboBox:focus { border: 1px solid #1976D2; background-color: #E3F2FD; }
QComboBox QAbstractItemView {
    color: #222222;
    background-color: white;
    selection-color: white;
    selection-background-color: #1976D2;
    outline: none;
}
)";

const char *const tab_buttons_style_sheet = R"(
QWidget#tab_buttons { background-color: #f5f5f5; border-radius: 4px; }
QPushButton {
    background-color: #EAEAEA;
    color: #333333;
    border: none;
    padding: 8px 16px;
    border-radius: 4px;
    min-width: 120px;
    font-size: 14px;
}
QPushButton:hover { background-color: #c0c0c0; }
QPushButton:checked { background-color: #4CAF50; color: white; }
)";

const char *const content_style_sheet = R"(
QWidget { background-color: white; border-radius: 8px; }
)";
} // namespace

MainWindowApp::MainWindowApp(QApplication *app_, TaskLoop *loop_)
    : app(app_), loop(loop_), request_service(new RequestService(this))
{
    // Stops run on the I/O worker, ahead of its queued tasks.
    if (loop)
        request_service->set_worker(loop->worker());
    log_viewer = new LogView(this);
    connect(log_viewer, &LogView::saved, this, &MainWindowApp::show_success);
    log_viewer->setPlaceholderText(QStringLiteral("Logs will be displayed here..."));
    log_viewer->setMinimumWidth(200);
    log_viewer->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(log_viewer, &QWidget::customContextMenuRequested, this, &MainWindowApp::show_log_viewer_context_menu);

    // Tasks emit these on the I/O worker; their slots run here, in emission order.
    qRegisterMetaType<LogEntry>();
    connect(this, &MainWindowApp::log_entry_signal, this, &MainWindowApp::append_log_entry, Qt::QueuedConnection);
    connect(this, &MainWindowApp::fill_device_info_signal, this, &MainWindowApp::fill_device_info,
            Qt::QueuedConnection);
    connect(this, &MainWindowApp::add_stations_signal, this, &MainWindowApp::scan_stations, Qt::QueuedConnection);
    connect(this, &MainWindowApp::fill_serial_port_signal, this, &MainWindowApp::fill_serial_port,
            Qt::QueuedConnection);
    connect(this, &MainWindowApp::clear_station_list_signal, this, &MainWindowApp::clear_station_list,
            Qt::QueuedConnection);
    connect(
        this, &MainWindowApp::remove_station_signal, this,
        [this](int row, int node_id, quint64 generation) { remove_station(row, node_id, generation); },
        Qt::QueuedConnection);

    setWindowTitle(QStringLiteral("ZORVmodbus"));
    setWindowIcon(QIcon(QStringLiteral("resources:icons/modbus.ico")));
    setGeometry(10, 10, 1000, 600);
    setMinimumSize(1320, 700);
    fit_to_screen(this);

    setStyleSheet(QString::fromLatin1(main_style_sheet));

    // Read and checked now although the offline view is made on first entry:
    // a missing or defective catalogue stops the start-up.
    offline_catalogue_ = load_offline_config();

    // Widgets are made inside their final parent, the central widget set
    // first: a finished subtree moved under a parent with a style sheet is
    // styled again widget by widget, which made up most of the start-up.
    auto *central_widget = new QWidget(this);
    setCentralWidget(central_widget);
    auto *main_layout = new QHBoxLayout(central_widget);
    station_list = new QListWidget(central_widget);
    station_list->setFixedWidth(150);
    station_list->setAccessibleName(tr("站点"));
    // A click, a press dragged to another row or out of the list, the arrow
    // keys and an assistive tool all choose the entry that is highlighted
    // when the gesture ends; a gesture that ends with none highlighted shows
    // the previous choice again.
    auto *chooser = new StationChooser(station_list);
    connect(chooser, &StationChooser::chosen, this, &MainWindowApp::on_station_clicked);
    connect(chooser, &StationChooser::nothing_chosen, this, &MainWindowApp::show_chosen_station);
    // Enter chooses the current entry, also one not highlighted yet.
    connect(station_list, &QListWidget::itemActivated, this, [this, chooser](QListWidgetItem *item) {
        if (!chooser->gesture_in_progress())
            on_station_clicked(item);
    });
    main_layout->addWidget(station_list);
    // The views and the log column share the rest through a splitter, so
    // that the log pane can be widened to read long trace lines.
    auto *splitter = new QSplitter(Qt::Horizontal, central_widget);
    splitter->setObjectName(QStringLiteral("log_splitter"));
    splitter->setChildrenCollapsible(false);
    main_layout->addWidget(splitter, 1);
    splitter->addWidget(init_center_panel(splitter));
    // The log column: a filter box above the log view.
    auto *log_pane = new QWidget(splitter);
    auto *log_column = new QVBoxLayout(log_pane);
    log_column->setContentsMargins(0, 0, 0, 0);
    log_column->addWidget(log_viewer->make_filter_box(log_pane));
    log_column->addWidget(log_viewer, 1);
    splitter->addWidget(log_pane);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    // The log pane starts wide enough for a request's trace line, the views
    // take the rest.
    const int log_width = log_viewer->fontMetrics().horizontalAdvance(
                              QStringLiteral("00:00:00.000 >>> 01 03 60 0E 00 02 BB C8"))
                          + log_viewer->verticalScrollBar()->sizeHint().width() + 2 * log_viewer->frameWidth() + 12;
    splitter->setSizes({width() - log_width, log_width});

    create_menu();
    init_status_bar();
    // Every field is named after its label for assistive tools.
    pair_labels_with_fields(this);
    fit_numeric_fields(this);

    scan_node_check();
}

MainWindowApp::~MainWindowApp() { delete request_service; }

QWidget *MainWindowApp::init_center_panel(QWidget *parent)
{
    auto *panel = new QWidget(parent);
    panel->setMaximumWidth(1800);
    // The panel takes the room that is left, never less than its views need
    // to show their texts whole; the splitter beside it widens the log pane.
    panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *panel_layout = new QVBoxLayout(panel);
    panel_layout->setSpacing(10);
    panel_layout->setContentsMargins(2, 2, 2, 2);

    tab_buttons = new QWidget(panel);
    tab_buttons->setObjectName(QStringLiteral("tab_buttons"));
    tab_buttons->setAttribute(Qt::WA_StyledBackground);
    auto *buttons_layout = new QHBoxLayout(tab_buttons);
    buttons_layout->setSpacing(10);
    buttons_layout->setContentsMargins(5, 1, 5, 1);
    node_config_btn = new QPushButton(tr("节点配置"), tab_buttons);
    motor_control_btn = new QPushButton(tr("马达运动控制"), tab_buttons);
    port_test_btn = new QPushButton(tr("端口测试"), tab_buttons);
    offline_prog_btn = new QPushButton(tr("离线编程"), tab_buttons);
    QPushButton *const buttons[] = {node_config_btn, motor_control_btn, port_test_btn, offline_prog_btn};
    auto *view_buttons = new QButtonGroup(tab_buttons);
    for (int page = 0; page < 4; ++page) {
        QPushButton *button = buttons[page];
        button->setCheckable(true);
        // One of the four is always checked: a toggle of the checked one (an
        // assistive tool's toggle action) cannot leave none.
        view_buttons->addButton(button, page);
        button->setMinimumHeight(30);
        // Checking a button shows its page, whether by a click, the keyboard
        // or an assistive tool's press or toggle action.
        connect(button, &QPushButton::toggled, this, [this, page](bool on) {
            if (on && shown_page != page)
                switch_window(page);
        });
        buttons_layout->addWidget(button);
    }
    tab_buttons->setStyleSheet(QString::fromLatin1(tab_buttons_style_sheet));
    panel_layout->addWidget(tab_buttons);

    content_widget = new QWidget(panel);
    content_widget->setStyleSheet(QString::fromLatin1(content_style_sheet));
    auto *content_layout = new QVBoxLayout(content_widget);
    content_layout->setContentsMargins(2, 1, 2, 1);
    stacked_widget = new QStackedWidget(content_widget);
    content_layout->addWidget(stacked_widget);
    panel_layout->addWidget(content_widget, 1);

    node_config = new NodeConfigWindow(request_service, this, stacked_widget);
    connect(node_config, &NodeConfigWindow::disconnect_serial_signal, this, &MainWindowApp::disconnect_serial);
    connect(node_config, &NodeConfigWindow::node_id_changed_signal, this, &MainWindowApp::station_moved,
            Qt::QueuedConnection);
    // A click on another station makes the shown identity stale until that
    // station's arrives.
    connect(station_list, &QListWidget::currentItemChanged, node_config, [this](QListWidgetItem *current) {
        node_config->selection_changed(StationItem::station_of(current));
    });
    stacked_widget->addWidget(node_config);
    // The three other views are made on first entry (main_window_views.cpp);
    // until then an empty page holds each one's place in the stack.
    for (int page = 1; page < 4; ++page)
        stacked_widget->addWidget(new QWidget(stacked_widget));

    hide_main_window();
    node_config_btn->setChecked(true);
    stacked_widget->setCurrentIndex(0);
    return panel;
}

void MainWindowApp::create_menu()
{
    QMenuBar *bar = menuBar();
    connect(bar->addAction(tr("串口设置")), &QAction::triggered, this, &MainWindowApp::select_serial_port);
    connect(bar->addAction(tr("连接")), &QAction::triggered, this, &MainWindowApp::connect_serial);
    connect(bar->addAction(tr("断开")), &QAction::triggered, this, &MainWindowApp::disconnect_serial);
    QAction *scan = bar->addAction(tr("扫描"));
    scan->setShortcut(Qt::Key_F5);
    connect(scan, &QAction::triggered, this, &MainWindowApp::scan_button_clicked);
    add_bus_actions();
    const QList<QAction *> bar_actions = bar->actions();
    const QChar keys[] = {u'S', u'C', u'D', u'N', u'O', u'B', u'M'};
    for (int i = 0; i < std::min<int>(bar_actions.size(), std::size(keys)); ++i)
        add_mnemonic(bar_actions[i], keys[i]);
    // The log's actions, the same objects as in its context menu, so that
    // their checked states are shared.
    QMenu *file_menu = bar->addMenu(tr("文件(&F)"));
    file_menu->addActions(log_viewer->menu_actions());
    file_menu->addSeparator();
    QAction *quit = file_menu->addAction(tr("退出(&Q)"));
    quit->setShortcut(QKeySequence::Quit);
    connect(quit, &QAction::triggered, this, &QWidget::close);
    AboutBox::add_to(this);
    auto *recording_label = new QLabel(statusBar());
    statusBar()->addPermanentWidget(recording_label);
    connect(log_viewer, &LogView::recording_changed, recording_label,
            [this, recording_label] { recording_label->setText(log_viewer->recording_status()); });
}

void MainWindowApp::log_message(const QString &message)
{
    // Queued even from the GUI thread: every line takes the same road, so the
    // lines keep the order of the calls whatever thread makes them, and a
    // running task's lines appear as soon as the GUI thread gets to them.
    // Frames take the same signal (log_frame), so lines and frames keep one order.
    emit log_signal(message);
    emit log_entry_signal(LogEntry(message));
}

void MainWindowApp::log_frame(const TraceFrame &frame)
{
    if (isSignalConnected(QMetaMethod::fromSignal(&MainWindowApp::log_signal)))
        emit log_signal(frame.text());
    emit log_entry_signal(LogEntry(frame));
}

void MainWindowApp::append_log_message(const QString &message) { log_viewer->append_message(message); }

void MainWindowApp::append_log_entry(const LogEntry &entry) { log_viewer->append_entry(entry); }

void MainWindowApp::show_log_viewer_context_menu(const QPoint &position)
{
    QMenu menu(log_viewer);
    menu.addActions(log_viewer->menu_actions());
    menu.addSeparator();
    connect(menu.addAction(tr("清除")), &QAction::triggered, this, &MainWindowApp::clear_log_viewer);
    menu.exec(log_viewer->mapToGlobal(position));
}

void MainWindowApp::clear_log_viewer() { log_viewer->clear(); }

TaskLoop::DoneFn MainWindowApp::on_failure()
{
    return [this](std::exception_ptr e) { report_failure(e); };
}

Stations MainWindowApp::station_entries() const
{
    std::lock_guard lock(entries_mutex_);
    return station_entries_;
}

MainWindowApp::StationEntries MainWindowApp::station_entries_with_generation() const
{
    std::lock_guard lock(entries_mutex_);
    return {station_entries_, station_generation_};
}


void center_window(QWidget *window)
{
    QScreen *screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Centred in the room the desktop leaves, and never above or left of it:
    // a window wider or taller than that room starts at its top left corner.
    const QRect available = screen->availableGeometry();
    const QSize frame = window->frameGeometry().size();
    const QPoint centred = available.center() - QPoint(frame.width() / 2, frame.height() / 2);
    window->move(std::max(centred.x(), available.left()), std::max(centred.y(), available.top()));
}
