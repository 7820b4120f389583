#pragma once
// The parameter-file actions of the motor control view (ParamFileTarget), in the menu of its
// "参数文件" button beside the whole-parameter read and write:
// - save: reads the selected node's whole-parameter record and identity on the
//   I/O worker, then asks where to save it (".xqtparams" added when missing);
// - load: fills the panel and the mode pages from a file, sending nothing;
//   fields the file does not hold stay as they are; a file that cannot be
//   read changes nothing and says why;
// - compare: reads the node and shows the file beside it;
// - compare with another station: reads both nodes and shows them side by
//   side (a submenu of the other listed stations);
// The files of a load and a compare are read and checked on a pool thread,
// one at a time (their actions are disabled meanwhile), so that the window
// stays live while a large file is read.
// - apply to stations: the batch dialog over the station list.
#include "core/pool_call.h"
#include "model/param_file.h"
#include "views/params/param_file_target.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class ParamApplyDialog;
class ParamCompareDialog;
class QAction;
class QMenu;
class QPushButton;
class RequestService;
class ViewHost;

class ParamFileActions : public QObject {
    Q_OBJECT
public:
    // The stations offered by "应用到站点…" are the host's listed stations.
    ParamFileActions(ParamFileTarget &target, RequestService *service, ViewHost *host, QObject *parent = nullptr);

    // The button with the menu of the four actions, for the view's layout.
    QPushButton *menu_button() const { return button_; }

    // The panel's values as a set for the node type shown (throws for a
    // field that is not a value of its register).
    ParamFile panel_set() const;

    // Starts loading a file into the panel; false when a load or compare
    // is already under way. load_finished tells how it ended.
    bool load_into_panel(const QString &path);
    // True while a file of a load or a compare is being read.
    bool loading() const { return loading_; }

    // The dialogs last opened, while they are open (tests reach them here).
    ParamCompareDialog *compare_dialog() const;
    ParamApplyDialog *apply_dialog() const;

    static QString file_filter();

    QAction *save_action = nullptr;
    QAction *load_action = nullptr;
    QAction *compare_action = nullptr;
    QMenu *compare_station_menu = nullptr; // the other listed stations, made when opened
    QAction *apply_action = nullptr;

signals:
    // A parameter file was written (the path), for whoever waits on it.
    void saved(const QString &path);
    // A node's read for a compare failed or ended; the dialog, if any, is shown.
    void compare_shown();
    // A load ended: the panel was filled, or not (a message box said why).
    void load_finished(bool filled);

public slots:
    void save_parameters();
    void load_parameters();
    void compare_with_controller();
    // The selected station beside another one, each read whole.
    void compare_with_station(int other);
    void apply_to_stations();

private:
    // The selected node, or -1 with a message box (also while the selected
    // station has left the list and none is selected again).
    int selected_node() const;
    void save_read(const ParamFile &file);
    void set_loading(bool on);
    // A file as read and checked on a pool thread (any thread).
    struct ReadFile {
        ParamFile file;
        QStringList range_problems;
    };
    static ReadFile read_and_check(const QString &path);
    // Fills the panel from a file read on the pool; false (with a message
    // box) when it could not be read or a value does not fit its register.
    bool fill_panel(const PoolOutcome<ReadFile> &read, const QString &path);
    void compare_read(const ParamFile &file, const QString &name, int id);
    void show_compare(const ParamFile &file, const QString &file_name, const ParamFile &controller, int node);
    void show_station_compare(const ParamFile &left, const ParamFile &right);
    // Fills the submenu with the listed stations other than the selected one.
    void fill_station_menu();

    ParamFileTarget &target_;
    RequestService *service_;
    ViewHost *host_;
    QPushButton *button_ = nullptr;
    QPointer<ParamCompareDialog> compare_dialog_;
    QPointer<ParamApplyDialog> apply_dialog_;
    bool loading_ = false;
};
