/*
 * Turns the raw bytes of a request and its reply into a flat list of values, then renders such a
 * list as one line of text. of() checks the frames, chooses a decoder by function code and tells
 * it at which byte the data begins; holding(), words() and bits() append to the same vector in
 * address order. Only holding() consults the register map, through a sorted table of wide
 * registers built on first use. text() relies on the order of() leaves: it groups neighbours of
 * one space and direction and takes labels and values from name() and value_text().
 */
#include "model/frame_values.h"

#include "modbus/modbus_rtu.h"
#include "device/register_format.h"
#include "device/register_names.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>

namespace rtu = modbus_rtu;

namespace {

// QByteArray yields char, which may be signed; without the cast a byte such as 0xFF would become
// -1 in the comparisons and shifts below.
std::uint8_t byte_at(const QByteArray &b, int i) { return static_cast<std::uint8_t>(b.at(i)); }

QString hex_address(std::uint16_t address)
{
    // The prefix is joined after toUpper() so that its x stays small: 0x601a gives "0x601A", and
    // 0x10 is padded to "0x0010".
    return QStringLiteral("0x") + QStringLiteral("%1").arg(address, 4, 16, QChar(u'0')).toUpper();
}

// The registers of the map wider than one word, by first address.
struct Span {
    std::uint16_t start = 0;
    RegisterFormat format;
};
// Built by the first call and unchanged afterwards, so the pointers span_at() hands out into it
// stay valid.
const std::vector<Span> &wide_registers()
{
    static const std::vector<Span> spans = [] {
        std::vector<Span> out;
        for (const QString &name : all_register_names()) {
            const auto a = register_by_name(name);
            const auto format = a ? RegisterFormat::of(value(*a)) : std::nullopt;
            // One-word registers are left out: an address without a span is then simply read as a
            // single word by holding().
            if (format && format->words > 1)
                out.push_back(Span{value(*a), *format});
        }
        // span_at() does a binary search by start address, which needs this order.
        std::sort(out.begin(), out.end(), [](const Span &x, const Span &y) { return x.start < y.start; });
        return out;
    }();
    return spans;
}

// The wider register that covers address, if one does.
const Span *span_at(std::uint16_t address)
{
    const auto &spans = wide_registers();
    // Finds the first span that starts beyond address, so the one before it is the last that could
    // cover it. With a two-word span at 0x0010, address 0x0011 lands on it and passes the end
    // test, while 0x0012 lands on it too but fails.
    auto it = std::upper_bound(spans.begin(), spans.end(), address,
                               [](std::uint16_t a, const Span &s) { return a < s.start; });
    // No span starts at or before address, or the table is empty; stepping back from here would
    // leave the vector.
    if (it == spans.begin())
        return nullptr;
    --it;
    // The sum is computed as int or wider, so a span at the top of the address range does not wrap
    // to 0.
    return address < it->start + it->format.words ? &*it : nullptr;
}

// Holding registers from `address`, `count` words at data[offset]: whole
// values by the map, parts of wider registers word by word.
void holding(std::vector<RegisterValue> &out, const QByteArray &data, int offset, std::uint16_t address, int count,
             bool written)
{
    // The loop header has no step because i advances by the words each value consumed: the whole
    // span, or one.
    for (int i = 0; i < count;) {
        const auto at = static_cast<std::uint16_t>(address + i);
        RegisterValue v;
        v.address = at;
        v.written = written;
        const Span *span = span_at(at);
        // A value is whole only if the frame holds its first word and all the rest. With count 3
        // and two-word registers at the first and third address, i = 0 gives a whole value, but at
        // i = 2 the test 2 + 2 <= 3 fails and that word becomes part 0 of 2.
        if (span && span->start == at && i + span->format.words <= count) {
            const int words = span->format.words;
            v.registers = words;
            if (span->format.text) {
                // Each register is two bytes, so both the word index and the length are doubled.
                // Zero bytes at the end are padding and are cut before decoding; zeros inside the
                // text stay.
                QByteArray bytes = data.mid(offset + 2 * i, 2 * words);
                while (bytes.endsWith('\0'))
                    bytes.chop(1);
                v.text = QString::fromUtf8(bytes);
            } else {
                // Words the register does not have stay zero, and the bound k < 4 keeps the copy
                // inside the array whatever width the map gives.
                std::uint16_t w[4] = {};
                for (int k = 0; k < words && k < 4; ++k)
                    w[k] = rtu::u16_at(data, offset + 2 * (i + k));
                v.value = span->format.decode(w);
            }
            i += words;
        } else {
            v.value = rtu::u16_at(data, offset + 2 * i);
            if (span) {
                // For a span at 0x0010, a lone word at 0x0011 gets part 1; name() subtracts it
                // again to find the register's start.
                v.part = at - span->start;
                v.parts = span->format.words;
            }
            ++i;
        }
        out.push_back(std::move(v));
    }
}

void words(std::vector<RegisterValue> &out, DataSpace space, const QByteArray &data, int offset, std::uint16_t address,
           int count)
{
    for (int i = 0; i < count; ++i) {
        RegisterValue v;
        v.address = static_cast<std::uint16_t>(address + i);
        v.value = rtu::u16_at(data, offset + 2 * i);
        v.space = space;
        out.push_back(v);
    }
}

// Bits, least significant first in each byte, as Modbus packs coils.
void bits(std::vector<RegisterValue> &out, DataSpace space, const QByteArray &data, int offset, std::uint16_t address,
          int count, bool written)
{
    for (int i = 0; i < count; ++i) {
        RegisterValue v;
        v.address = static_cast<std::uint16_t>(address + i);
        // Bit i sits in byte i / 8 at position i % 8: for i = 10 that is the second data byte,
        // shifted right by 2.
        v.value = (byte_at(data, offset + i / 8) >> (i % 8)) & 1;
        v.space = space;
        v.written = written;
        out.push_back(v);
    }
}

QString space_prefix(DataSpace space)
{
    switch (space) {
    case DataSpace::Holding: return {};
    case DataSpace::Input: return QCoreApplication::translate("FrameValues", "输入寄存器");
    case DataSpace::Coil: return QCoreApplication::translate("FrameValues", "线圈");
    case DataSpace::DiscreteInput: return QCoreApplication::translate("FrameValues", "离散输入");
    }
    return {};
}

} // namespace

namespace frame_values {

// Codes not listed also give Holding, so the result does not show that a function is supported;
// of() decides that in its own switch.
DataSpace space_of(int function)
{
    switch (function) {
    case 1: case 5: case 15: return DataSpace::Coil;
    case 2: return DataSpace::DiscreteInput;
    case 4: return DataSpace::Input;
    default: return DataSpace::Holding;
    }
}

std::vector<RegisterValue> of(const QByteArray &request, const QByteArray &reply)
{
    std::vector<RegisterValue> out;
    // The size test must come first: it covers the fixed reads at offsets 1 to 5 below. The full
    // length test then rejects a frame with missing or surplus bytes.
    if (request.size() < 8 || !rtu::crc_matches(request) || request.size() != rtu::request_length(request))
        return out;
    const int function = byte_at(request, 1);
    const auto address = rtu::u16_at(request, 2);
    // This word is a count for most functions, but for 5 and 6 it is the value being written. Case
    // 5 therefore compares it with 0xFF00, and case 6 passes a count of 1 instead.
    const int quantity = rtu::u16_at(request, 4);
    const DataSpace space = space_of(function);
    // A read's values come with its whole reply.
    const bool read = function == 1 || function == 2 || function == 3 || function == 4 || function == 23;
    if (read) {
        const int expected = rtu::reply_length(request);
        // The size is compared before any byte of the reply is read, so an empty reply stops here.
        // The byte count must be the length less five: station, function, the count itself and two
        // CRC bytes. Two registers make a reply of 9 bytes with a count of 4.
        if (expected == 0 || reply.size() != expected || !rtu::crc_matches(reply) || byte_at(reply, 0) != byte_at(request, 0)
            || byte_at(reply, 1) != function || byte_at(reply, 2) != expected - 5)
            return out;
    }
    switch (function) {
    case 1: case 2:
        // Reply data starts at byte 3, after station, function and byte count.
        bits(out, space, reply, 3, address, quantity, false);
        break;
    case 3:
        holding(out, reply, 3, address, quantity, false);
        break;
    case 4:
        words(out, space, reply, 3, address, quantity);
        break;
    case 5: {
        RegisterValue v;
        v.address = address;
        v.value = quantity == 0xFF00 ? 1 : 0;
        v.space = space;
        v.written = true;
        out.push_back(v);
        break;
    }
    case 6:
        // The value follows the address directly at byte 4. A write to one word of a wider
        // register comes out as a part of it.
        holding(out, request, 4, address, 1, true);
        break;
    case 15:
        // Data of a multiple write starts at byte 7: station, function, address (2), quantity (2)
        // and byte count.
        bits(out, space, request, 7, address, quantity, true);
        break;
    case 16:
        holding(out, request, 7, address, quantity, true);
        break;
    case 23:
        // The read half goes in first, so text() shows it first. The write half has its own
        // address at byte 6 and count at byte 8, and its data starts at 11, after the byte count.
        holding(out, reply, 3, address, quantity, false);
        holding(out, request, 11, rtu::u16_at(request, 6), rtu::u16_at(request, 8), true);
        break;
    default:
        break;
    }
    return out;
}

QString address_text(DataSpace space, std::uint16_t address)
{
    if (space == DataSpace::Holding) {
        const QString name = register_name(address);
        return name.isEmpty() ? hex_address(address) : name;
    }
    return space_prefix(space) + u' ' + hex_address(address);
}

QString name(const RegisterValue &v)
{
    if (v.whole() || v.space != DataSpace::Holding)
        return address_text(v.space, v.address);
    // The part of the wider register that covers it, named by that register.
    const auto start = static_cast<std::uint16_t>(v.address - v.part);
    // Two-word registers get the words for high and low; others are numbered from 1, so part 2 of
    // 4 reads 3/4.
    QString part;
    if (v.parts == 2)
        part = v.part == 0 ? QCoreApplication::translate("FrameValues", "高字") : QCoreApplication::translate("FrameValues", "低字");
    else
        part = QCoreApplication::translate("FrameValues", "字 %1/%2").arg(v.part + 1).arg(v.parts);
    return address_text(DataSpace::Holding, start) + u'(' + part + u')';
}

QString value_text(const RegisterValue &v)
{
    // The text stays null for numeric values, which is how the two kinds are told apart. Parts of
    // a text register print as plain numbers.
    if (v.whole() && !v.text.isNull())
        return u'"' + v.text + u'"';
    return QString::number(v.value);
}

QString text(const std::vector<RegisterValue> &values)
{
    // Runs of one space and one direction: a run of bits is one group.
    QStringList halves;
    // Direction labels are added only when the list mixes reads and writes. An empty list gives
    // false here and an empty string at the end.
    const bool both = std::any_of(values.begin(), values.end(), [](const RegisterValue &v) { return v.written; })
        && std::any_of(values.begin(), values.end(), [](const RegisterValue &v) { return !v.written; });
    for (std::size_t i = 0; i < values.size();) {
        std::size_t j = i + 1;
        // Leaves j one past the last value of the run, which is where the next run starts.
        while (j < values.size() && values[j].space == values[i].space && values[j].written == values[i].written)
            ++j;
        const DataSpace space = values[i].space;
        QString run;
        if (space == DataSpace::Coil || space == DataSpace::DiscreteInput) {
            run = address_text(space, values[i].address);
            if (j - i > 1)
                run += u'…' + hex_address(values[j - 1].address);
            run += u'=';
            for (std::size_t k = i; k < j; ++k)
                run += values[k].value ? u'1' : u'0';
        } else {
            QStringList parts;
            for (std::size_t k = i; k < j; ++k) {
                // A run of input registers names its space once.
                const QString label = space == DataSpace::Holding || k == i ? name(values[k]) : hex_address(values[k].address);
                parts << label + u'=' + value_text(values[k]);
            }
            run = parts.join(QStringLiteral(", "));
        }
        if (both)
            run = (values[i].written ? QCoreApplication::translate("FrameValues", "写") : QCoreApplication::translate("FrameValues", "读")) + u' ' + run;
        halves << run;
        i = j;
    }
    return halves.join(QStringLiteral("; "));
}

} // namespace frame_values
