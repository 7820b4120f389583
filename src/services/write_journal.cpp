/*
 * Sorts the writes of an operation by their replies into units, a skipped list or nothing. Open
 * journals form a stack per thread: construction puts one on top and destruction brings back the
 * outer one, so they must end in reverse order on the thread that made them. The static calls
 * reach only the top journal, and unit() and optional_next() must come before the writes they
 * describe.
 */
#include "services/write_journal.h"

#include "model/register_names.h"

#include <utility>

namespace rtu = modbus_rtu;

namespace {
thread_local WriteJournal *open_journal = nullptr;
}

bool WriteJournal::Unit::acknowledged() const
{
    return first_failed() == nullptr;
}

const WriteJournal::Write *WriteJournal::Unit::first_failed() const
{
    for (const Write &w : writes)
        if (w.reply != rtu::WriteReply::Echo)
            return &w;
    return nullptr;
}

WriteJournal::WriteJournal() : outer_(open_journal)
{
    open_journal = this;
}

WriteJournal::~WriteJournal()
{
    open_journal = outer_;
}

WriteJournal *WriteJournal::current()
{
    return open_journal;
}

void WriteJournal::plan(int units)
{
    if (open_journal)
        open_journal->planned_ = units;
}

void WriteJournal::unit(const QString &label)
{
    if (!open_journal)
        return;
    open_journal->explicit_units_ = true;
    open_journal->units_.push_back(Unit{label, {}});
}

void WriteJournal::optional_next()
{
    if (open_journal)
        open_journal->optional_next_ = true;
}

void WriteJournal::note(int node, std::uint16_t address, const QByteArray &request, const QByteArray &reply,
                        bool reply_expected)
{
    WriteJournal *j = open_journal;
    if (!j)
        return;
    const rtu::WriteOutcome outcome = rtu::classify_write_reply(request, reply);
    Write write{node, address, outcome.kind, outcome.exception_code, false};
    write.garbled = outcome.kind == rtu::WriteReply::Invalid && reply.size() == rtu::write_reply_size &&
                    !rtu::crc_matches(reply);
    // Taken and cleared before the returns below, so the mark covers exactly one write, even one
    // whose silence was expected, and cannot spill over to a later one.
    const bool optional = std::exchange(j->optional_next_, false);
    // Silence that was expected (the node has just left this id) and an
    // optional register are no step of the operation.
    if (!reply_expected)
        return;
    if (optional) {
        if (write.reply != rtu::WriteReply::Echo)
            j->skipped_ << register_name(address);
        return;
    }
    // Three writes without unit() make three units; after unit() all three join the last one.
    if (!j->explicit_units_ || j->units_.empty())
        j->units_.push_back(Unit{register_name(address), {}});
    j->units_.back().writes.push_back(write);
}

int WriteJournal::acknowledged() const
{
    int n = 0;
    // A unit without writes passes acknowledged(), since nothing in it failed, so it is left out
    // here: units with two echoed, no, and one refused write count as 1.
    for (const Unit &u : units_)
        if (!u.writes.empty() && u.acknowledged())
            ++n;
    return n;
}

int WriteJournal::writes() const
{
    int n = 0;
    for (const Unit &u : units_)
        n += static_cast<int>(u.writes.size());
    return n;
}

std::optional<std::size_t> WriteJournal::first_failed_unit() const
{
    for (std::size_t i = 0; i < units_.size(); ++i)
        if (!units_[i].acknowledged())
            return i;
    return std::nullopt;
}
