/*
 * Turns command records into the bytes of a command set file and back. A file is a NUL-padded
 * magic text, a 32-bit record count and the records, with numbers low byte first. Constructing a
 * reader consumes magic and count; next(), read_all() and read_complete() then advance the same
 * device and the same read_ counter, so each goes on where the last stopped. They differ on a file
 * that ends early: next() and read_all() throw, read_complete() returns what it has and flags it.
 */
#include "model/command_set_file.h"

#include "core/errors.h"
#include "core/whole_file.h"
#include "model/decimal.h"

#include <QBuffer>
#include <QFile>

namespace {
std::string text(const QString &s) { return s.toStdString(); }
} // namespace

CommandRecord CommandSetFile::make_record(const QString &letter, int option, const QString &value_text)
{
    // The letter is stored in one byte, hence the limit of 255.
    if (letter.size() != 1 || letter[0].unicode() > 255)
        throw RangeError(text(QStringLiteral("command letter \"%1\" is not one character with a code up to 255")
                                  .arg(letter)));
    if (option < 0 || option > 255)
        throw RangeError(text(QStringLiteral("option number %1 is outside 0..255").arg(option)));
    const auto value = parse_decimal(value_text);
    // The empty result of a failed parse must be ruled out before the value is read.
    if (!value || *value < 0 || *value > 65535)
        throw RangeError(text(QStringLiteral("data value \"%1\" is not a whole number from 0 to 65535").arg(value_text)));
    return CommandRecord{std::uint8_t(letter[0].unicode()), std::uint8_t(option), std::uint16_t(*value)};
}

QByteArray CommandSetFile::encode(const std::vector<CommandRecord> &records)
{
    QByteArray out(magic_text, sizeof magic_text - 1);
    out.append(magic_size - out.size(), '\0');
    const auto count = std::uint32_t(records.size());
    // 258 records give 02 01 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        out.append(char((count >> shift) & 0xFF));
    for (const CommandRecord &r : records) {
        out.append(char(r.letter));
        out.append(char(r.option));
        out.append(char(r.value & 0xFF));
        out.append(char(r.value >> 8));
    }
    return out;
}

void CommandSetFile::save(const QString &path, const std::vector<CommandRecord> &records)
{
    if (const QString reason = write_whole_file(path, encode(records)); !reason.isEmpty())
        throw AppError(text(QStringLiteral("cannot write command set file %1: %2").arg(path, reason)));
}

CommandSetReader CommandSetReader::open(const QString &path)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        throw AppError(text(QStringLiteral("cannot open command set file %1: %2").arg(path, file->errorString())));
    return CommandSetReader(std::move(file));
}

CommandSetReader CommandSetReader::from_bytes(const QByteArray &bytes)
{
    auto buffer = std::make_unique<QBuffer>();
    // QBuffer refuses new data while open, so this comes before open().
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    return CommandSetReader(std::move(buffer));
}

CommandSetReader::CommandSetReader(std::unique_ptr<QIODevice> device) : device_(std::move(device))
{
    QByteArray magic = read_up_to(CommandSetFile::magic_size);
    // Dropping the padding leaves the bare text to compare; a magic text without padding passes
    // too.
    while (magic.endsWith('\0'))
        magic.chop(1);
    if (magic != QByteArrayView(CommandSetFile::magic_text))
        throw FileFormatError(text(CommandSetFile::tr("文件头不匹配，可能不是有效的cmds文件。")));
    const QByteArray count = read_up_to(4);
    // With fewer than four bytes left, the absent high bytes count as zero.
    for (qsizetype i = 0; i < count.size(); ++i)
        count_ |= std::uint32_t(std::uint8_t(count[i])) << (8 * i);
}

CommandSetReader::CommandSetReader(CommandSetReader &&) noexcept = default;
CommandSetReader &CommandSetReader::operator=(CommandSetReader &&) noexcept = default;
CommandSetReader::~CommandSetReader() = default;

QByteArray CommandSetReader::read_up_to(qint64 size)
{
    QByteArray out;
    // One read may return less than asked, so it repeats until the size is reached; an empty chunk
    // (end or error) ends it short.
    while (out.size() < size) {
        const QByteArray chunk = device_->read(size - out.size());
        if (chunk.isEmpty())
            break;
        out += chunk;
    }
    return out;
}

std::optional<CommandRecord> CommandSetReader::next()
{
    // Bytes after the announced records are never read.
    if (read_ >= count_)
        return std::nullopt;
    const QByteArray bytes = read_up_to(CommandSetFile::record_size);
    if (bytes.isEmpty())
        throw FileFormatError(text(QStringLiteral("the command set file ends at record %1 of the %2 it announces")
                                       .arg(read_ + 1)
                                       .arg(count_)));
    ++read_;
    // A record cut short is filled with zeros: 41 05 E8 gives option 5 and value 232. Only one
    // with no bytes at all throws.
    auto byte = [&](int i) { return i < bytes.size() ? std::uint8_t(bytes[i]) : std::uint8_t(0); };
    return CommandRecord{byte(0), byte(1), std::uint16_t(byte(2) | (byte(3) << 8))};
}

std::vector<CommandRecord> CommandSetReader::read_all()
{
    std::vector<CommandRecord> out;
    while (auto record = next())
        out.push_back(*record);
    return out;
}

CommandSetReader::Contents CommandSetReader::read_complete()
{
    Contents out;
    while (read_ < count_) {
        const QByteArray bytes = read_up_to(CommandSetFile::record_size);
        // Unlike next(), a partial record is dropped here, not filled up.
        if (bytes.size() < CommandSetFile::record_size) {
            out.truncated = true;
            break;
        }
        ++read_;
        out.records.push_back(
            CommandRecord{std::uint8_t(bytes[0]), std::uint8_t(bytes[1]),
                          std::uint16_t(std::uint8_t(bytes[2]) | (std::uint8_t(bytes[3]) << 8))});
    }
    return out;
}
