#pragma once
// The lines of the log view. A session can log hundreds of thousands of lines
// (a status monitor alone writes several a second), so the lines are kept
// packed into large chunks with one small index entry per line, and turned
// into QStrings only when the view asks for the rows it paints.
//
// A line is either a status line, kept as its UTF-8 text, or a frame of the
// wire trace, kept as the frame itself: its direction and time of day in four
// bytes, then its bytes (4 + n bytes where its trace line takes 17 + 3n).
// The text of a frame's row is made from it when asked for, the same text the
// trace line would have been, so displaying, filtering, copying and saving see
// no difference between the two.
//
// A filter text hides the lines that do not contain it, and the polling switch
// the frames of the program's own polls: the rows are then the
// matching lines only, found through a list of their line numbers (four bytes
// per shown line). Decoding shows beside each frame of the trace what it
// means (FrameDecoder); the text is made when a row is asked for, never kept.
// Only frames are decoded: a status line is never taken for one, whatever it
// looks like.
#include "modbus/trace_frame.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

// A frame's line in the log: its trace line, without the space after the
// prefix when nothing came back (the log's lines carry no white space at
// their ends).
QString log_line(const TraceFrame &frame);

// One entry of the log: a status line or a frame of the trace.
struct LogEntry {
    std::variant<QString, TraceFrame> value;

    LogEntry() = default;
    explicit LogEntry(const QString &text) : value(text) {}
    explicit LogEntry(const TraceFrame &frame) : value(frame) {}

    bool is_frame() const { return std::holds_alternative<TraceFrame>(value); }
    // The frame; only for a frame entry.
    const TraceFrame &frame() const { return std::get<TraceFrame>(value); }
    // The line as shown: the status line, or the frame's trace line.
    QString text() const { return is_frame() ? log_line(frame()) : std::get<QString>(value); }
};
Q_DECLARE_METATYPE(LogEntry)

class LogModel : public QAbstractListModel {
    Q_OBJECT
public:
    // The decoded text of a row (empty for a line that is not a frame, or
    // with decoding off).
    static constexpr int DecodedRole = Qt::UserRole + 1;

    explicit LogModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The text of one row, as logged (a frame's as its trace line).
    QString line(int row) const;
    // What decoding says of one row.
    QString decoded(int row) const;
    // One row as shown: the line, and with decoding on its decoded text
    // beside it, in a column of its own for a fixed-width font.
    QString shown_text(int row) const;

    // Every line held, shown or not.
    int stored_count() const { return static_cast<int>(lines_.size()); }
    QString stored_line(int index) const;
    // The frame of a line held (by its place among all lines, as
    // stored_line), or none for a status line. Only the time of day is kept:
    // the frame's time is that time of day on the date of the first frame
    // stored, so log_line of it is the line's text.
    std::optional<TraceFrame> frame_at(std::size_t index) const;

    // Appends the entries; those that pass the filter become new rows,
    // announced to the view as one insertion.
    void append_entries(const QList<LogEntry> &entries);
    // The same for status lines.
    void append_lines(const QStringList &lines);
    // Removes every line and releases the storage.
    void clear();

    // Shows only the lines containing text (case-insensitive); empty shows all.
    void set_filter(const QString &text);
    QString filter() const { return filter_; }
    void set_decoding(bool on);
    bool decoding() const { return decoding_; }
    // Hides the frames of the program's own polls (see TraceOrigin).
    void set_hides_polling(bool on);
    bool hides_polling() const { return hides_polling_; }

private:
    struct LineRef {
        std::uint32_t chunk;
        std::uint32_t offset; // frame_flag set for a frame
    };
    // Marks a frame's LineRef. Offsets stay below the chunk capacity: a line
    // longer than a chunk gets one of its own, at offset 0.
    static constexpr std::uint32_t frame_flag = 0x80000000u;
    static constexpr std::uint32_t offset_mask = ~frame_flag;

    void store(const QString &text);
    void store(const TraceFrame &frame);
    void store(const LogEntry &entry);
    // Room for size bytes at the end of the last chunk; the offset they go to.
    std::uint32_t reserve_room(qsizetype size);
    template<typename List>
    void append_all(const List &items);
    bool filtering() const { return !filter_.isEmpty() || hides_polling_; }
    std::size_t stored_of(int row) const;
    bool is_frame(std::size_t index) const { return (lines_[index].offset & frame_flag) != 0; }
    // Where a line's bytes start in its chunk and how many there are.
    const char *bytes_of(std::size_t index, qsizetype *size) const;
    QString text_at(std::size_t index) const;
    QString decoded_at(std::size_t index) const;
    bool matches(std::size_t index) const;
    void rebuild_shown();

    std::vector<QByteArray> chunks_;
    std::vector<LineRef> lines_;
    std::vector<std::uint32_t> shown_; // line numbers of the rows, while filtering
    QString filter_;
    bool decoding_ = false;
    bool hides_polling_ = false;
    // Local midnight of the day of the first frame stored: the date frame_at
    // gives its frames.
    std::optional<std::chrono::system_clock::time_point> frame_day_;
};
