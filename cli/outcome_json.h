#pragma once
// A node's outcome as zorvctl reports it: the JSON result object and the
// exit code it stands for. Every field comes from what the controller
// acknowledged; nothing is claimed that the outcome does not hold.
#include "services/operations/node_outcome.h"

#include <QJsonObject>

// {"node": N, "operation": "...", "ok": true|false, "written": acknowledged,
//  "of": planned} and, on failure, "error": {"kind", "step", "register",
// "exception", "message"}; "skipped", "verified" and "differences" when the
// outcome holds them.
QJsonObject outcome_object(const NodeOutcome &outcome);

// 0 for success, 2 for input refused before the first frame, 3 when the
// port or link failed, 1 for anything the controller did or did not do.
int outcome_exit_code(const NodeOutcome &outcome);

// {"kind", "step", "register", "exception", "message"} of a failure.
QJsonObject error_object(const OutcomeFailure &failure, const QString &message);
// The error of an output file that could not be saved (kind "not_saved").
QJsonObject not_saved_error(const QString &message);
// The result of a node that a failure of the whole run left without one:
// {"node", "ok": false, "error"}; the port that could not be opened is
// "not_connected", input refused "refused".
QJsonObject failed_result(int node, std::exception_ptr failure);
