/*
 * Answers a write request from memory with the bytes modbus_rtu::write_reply builds for it, and
 * leaves a read of any other request empty.
 */
#include "dry_run_link.h"

#include "modbus/modbus_rtu.h"

void DryRunLink::write_all(const QByteArray &bytes)
{
    const bool write = bytes.size() >= 2 && (static_cast<std::uint8_t>(bytes[1]) == modbus_rtu::fn_write_single
                                             || static_cast<std::uint8_t>(bytes[1]) == modbus_rtu::fn_write_many);
    // A new request drops whatever was left unread of the reply before it.
    pending_ = write ? modbus_rtu::write_reply(bytes) : QByteArray();
}

QByteArray DryRunLink::read(int n)
{
    const QByteArray out = pending_.left(n);
    pending_.remove(0, out.size());
    return out;
}
