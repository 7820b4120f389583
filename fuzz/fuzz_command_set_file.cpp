// Feeds arbitrary bytes to the command set file reader. A file either loads
// (every record it announces and holds, the missing bytes of a cut record as
// zero) or fails with a FileFormatError naming why; the records that did load
// come back unchanged when written and read again.
#include "core/errors.h"
#include "model/command_set_file.h"

#include <cstdlib>

namespace {
void check(bool condition)
{
    if (!condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    std::vector<CommandRecord> records;
    bool complete = false;
    try {
        CommandSetReader reader = CommandSetReader::from_bytes(bytes);
        while (auto record = reader.next())
            records.push_back(*record);
        complete = true;
        check(records.size() == reader.count());
    } catch (const FileFormatError &) {
    }
    // No record is made up: each one takes at least its letter byte from the file.
    const qsizetype body = std::max<qsizetype>(0, bytes.size() - CommandSetFile::header_size);
    check(qsizetype(records.size()) <= (body + CommandSetFile::record_size - 1) / CommandSetFile::record_size);
    if (complete) {
        // Writing what was read and reading it back gives the same program.
        const QByteArray again = CommandSetFile::encode(records);
        check(again.size() == CommandSetFile::header_size + CommandSetFile::record_size * qsizetype(records.size()));
        check(CommandSetReader::from_bytes(again).read_all() == records);
    }
    return 0;
}
