#pragma once
// Who a controller is and how it is addressed: the probe, the identity, the
// change of node id or baud rate with their guards, the save at power-down.
#include "services/operations/node_outcome.h"
#include "modbus/modbus_rtu.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <optional>

class RequestService;

class NodeOperations {
    Q_DECLARE_TR_FUNCTIONS(NodeOperations)
public:
    static constexpr int min_id = 1;
    static constexpr int max_id = modbus_rtu::max_unicast_node;

    explicit NodeOperations(RequestService &service) : service_(service) {}

    // Whether a controller answers at this id (one probe).
    bool probe(int node);
    // Name, hardware version, software version. Throws when the link fails.
    QStringList identity(int node);

    // Why a node configuration change must not be sent, or nothing. The id
    // and the rate change one at a time: a rate written after the id went to
    // the old id, which the controller has left, and would be lost.
    static std::optional<QString> config_refusal(int old_id, int new_id, bool baud_change);
    // Why a controller must not be given this baud rate (it is not one of
    // the listed rates), or nothing.
    static std::optional<QString> baud_refusal(int baudrate);
    // The text for a new id that another station holds.
    static QString id_taken(int new_id, const QString &holder);

    // Writes the new id to the node at its old id and saves it there (the
    // controller has moved, so that save goes unanswered by design) and at
    // the new id. Acknowledged: the id write and the save at the new id.
    NodeOutcome change_id(int old_id, int new_id);
    // Writes the new rate and saves it at power-down; a rate baud_refusal
    // refuses is refused before anything is sent.
    NodeOutcome change_baud(int node, int baudrate);
    NodeOutcome save_power_down(int node);

private:
    RequestService &service_;
};
