#pragma once
// The values a Modbus transaction carries, one by one: the registers a read
// returned or a write wrote (read as the register map gives them: 16 or 32
// bits, signed or not, identity registers as text), the coils and discrete
// inputs as bits with their addresses, input registers as input registers
// (the holding map does not name them), and both halves of function 23. A
// read or write that covers only part of a wider register carries the words
// it has, each marked as part of that register. Qt Core only.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

// Where a value lives on a node.
enum class DataSpace : std::uint8_t { Holding, Input, Coil, DiscreteInput };

struct RegisterValue {
    std::uint16_t address = 0;
    std::int64_t value = 0;
    int registers = 1;   // words it takes (1 for a bit)
    DataSpace space = DataSpace::Holding;
    bool written = false; // by a write (else read back)
    // A word of a wider register the frame carries only part of: which word
    // (0: the first, high word) of how many; -1 for a whole value.
    int part = -1;
    int parts = 0;
    QString text; // a text register read whole (the device name, versions)

    bool whole() const { return part < 0; }
    bool operator==(const RegisterValue &) const = default;
};

namespace frame_values {

// The space the addresses of a function code name (holding registers for
// functions 3, 6, 16 and 23).
DataSpace space_of(int function);
// The values of a request and the reply that answers it (writes need no
// reply: the request carries them). Empty for a request or reply that is
// not whole, an exception, or a function outside 1, 2, 3, 4, 5, 6, 15, 16, 23.
std::vector<RegisterValue> of(const QByteArray &request, const QByteArray &reply = {});

// "MAX_SPEED", "0x6010" off the map; "线圈 0x0010", "输入寄存器 0x0008".
QString address_text(DataSpace space, std::uint16_t address);
// The value's name: its address text, with the part it is ("MAX_SPEED(高字)").
QString name(const RegisterValue &v);
// The value alone: "-1000", "\"XQT518NW-1\"".
QString value_text(const RegisterValue &v);
// "MAX_SPEED=1000, WORK_MODE=5"; bits in a run as "线圈 0x0010…0x0019=1010";
// input registers as "输入寄存器 0x0008=1, 0x0009=2"; the halves of function
// 23 as "读 …; 写 …".
QString text(const std::vector<RegisterValue> &values);

} // namespace frame_values
