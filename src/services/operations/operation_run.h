#pragma once
// Runs one controller operation for one node and tells what the controller
// made of it. The operation's sequence runs as the driver defines it, with an
// exchange log open; afterwards the exchanges it made, step by step, and the
// failure that ended it, if any, become the node's outcome. What goes on the
// wire is not changed: a write that got no echo is noted and the sequence
// goes on, as the driver's operation does.
//
// The outcome counts the planned steps the controller acknowledged. Its
// failure is the first planned step that was not acknowledged, or the
// failure that ended the sequence (a read without a valid reply, refused
// input, the link lost). A lost serial port also sets the service's lost
// state, which is told once, by the first failure on the dead port.
#include "services/operations/node_outcome.h"

#include <exception>
#include <functional>

class ExchangeLog;
class RequestService;
class XQT518NW;

class OperationRun {
public:
    using Body = std::function<void(XQT518NW &driver)>;
    static NodeOutcome run(RequestService &service, Operation operation, int node, const Body &body);

    // The outcome of the steps in a log and the failure that ended them.
    static NodeOutcome outcome(Operation operation, int node, const ExchangeLog &log, std::exception_ptr error);
    // The outcome of a failure caught outside a run (before the first frame).
    static NodeOutcome failed(Operation operation, int node, std::exception_ptr error);
    static OutcomeFailure failure_of(std::exception_ptr error);
};
