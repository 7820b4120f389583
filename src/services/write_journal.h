#pragma once
// What became of every write of one controller operation, as the controller
// answered it. The driver notes each write exchange in the journal that is
// open on the calling thread (an operation runs on one thread from its first
// frame to its last); without an open journal nothing is noted.
//
// An operation counts in units the user knows (a parameter, a program row):
// it may say how many it means to make (plan) and where each begins (unit).
// Without units, each write is one unit named after its register. A unit is
// acknowledged when every write in it came back as its echo.
#include "modbus/modbus_rtu.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

class WriteJournal {
public:
    struct Write {
        int node = 0;
        std::uint16_t address = 0;
        modbus_rtu::WriteReply reply = modbus_rtu::WriteReply::None;
        std::uint8_t exception_code = 0;
        bool garbled = false; // the right length with a wrong CRC
    };
    struct Unit {
        QString label;
        std::vector<Write> writes;
        bool acknowledged() const;
        // The first write that was not echoed, if any.
        const Write *first_failed() const;
    };

    WriteJournal();
    ~WriteJournal();
    WriteJournal(const WriteJournal &) = delete;
    WriteJournal &operator=(const WriteJournal &) = delete;

    // The journal open on this thread, or none.
    static WriteJournal *current();

    // What the open journal is told; each does nothing without one.
    static void plan(int units);
    static void unit(const QString &label);
    // The next write may go unanswered without failing the operation (a
    // register not every model has); one that does is listed as skipped.
    static void optional_next();
    static void note(int node, std::uint16_t address, const QByteArray &request, const QByteArray &reply,
                     bool reply_expected);

    std::optional<int> planned() const { return planned_; }
    const std::vector<Unit> &units() const { return units_; }
    // Whether the operation marked its steps itself.
    bool explicit_units() const { return explicit_units_; }
    int acknowledged() const;
    int writes() const;
    // The first unit with a write that was not echoed, and its index.
    std::optional<std::size_t> first_failed_unit() const;
    // Optional writes that were not echoed, by register name.
    const QStringList &skipped() const { return skipped_; }

private:
    WriteJournal *outer_;
    std::optional<int> planned_;
    std::vector<Unit> units_;
    bool explicit_units_ = false;
    bool optional_next_ = false;
    QStringList skipped_;
};
