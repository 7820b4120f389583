/*
 * Runs an operation's driver calls while a log collects their exchanges, then works out from the
 * log and any exception what the controller confirmed. What the body throws is kept and
 * translated, not passed on to the caller. The log decides first, since it knows which step and
 * register failed; the exception fills in what the log cannot tell, such as an interruption
 * between steps.
 */
#include "services/operations/operation_run.h"

#include "core/errors.h"
#include "device/register_names.h"
#include "modbus/exchange_log.h"
#include "services/operations/outcome_text.h"
#include "services/request_service.h"

namespace {

bool counted(StepRole role)
{
    return role == StepRole::Planned || role == StepRole::Starts || role == StepRole::Confirms;
}

// port_error: the port's own words, for an exchange the link cut off.
OutcomeFailure failure_of_exchange(const Exchange &e, const QString &label, int step, const QString &port_error = {})
{
    // The message is set last because OutcomeText::reason works from the fields filled in before
    // it.
    OutcomeFailure f;
    f.kind = FailureKind::Exchange;
    f.status = e.status;
    f.step = step;
    f.address = e.address;
    f.label = label;
    f.exception_code = e.exception;
    // A lost link is told in the port's own words; the rest by their reason.
    f.message = e.status == ExchangeStatus::LinkLost ? port_error : OutcomeText::reason(f);
    return f;
}

} // namespace

// Rethrows the stored exception to find its type. The first matching handler wins, so a derived
// type must stand before its base. The pointer must not be null, which is why outcome tests it
// before calling. Errors of no listed type keep the default kind Other, and the step stays 0 for
// outcome to fill in.
OutcomeFailure OperationRun::failure_of(std::exception_ptr error)
{
    OutcomeFailure f;
    try {
        std::rethrow_exception(error);
    } catch (const ExchangeError &e) {
        f.kind = FailureKind::Exchange;
        f.status = e.status();
        f.address = static_cast<std::uint16_t>(e.address());
        f.exception_code = e.exception_code();
        f.message = QString::fromStdString(e.what());
    } catch (const NoReplyError &e) {
        f.kind = FailureKind::Exchange;
        f.status = ExchangeStatus::NoReply;
        f.message = QString::fromStdString(e.what());
    } catch (const InputError &e) {
        f.kind = FailureKind::Refused;
        f.message = QString::fromStdString(e.what());
    } catch (const InterruptedError &e) {
        f.kind = FailureKind::Interrupted;
        f.message = QString::fromStdString(e.what());
    } catch (const PortError &e) {
        // A port failure is told as an exchange with status LinkLost, so it looks the same whether
        // it came from the log or from the exception.
        f.kind = FailureKind::Exchange;
        f.status = ExchangeStatus::LinkLost;
        f.message = QString::fromStdString(e.what());
    } catch (const NotConnectedError &e) {
        f.kind = FailureKind::NotConnected;
        f.message = QString::fromStdString(e.what());
    } catch (const std::exception &e) {
        f.message = QString::fromStdString(e.what());
    } catch (...) {
        f.message = QStringLiteral("?");
    }
    return f;
}

NodeOutcome OperationRun::failed(Operation operation, int node, std::exception_ptr error)
{
    NodeOutcome o;
    o.operation = operation;
    o.node = node;
    o.failure = failure_of(error);
    return o;
}

NodeOutcome OperationRun::outcome(Operation operation, int node, const ExchangeLog &log, std::exception_ptr error)
{
    NodeOutcome o;
    o.operation = operation;
    o.node = node;
    const std::optional<OutcomeFailure> ended = error ? std::optional(failure_of(error)) : std::nullopt;
    // Numbers only the counted roles. Silent, optional and preparing steps leave it alone, so the
    // save at the new id is step 2 of an id change although it is the third one made.
    int step = 0;
    for (const ExchangeLog::Step &s : log.steps()) {
        const Exchange *bad = s.first_failed();
        switch (s.role) {
        case StepRole::Silent:
            continue;
        case StepRole::Optional:
            if (bad)
                o.skipped << (s.label.isEmpty() ? register_name(bad->address) : s.label);
            continue;
        case StepRole::Prepares:
            // Kept apart with step 0, so a failed preparation spoils ok() without hiding a failure
            // among the counted steps. Only the first one is kept.
            if (!s.acknowledged() && !o.preparation && bad)
                o.preparation = failure_of_exchange(*bad, s.label, 0);
            continue;
        case StepRole::Planned:
        case StepRole::Starts:
        case StepRole::Confirms:
            break;
        }
        ++step;
        // Example: an id change from 7 to 9 loses the echo of its write, but the save at 9 is
        // confirmed. Step 1 sets the failure, step 2 raises acknowledged to 1 and sets answers_at
        // to 9, and the outcome is partial.
        if (s.acknowledged()) {
            ++o.acknowledged;
            if (s.role == StepRole::Starts)
                o.started = true;
            // A later step answered at an id the failed one was to move
            // the node to: the move took effect.
            if (s.role == StepRole::Confirms && o.failure && s.exchanges.front().node != node)
                o.answers_at = s.exchanges.front().node;
            continue;
        }
        // The first failure stays; later steps are still walked for their number and their
        // acknowledgements.
        if (o.failure)
            continue;
        if (bad) {
            o.failure = failure_of_exchange(*bad, s.label, step, ended ? ended->message : QString());
        } else if (ended) {
            // Begun and never sent: the failure that ended the sequence.
            o.failure = ended;
            o.failure->step = step;
            o.failure->label = s.label;
        }
    }
    // The plan may be larger than what was reached: with 2 planned and 1 logged this gives 2.
    // Without a plan the logged steps are the total.
    o.planned = std::max(log.planned().value_or(0), step);
    // No counted step took the blame. With 2 planned, the first confirmed and an interruption
    // before the second began, the failure is put at step 2.
    if (!o.failure && ended) {
        o.failure = ended;
        // Cut between two steps of a plan: the next one is where it stopped.
        if (log.planned() && ended->kind != FailureKind::Refused && step < o.planned)
            o.failure->step = step + 1;
    }
    return o;
}

NodeOutcome OperationRun::run(RequestService &service, Operation operation, int node, const Body &body)
{
    std::exception_ptr error;
    // Must exist before the body runs, since the body's static ExchangeLog calls rely on a log
    // being in place.
    ExchangeLog log;
    try {
        // The driver is fetched inside the try, so an exception from that call also ends up in the
        // outcome.
        body(*service.driver());
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        service.note_link_failure(error);
    return outcome(operation, node, log, error);
}
