/*
 * Gives new controllers that answer at the factory id their own ids, one after another. The run
 * loop polls the factory id; once a single unit answers steadily, it is identified, moved to the
 * next free id, optionally given a new speed, checked there and written to the record log. The
 * steps share end_: while it stays Running the loop continues, and any other value ends the run,
 * in some cases with a text for the user. next_id_ moves on only after a confirmed success.
 * Validate the options with problem() beforehand, as the run does not repeat those checks.
 */
#include "services/operations/addressing_job.h"

#include "core/precise_sleep.h"
#include "device/serial_param.h"
#include "modbus/trace_origin.h"
#include "device/xqt518nw_address.h"
#include "services/operations/node_operations.h"
#include "services/operations/operation_run.h"
#include "services/operations/outcome_text.h"
#include "services/request_service.h"
#include "modbus/tcp_link.h"
#include "device/xqt518nw.h"

#include <QDateTime>

#include <algorithm>

namespace {

bool listed_rate(int baud)
{
    // baud_refusal gives a reason only for a rate that cannot be chosen.
    return !NodeOperations::baud_refusal(baud);
}

// The probes of the factory id that must all come back whole before a unit
// there counts as one: replies of two units garble each other.
constexpr int presence_reads = 3;

} // namespace

QString AddressingOptions::problem() const
{
    if (factory_id < NodeOperations::min_id || factory_id > NodeOperations::max_id)
        return tr("出厂站号 %1 无效: 应在 1 到 247 之间").arg(factory_id);
    // Checking the lower end of first_id and the upper end of last_id is enough, because the two
    // must also be in order.
    if (first_id < NodeOperations::min_id || last_id > NodeOperations::max_id || first_id > last_id)
        return tr("站号范围 %1-%2 无效: 应在 1 到 247 之间").arg(first_id).arg(last_id);
    // The factory id is skipped when ids are handed out, so a range holding nothing else could
    // never serve a unit.
    if (first_id == last_id && first_id == factory_id)
        return tr("站号范围 %1-%2 中只有出厂站号").arg(first_id).arg(last_id);
    if (!listed_rate(factory_baud))
        return tr("波特率 %1 不可选").arg(factory_baud);
    if (new_baud && !listed_rate(*new_baud))
        return tr("波特率 %1 不可选").arg(*new_baud);
    // Over a remote bus a speed equal to the factory one passes, since no change would be made.
    if (new_baud && *new_baud != factory_baud && TcpLink::is_tcp_name(port))
        return tr("远程总线 (%1) 的波特率由设备服务器决定: 分配地址时不能修改波特率").arg(port);
    if (poll_ms < 50 || poll_ms > 60000)
        return tr("轮询间隔 %1 ms 无效: 应在 50 到 60000 ms 之间").arg(poll_ms);
    return CommissionLog(record_path).problem();
}

AddressingJob::AddressingJob(RequestService &service, AddressingOptions options)
    : service_(service), options_(std::move(options)), log_(options_.record_path), next_id_(options_.first_id)
{
}

QString AddressingJob::collision_text(int factory_id)
{
    return tr("站号 %1 有不止一个控制器应答: 请一次只连接一个").arg(factory_id);
}

bool AddressingJob::stopping(const Callbacks &callbacks) const
{
    return stop_requested_ || (callbacks.stopping && callbacks.stopping());
}

// Reads the address register up to three times. One garbled reply is enough to report several
// units, one silent read reports none, and only a full row of answers counts as one unit. An
// exception reply counts as an answer too.
AddressingJob::Presence AddressingJob::presence()
{
    const auto driver = service_.driver();
    for (int read = 0; read < presence_reads; ++read) {
        const XQT518NW::RegisterRead r =
            driver->read_registers(options_.factory_id, Xqt518Nw_Address::MODBUS_SLAVE_ADDRESS, 1, 1);
        if (r.garbled)
            return Presence::Several;
        // Silence at the first read: nobody there yet. A reply that comes
        // and goes is a unit being plugged in: asked again at the next poll.
        if (!r.data && !r.exception)
            return Presence::None;
    }
    return Presence::One;
}

// Takes the callbacks by value, because the coroutine still needs them after it has been
// suspended. A stop request is looked at between polls and between units, not in the middle of a
// unit, so a controller is not abandoned halfway through its change.
QCoro::Task<> AddressingJob::run(Callbacks callbacks)
{
    end_ = End::Running;
    end_text_.clear();
    bool waiting_said = false;
    for (;;) {
        if (stopping(callbacks)) {
            end_ = End::Stopped;
            co_return;
        }
        Presence present;
        {
            // Polls, as the liveness check's: the log may hide them.
            const TraceOriginScope polling(TraceOrigin::Liveness);
            // The block ends the trace scope before any co_await or write, so only these polls are
            // marked as liveness traffic.
            present = presence();
        }
        if (present == Presence::Several) {
            end_ = End::Collision;
            end_text_ = collision_text(options_.factory_id) + tr("; 没有写入任何内容");
            co_return;
        }
        if (present == Presence::None) {
            // Said once per wait rather than at each poll; the flag is cleared when a unit is
            // found.
            if (!waiting_said && callbacks.state)
                callbacks.state(tr("等待站号 %1 (%2 波特) 上的新控制器…").arg(options_.factory_id).arg(options_.factory_baud));
            waiting_said = true;
            // Suspends without blocking the thread; a stop asked for meanwhile is noticed when the
            // interval is over.
            co_await sleep_precisely(std::chrono::milliseconds(options_.poll_ms));
            continue;
        }
        waiting_said = false;
        if (callbacks.found)
            callbacks.found();
        address_unit(callbacks);
        // address_unit reports failure only through end_, so this check is what ends the run.
        if (end_ != End::Running)
            co_return;
        if (options_.once) {
            end_ = End::Done;
            co_return;
        }
    }
}

// Changes only the speed; the parity, data bits and stop bits stay as the options give them.
void AddressingJob::reconnect(int baud)
{
    service_.disconnect_serial();
    service_.connect_serial(options_.port, baud, options_.parity, options_.data_bits, options_.stop_bits);
}

void AddressingJob::address_unit(const Callbacks &callbacks)
{
    NodeOperations operations(service_);
    const int factory = options_.factory_id;
    CommissionRecord record;
    record.factory_id = factory;
    // The record starts at the factory id and speed and changes only as steps are acknowledged, so
    // a failed unit is logged with the settings it is known to have.
    record.id = factory;
    record.baud = options_.factory_baud;

    // Who it is, before anything is written.
    const QStringList before = operations.identity(factory);
    record.name = before.value(0);
    record.hardware_version = before.value(1);
    record.software_version = before.value(2);

    // The next id of the range that nobody answers at.
    int id = next_id_;
    // With a range of 1 to 5, factory id 1 and a station already at 2, the unit gets 3.
    for (; id <= options_.last_id; ++id) {
        if (id == factory)
            continue;
        if (!operations.probe(id))
            break;
        if (callbacks.state)
            callbacks.state(tr("站号 %1 已有站点应答, 跳过").arg(id));
    }
    // Nothing has been written yet, so the unit keeps its factory id and no record is made.
    if (id > options_.last_id) {
        end_ = End::NoFreeId;
        end_text_ = tr("站号 %1-%2 中已没有空闲的站号; 这台控制器没有写入任何内容")
                        .arg(options_.first_id)
                        .arg(options_.last_id);
        return;
    }
    if (callbacks.state)
        callbacks.state(tr("正在把站号 %1 改为 %2…").arg(factory).arg(id));

    // The id first, saved; then the speed at the new id, saved.
    NodeOutcome outcome = operations.change_id(factory, id);
    if (!outcome.ok()) {
        // Some writes were acknowledged before the failure, so the unit is recorded under the new
        // id, where it has to be looked for.
        if (outcome.acknowledged > 0)
            record.id = id;
        finish_unit(callbacks, record, outcome);
        return;
    }
    record.id = id;
    const bool new_speed = options_.new_baud && *options_.new_baud != options_.factory_baud;
    if (new_speed) {
        outcome = operations.change_baud(id, *options_.new_baud);
        if (!outcome.ok()) {
            finish_unit(callbacks, record, outcome);
            return;
        }
        record.baud = *options_.new_baud;
        // The unit now talks at the new speed, so the port must follow before the probe below can
        // reach it.
        reconnect(record.baud);
    }

    // Confirmed at its new id (and speed): its identity read there.
    const bool answers = operations.probe(id);
    const QStringList after = answers ? operations.identity(id) : QStringList();
    // Returns to the factory speed before the result is judged, so that after success the next
    // unit can be heard.
    if (new_speed)
        reconnect(options_.factory_baud);
    if (!answers || after.value(0).isEmpty()) {
        NodeOutcome silent = OperationRun::failed(
            Operation::SetId, id,
            std::make_exception_ptr(NoReplyError(tr("站号 %1 上没有应答: 更改已确认, 但控制器在新站号上不可达")
                                                     .arg(id)
                                                     .toStdString())));
        // The new outcome describes the silence, but keeps the step counts of the change itself,
        // which was acknowledged.
        silent.planned = outcome.planned;
        silent.acknowledged = outcome.acknowledged;
        finish_unit(callbacks, record, silent);
        return;
    }
    record.name = after.value(0);
    record.hardware_version = after.value(1);
    record.software_version = after.value(2);
    // The next search starts behind this id; ids skipped as taken are not probed again.
    next_id_ = id + 1;
    finish_unit(callbacks, record, outcome);
}

// Closes a unit, whether it succeeded or not: stamps the record, appends it to the log, tells the
// caller and sets end_ if the run must stop. The callback comes before end_ is decided, so the
// unit is reported even when its record could not be saved.
void AddressingJob::finish_unit(const Callbacks &callbacks, CommissionRecord record, const NodeOutcome &outcome)
{
    record.time = QDateTime::currentDateTime();
    record.ok = outcome.ok();
    if (!record.ok) {
        record.failure_kind = failure_kind_name(*outcome.first_failure());
        record.outcome = OutcomeText::describe(outcome);
    } else {
        ++done_;
    }
    const QString not_saved = log_.append(record);
    if (callbacks.unit)
        callbacks.unit(record, outcome);
    // An unsaved record stops the run even after a success, and takes precedence over the unit's
    // own failure as the reason given.
    if (!not_saved.isEmpty()) {
        end_ = End::RecordNotSaved;
        end_text_ = tr("记录没有保存: %1").arg(not_saved);
        return;
    }
    if (!record.ok) {
        end_ = End::Failed;
        end_text_ = tr("站号 %1 的控制器没有完成: %2").arg(options_.factory_id).arg(record.outcome);
    }
}
