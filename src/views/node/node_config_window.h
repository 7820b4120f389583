#pragma once
// Node configuration view: the selected controller's identity, and the change
// of its node id and baud rate.
#include "services/operations/node_operations.h"
#include "views/shared/station.h"

#include <QStringList>
#include <QWidget>

#include <atomic>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class ViewHost;
class RequestService;

class NodeConfigWindow : public QWidget {
    Q_OBJECT
public:
    NodeConfigWindow(RequestService *request_service, ViewHost *host, QWidget *parent = nullptr);

    static void fill_baudrate(QComboBox *combo);

    std::atomic<int> node_id{-1};
    QLabel *device_id = nullptr;
    QLabel *device_name = nullptr;
    QLabel *hw_version = nullptr;
    QLabel *sw_version = nullptr;
    QSpinBox *id_spinbox = nullptr;
    QComboBox *baudrate_combo = nullptr;
    QPushButton *edit_config_btn = nullptr; // "修改配置"

    // Node ids a controller can be given: 0 is the broadcast address and
    // 248..255 are reserved, so neither could be talked to afterwards. A scan
    // only looks at the ids up to last_scanned_id.
    static constexpr int min_node_id = NodeOperations::min_id;
    static constexpr int max_node_id = NodeOperations::max_id;
    static constexpr int last_scanned_id = 126;

    // The node id whose identity the view shows, or -1 while the selected
    // station's identity has not arrived yet. The edit acts only when this is
    // the selected node, so that the old id and the spin box always belong to
    // the same controller.
    int identity_id() const { return identity_id_; }

    // Says why the id typed cannot be given (above 247), or nothing.
    QLabel *id_problem = nullptr;

signals:
    void remove_node_id_signal(int node_id);
    // The controller at old_id confirmed its new id (and the save there).
    void node_id_changed_signal(int old_id, int new_id, const QString &name);
    void disconnect_serial_signal();

public slots:
    // The selected station's identity: the id label and spin box show node_id,
    // the baud rate combo the connection's rate.
    void show_identity(int node_id, const QStringList &device_infos, std::optional<int> connection_baudrate);
    // The station list's current entry changed: to this station, or to none.
    void selection_changed(const std::optional<Station> &station);
    // "修改配置": writes a new node id and/or baud rate to the selected node.
    void sync_edit_config();
    // The edit with these values, after the checks a change must pass (an id
    // the bus can address, an id or a rate but not both, an id not held by
    // another listed station, confirmed when a scan would not find it).
    // Returns false when a check refused it (or the identity has not arrived).
    bool edit_config(int new_id, int new_baudrate);
    // Takes every entry of that node id out of the station list.
    void remove_node_id(int node_id);

private:


    void update_edit_button();
    // The id typed: refused with a line under the box when the bus cannot address it.
    void check_typed_id();
    // The text of another listed station that holds this node id, or empty.

    int identity_id_ = -1;
    RequestService *request_service_;
    ViewHost *host_;
};
