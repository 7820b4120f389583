#pragma once
// Runs one controller operation for one node and tells what the controller
// made of it. The operation's sequence runs as the driver defines it, with a
// write journal open; afterwards the journal and the failure, if any, become
// the node's outcome. What goes on the wire is not changed: a write that got
// no echo is noted and the sequence goes on, as the driver's operation does.
//
// The outcome is a failure from the first write that was not acknowledged,
// or from the failure that ended the sequence (a read without a valid reply,
// refused input, the link lost). A lost serial port is also reported to the
// service, once, as a task's failure would be.
#include "services/operations/node_outcome.h"

#include <functional>

class RequestService;
class XQT518NW;

class OperationRun {
public:
    using Body = std::function<void(XQT518NW &driver)>;
    static NodeOutcome run(RequestService &service, Operation operation, int node, const Body &body);

    // The outcome of a failure caught outside a run (before the first frame).
    static NodeOutcome failed(Operation operation, int node, std::exception_ptr error);
    static OutcomeFailure failure_of(std::exception_ptr error);
};
