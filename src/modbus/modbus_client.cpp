#include "modbus/modbus_client.h"

#include "core/errors.h"
#include "core/thread_call.h"
#include "modbus/exchange_log.h"
#include "modbus/modbus_rtu.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <thread>

#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#include <time.h>
#endif

namespace rtu = modbus_rtu;

namespace {

// The pause between a request and the read of its reply. It blocks the
// calling thread on purpose: no other task may run on the worker inside an
// exchange.
constexpr auto reply_pause = std::chrono::milliseconds(10);

// Blocks the calling thread until the deadline. A relative sleep started after
// the caller's own work (the trace line), plus the kernel's default timer slack
// of 50 us, stretched every exchange by a tenth of a millisecond or more; an
// absolute deadline and the smallest slack keep the pause at what it says.
void pause_until(std::chrono::steady_clock::time_point deadline)
{
#ifdef Q_OS_LINUX
    // The slack belongs to the thread and stays set: it only makes the
    // thread's own timed waits wake closer to their time.
    thread_local const bool precise = ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
    (void)precise;
    // steady_clock is CLOCK_MONOTONIC here.
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch()).count();
    timespec until{};
    until.tv_sec = static_cast<time_t>(ns / 1000000000);
    until.tv_nsec = static_cast<long>(ns % 1000000000);
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
#else
    std::this_thread::sleep_until(deadline);
#endif
}

} // namespace

Exchange ModbusClient::exchange_of(std::uint8_t node, std::uint16_t address, std::uint8_t function, std::uint16_t count,
                                   QByteArray request)
{
    Exchange x;
    x.node = node;
    x.function = function;
    x.address = address;
    x.count = count;
    x.request = std::move(request);
    return x;
}

void ModbusClient::settle(Exchange &x)
{
    x.status = exchange_status(x.request, x.reply, &x.exception);
    x.reply_ms = x.reply.isEmpty()
                     ? -1
                     : std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - x.sent_at).count();
}

void ModbusClient::trace(bool sent, const QByteArray &bytes, TraceOrigin origin)
{
    if (trace_)
        trace_->log_frame(TraceFrame{sent, bytes, std::chrono::system_clock::now(), origin});
}

Exchange ModbusClient::read(std::uint8_t node, std::uint16_t address, std::uint16_t count, std::optional<int> attempts)
{
    const int attempts_made = std::max(1, attempts.value_or(read_attempts_));
    Exchange x = exchange_of(node, address, rtu::fn_read, count, rtu::read_request(node, address, count));
    const int expected = rtu::read_reply_size(count);

    // Taken here: the exchange runs on the link's thread.
    const TraceOrigin origin = TraceOriginScope::current();
    const void *const ticket = gate_ ? gate_->ticket() : nullptr;
    // The whole exchange, all attempts, holds the link on its own thread, so
    // a call from the GUI thread never mixes its frames with a task's.
    call_on_thread_of(link_->thread_context(), [&] {
        const QByteArray &request = x.request;
        for (int attempt = 0; attempt < attempts_made; ++attempt) {
            // A stop waits for no more than the attempt in progress.
            if (gate_)
                gate_->before_exchange(ticket);
            x.attempts = attempt + 1;
            link_->discard_input(); // drops a late reply to an earlier request
            link_->write_all(request);
            // The pause counts from the write; the trace line is made inside it.
            x.sent_at = std::chrono::steady_clock::now();
            trace(true, request, origin);
            pause_until(x.sent_at + reply_pause);
            x.reply = link_->read(expected);
            if (x.reply.size() < expected && !(x.reply.isEmpty() && single_wait_))
                x.reply += link_->read(expected - static_cast<int>(x.reply.size()));
            settle(x);
            if (stats_)
                stats_->record(node, x.status, x.status == ExchangeStatus::NoReply ? -1 : x.reply_ms, attempt > 0,
                               x.exception);
            trace(false, x.reply, origin);
            if (x.reply.size() != expected)
                continue;
            // A reply of the full length ends the attempts even when its CRC
            // is wrong: the node did answer. One from another node or for
            // another function is not an answer to this request (a late reply,
            // a confused station): the attempts go on as after silence.
            if (rtu::from_same_node_and_function(request, x.reply) || !rtu::crc_matches(x.reply))
                break;
        }
    });
    ExchangeLog::note(x);
    return x;
}

Exchange ModbusClient::write_single(std::uint8_t node, std::uint16_t address, std::uint16_t value)
{
    return write(exchange_of(node, address, rtu::fn_write_single, 1, rtu::write_single_request(node, address, value)));
}

Exchange ModbusClient::write_many(std::uint8_t node, std::uint16_t address, std::uint16_t count, const QByteArray &data)
{
    return write(exchange_of(node, address, rtu::fn_write_many, count, rtu::write_many_request(node, address, count, data)));
}

Exchange ModbusClient::write(Exchange x)
{
    const TraceOrigin origin = TraceOriginScope::current();
    const void *const ticket = gate_ ? gate_->ticket() : nullptr;
    try {
        call_on_thread_of(link_->thread_context(), [&] {
            if (gate_)
                gate_->before_exchange(ticket);
            trace(true, x.request, origin);
            link_->discard_input();
            link_->write_all(x.request);
            x.sent_at = std::chrono::steady_clock::now();
            pause_until(x.sent_at + reply_pause);
            x.reply = link_->read(rtu::write_reply_size);
            settle(x);
            if (stats_)
                stats_->record(x);
            trace(false, x.reply, origin);
        });
    } catch (const PortError &) {
        // The link failed under the exchange: the operation ends with the
        // port's failure, and its log says where.
        x.status = ExchangeStatus::LinkLost;
        ExchangeLog::note(x);
        throw;
    }
    ExchangeLog::note(x);
    return x;
}
