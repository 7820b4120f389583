#pragma once
// Command set files (.cmds): a program as the controller stores it, one record
// of command letter, option number and data value per table row.
//
//   offset 0   64 bytes  "zorv command set file" followed by zero bytes
//   offset 64   4 bytes  number of records, unsigned little-endian
//   offset 68   4 bytes per record: letter code, option number, value (unsigned
//                        16-bit little-endian)
//
// The reader is lenient where the format allows it: a header may be cut after
// its text, and a count, option or value cut short reads its missing bytes as
// zero; only a record without its letter byte ends a load with a failure.
#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QIODevice;

struct CommandRecord {
    std::uint8_t letter = 0; // character code of the command letter
    std::uint8_t option = 0; // option number
    std::uint16_t value = 0; // data value

    friend bool operator==(const CommandRecord &, const CommandRecord &) = default;
};

class CommandSetFile {
    Q_DECLARE_TR_FUNCTIONS(CommandSetFile)
public:
    static constexpr char magic_text[] = "zorv command set file"; // 21 bytes
    static constexpr int magic_size = 64;
    static constexpr int header_size = magic_size + 4;
    static constexpr int record_size = 4;

    // A record from a row's letter, option number and data text (a decimal
    // whole number, blanks and a sign allowed). Throws RangeError when the letter
    // is not one character with a code up to 255, the option is outside 0..255
    // or the text is not a whole number from 0 to 65535.
    static CommandRecord make_record(const QString &letter, int option, const QString &value_text);

    // The file's bytes for the records.
    static QByteArray encode(const std::vector<CommandRecord> &records);

    // Writes the file through a temporary beside it that replaces the target
    // only once it is complete, so a failed save leaves an existing file as it
    // was. Throws AppError with the reason.
    static void save(const QString &path, const std::vector<CommandRecord> &records);
};

// Reads a command set file record by record, so that a caller can hand each one
// on as it comes. The header is read and checked when the reader is made.
class CommandSetReader {
public:
    // Opens the file for reading: throws AppError when it cannot be opened and
    // FileFormatError when its header does not match.
    static CommandSetReader open(const QString &path);
    // The same over bytes in memory.
    static CommandSetReader from_bytes(const QByteArray &bytes);

    CommandSetReader(CommandSetReader &&) noexcept;
    CommandSetReader &operator=(CommandSetReader &&) noexcept;
    ~CommandSetReader();

    // The number of records the file announces.
    std::uint32_t count() const { return count_; }
    // The next record, or none once every announced record has been read.
    // Throws FileFormatError when the file ends before a record's letter byte.
    std::optional<CommandRecord> next();
    // All remaining records (throws as next() does).
    std::vector<CommandRecord> read_all();

    // The remaining records that the file holds in full, and whether it ends
    // before the last record its count announces is complete (a record cut
    // inside is left out then). Never throws for a short file.
    struct Contents {
        std::vector<CommandRecord> records;
        bool truncated = false;
    };
    Contents read_complete();

private:
    explicit CommandSetReader(std::unique_ptr<QIODevice> device);
    QByteArray read_up_to(qint64 size);

    std::unique_ptr<QIODevice> device_;
    QString name_;
    std::uint32_t count_ = 0;
    std::uint32_t read_ = 0;
};
