#pragma once
// The transactions of a Modbus RTU master over one link: read holding
// registers (function 3), write a single register (6), write several (16).
// Every call gives the Exchange it made, whatever came back: statistics, the
// trace and the operations' outcomes all take that one value.
//
// An exchange runs on the thread that owns the link (a call from another
// thread is carried out there and waited for): it discards late input,
// writes the request, pauses 10 ms, reads the reply. Before each attempt the
// gate (the urgent lane) has its turn; each frame goes to the trace; each
// attempt is counted in the link statistics; each exchange is noted in the
// exchange log open on the calling thread.
#include "modbus/exchange.h"
#include "modbus/exchange_gate.h"
#include "modbus/link_stats.h"
#include "modbus/serial_link.h"
#include "modbus/trace_origin.h"
#include "modbus/trace_sink.h"

#include <QByteArray>

#include <atomic>
#include <cstdint>
#include <optional>

class ModbusClient {
public:
    ModbusClient(SerialLink *link, TraceSink *trace) : link_(link), trace_(trace) {}

    // count registers from address. attempts: this read's attempts when
    // given (else the client's); a reply of the full length ends them, as
    // does one with a wrong CRC (the node did answer).
    Exchange read(std::uint8_t node, std::uint16_t address, std::uint16_t count, std::optional<int> attempts = std::nullopt);
    // One attempt each: a write is never sent twice.
    Exchange write_single(std::uint8_t node, std::uint16_t address, std::uint16_t value);
    Exchange write_many(std::uint8_t node, std::uint16_t address, std::uint16_t count, const QByteArray &data);

    SerialLink *link() const { return link_; }
    // Where every attempt is counted; none by default.
    void set_link_stats(LinkStats *stats) { stats_ = stats; }
    // What runs before each attempt, on the link's thread; none by default.
    void set_gate(ExchangeGate *gate) { gate_ = gate; }
    // Attempts of a read that gets no reply (3 unless set).
    void set_read_attempts(int attempts) { read_attempts_ = attempts < 1 ? 1 : attempts; }
    // When on, a read whose first wait got no byte at all gives up at once:
    // with nothing begun there is no rest of a split reply to wait for. Off,
    // a read that did not come whole is waited for a second time.
    void set_single_wait(bool on) { single_wait_ = on; }

private:
    static Exchange exchange_of(std::uint8_t node, std::uint16_t address, std::uint8_t function, std::uint16_t count,
                                QByteArray request);
    // One attempt of a write: gate, trace, discard, write, pause, one read
    // of the echo, trace.
    Exchange write(Exchange exchange);
    // The status and reply time of an exchange whose reply is in.
    static void settle(Exchange &exchange);
    void trace(bool sent, const QByteArray &bytes, TraceOrigin origin);

    SerialLink *link_;
    TraceSink *trace_;
    LinkStats *stats_ = nullptr;
    ExchangeGate *gate_ = nullptr;
    int read_attempts_ = 3;
    std::atomic<bool> single_wait_{false};
};
