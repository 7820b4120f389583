#include "services/operations/operation_run.h"

#include "core/errors.h"
#include "services/operations/outcome_text.h"
#include "services/request_service.h"
#include "services/write_journal.h"

namespace rtu = modbus_rtu;

namespace {

FailureKind kind_of(ExchangeError::Kind kind)
{
    switch (kind) {
    case ExchangeError::Kind::NoReply: return FailureKind::NoReply;
    case ExchangeError::Kind::Exception: return FailureKind::Exception;
    case ExchangeError::Kind::CrcError: return FailureKind::CrcError;
    case ExchangeError::Kind::Wrong: return FailureKind::Mismatch;
    }
    return FailureKind::Other;
}

OutcomeFailure failure_of_write(const WriteJournal::Write &w, int step)
{
    OutcomeFailure f;
    f.step = step;
    f.address = w.address;
    switch (w.reply) {
    case rtu::WriteReply::None:
        f.kind = FailureKind::NoReply;
        break;
    case rtu::WriteReply::Exception:
        f.kind = FailureKind::Exception;
        f.exception_code = w.exception_code;
        break;
    case rtu::WriteReply::Invalid:
        f.kind = w.garbled ? FailureKind::CrcError : FailureKind::Mismatch;
        break;
    case rtu::WriteReply::Echo:
        break;
    }
    f.message = OutcomeText::reason(f);
    return f;
}

} // namespace

OutcomeFailure OperationRun::failure_of(std::exception_ptr error)
{
    OutcomeFailure f;
    try {
        std::rethrow_exception(error);
    } catch (const ExchangeError &e) {
        f.kind = kind_of(e.kind());
        f.address = static_cast<std::uint16_t>(e.address());
        f.exception_code = e.exception_code();
        f.message = QString::fromStdString(e.what());
    } catch (const NoReplyError &e) {
        f.kind = FailureKind::NoReply;
        f.message = QString::fromStdString(e.what());
    } catch (const InputError &e) {
        f.kind = FailureKind::Refused;
        f.message = QString::fromStdString(e.what());
    } catch (const InterruptedError &e) {
        f.kind = FailureKind::Interrupted;
        f.message = QString::fromStdString(e.what());
    } catch (const PortError &e) {
        f.kind = FailureKind::LinkLost;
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

NodeOutcome OperationRun::run(RequestService &service, Operation operation, int node, const Body &body)
{
    NodeOutcome o;
    o.operation = operation;
    o.node = node;
    std::exception_ptr error;
    WriteJournal journal;
    try {
        body(*service.driver());
    } catch (...) {
        error = std::current_exception();
    }
    const auto &units = journal.units();
    o.acknowledged = journal.acknowledged();
    o.skipped = journal.skipped();
    o.planned = std::max(journal.planned().value_or(0), static_cast<int>(units.size()));

    if (const auto failed_unit = journal.first_failed_unit()) {
        const WriteJournal::Unit &u = units[*failed_unit];
        o.failure = failure_of_write(*u.first_failed(), static_cast<int>(*failed_unit) + 1);
    } else if (error) {
        o.failure = failure_of(error);
        // Cut during its writes (a plan was made and not finished): the step
        // under way did not complete, whatever of it was echoed.
        if (journal.planned() && o.failure->kind != FailureKind::Refused) {
            if (journal.explicit_units() && !units.empty()) {
                o.failure->step = static_cast<int>(units.size());
                if (units.back().acknowledged() && !units.back().writes.empty())
                    --o.acknowledged;
            } else {
                o.failure->step = static_cast<int>(units.size()) + 1;
            }
            if (o.failure->step > o.planned)
                o.failure->step = 0;
        }
    }
    if (error)
        service.report_if_port_lost(error);
    return o;
}
