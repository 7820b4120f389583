#pragma once
// What the client asks before each exchange, on the port's thread: a call
// that must not wait behind the running task (a stop) gets its turn there,
// and an exchange that such a call has overtaken can be refused (by
// throwing). The caller's side of that check is taken on the thread that
// asks for the exchange, which need not be the port's: the ticket carries it
// across.
class ExchangeGate {
public:
    virtual ~ExchangeGate() = default;
    // On the thread that asks for the exchange.
    virtual const void *ticket() const = 0;
    // On the port's thread, before each attempt, with the caller's ticket.
    virtual void before_exchange(const void *ticket) = 0;
};
