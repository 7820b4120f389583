/*
 * Packs status texts and trace frames as bytes at the end of the last chunk, one LineRef per line,
 * and turns them back into text, frames or decoded meanings on request. View rows and stored
 * indexes are two different numberings: the public row methods check the row and go through
 * stored_of, and the private readers take stored indexes. shown_ counts only while a filter or the
 * polling switch is on; otherwise a row number is the stored index itself. Appending stores the
 * lines first or announces them first depending on that state. The setters that change which lines
 * pass do so inside a model reset.
 */
#include "views/log/log_model.h"

#include "model/frame_decoder.h"

#include <algorithm>
#include <cstring>

namespace {
// Lines are packed into chunks of this size; a longer line gets a chunk of its own.
constexpr qsizetype chunk_capacity = 256 * 1024;
// A reply is paired with the request found at most this many lines above it.
constexpr std::size_t request_search_depth = 64;
// The decoded text starts at this column when the line is shorter (a request's
// trace line is 40 characters).
constexpr qsizetype decoded_column = 42;

// A frame's bytes follow a head of four bytes: its time of day in
// milliseconds (below 2^27), its origin in the three bits above, and in the
// top bit whether it was sent.
constexpr qsizetype frame_head_size = 4;
// A day has 86,400,000 milliseconds, which fits below 2^27 (134,217,728), so the time never
// reaches the origin bits 27 to 29. Bit 31 is the direction.
constexpr std::uint32_t head_sent_bit = 0x80000000u;
constexpr int head_origin_shift = 27;
constexpr std::uint32_t head_origin_mask = 0x7u << head_origin_shift;
constexpr std::uint32_t head_ms_mask = (1u << head_origin_shift) - 1;

struct FrameHead {
    std::uint32_t ms;
    bool sent;
    TraceOrigin origin;
};

// The reverse of the packing in store. For example 0x880003E8 reads as sent, origin 1 and 1000 ms,
// one second after midnight.
FrameHead read_head(const char *bytes)
{
    std::uint32_t word = 0;
    // A frame can start at any offset in its chunk, so the word is copied out rather than read
    // through a pointer that may be misaligned. The byte order is the machine's own, as store
    // wrote it.
    std::memcpy(&word, bytes, frame_head_size);
    return {word & head_ms_mask, (word & head_sent_bit) != 0,
            static_cast<TraceOrigin>((word & head_origin_mask) >> head_origin_shift)};
}

const QString &sent_prefix()
{
    static const QString prefix = QStringLiteral(">>>");
    return prefix;
}

const QString &received_prefix()
{
    static const QString prefix = QStringLiteral("<<<");
    return prefix;
}
} // namespace

// A line's offset in its chunk leaves the frame flag free.
static_assert(chunk_capacity <= 0x7FFFFFFF);

// text_at repeats this trimming for stored frames; the two must agree, or a recorded line would
// differ from the same line in the view.
QString log_line(const TraceFrame &frame)
{
    QString text = frame.text();
    if (frame.bytes.isEmpty() && text.endsWith(u' '))
        text.chop(1);
    return text;
}

LogModel::LogModel(QObject *parent) : QAbstractListModel(parent) {}

int LogModel::rowCount(const QModelIndex &parent) const
{
    // A list's rows have no children, so a valid parent has no rows.
    if (parent.isValid())
        return 0;
    return static_cast<int>(filtering() ? shown_.size() : lines_.size());
}

QVariant LogModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount())
        return {};
    if (role == Qt::DisplayRole)
        return line(index.row());
    if (role == DecodedRole)
        return decoded(index.row());
    return {};
}

Qt::ItemFlags LogModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

// Maps a view row to its place among all lines. With shown_ holding 4 and 9, row 1 gives 9. The
// row is not checked here; callers compare it with rowCount first.
std::size_t LogModel::stored_of(int row) const
{
    return filtering() ? shown_[static_cast<std::size_t>(row)] : static_cast<std::size_t>(row);
}

QString LogModel::line(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    return text_at(stored_of(row));
}

QString LogModel::decoded(int row) const
{
    if (!decoding_ || row < 0 || row >= rowCount())
        return {};
    return decoded_at(stored_of(row));
}

QString LogModel::shown_text(int row) const
{
    const QString text = line(row);
    const QString meaning = decoded(row);
    if (meaning.isEmpty())
        return text;
    // The padding keeps at least two spaces before the meaning. A 30-character line is padded to
    // column 42, a 50-character one to column 52.
    return text.leftJustified(std::max(decoded_column, text.size() + 2)) + meaning;
}

QString LogModel::stored_line(int index) const
{
    if (index < 0 || index >= stored_count())
        return {};
    return text_at(static_cast<std::size_t>(index));
}

const char *LogModel::bytes_of(std::size_t index, qsizetype *size) const
{
    const LineRef ref = lines_[index];
    const QByteArray &chunk = chunks_[ref.chunk];
    const bool next_in_same_chunk = index + 1 < lines_.size() && lines_[index + 1].chunk == ref.chunk;
    // The frame flag shares the offset's word and has to be masked off before any arithmetic.
    const qsizetype begin = ref.offset & offset_mask;
    const qsizetype end = next_in_same_chunk ? (lines_[index + 1].offset & offset_mask) : chunk.size();
    *size = end - begin;
    return chunk.constData() + begin;
}

QString LogModel::text_at(std::size_t index) const
{
    qsizetype size = 0;
    const char *bytes = bytes_of(index, &size);
    if (!is_frame(index))
        return QString::fromUtf8(bytes, size);
    const FrameHead head = read_head(bytes);
    // fromRawData wraps the stored bytes without copying them, so the array must not outlive the
    // chunk.
    QString text = TraceFrame::line(QTime::fromMSecsSinceStartOfDay(static_cast<int>(head.ms)),
                                    head.sent ? sent_prefix() : received_prefix(),
                                    QByteArray::fromRawData(bytes + frame_head_size, size - frame_head_size));
    if (size == frame_head_size && text.endsWith(u' '))
        text.chop(1); // nothing came back: no space after the prefix, as log_line
    return text;
}

std::optional<TraceFrame> LogModel::frame_at(std::size_t index) const
{
    if (index >= lines_.size() || !is_frame(index))
        return std::nullopt;
    qsizetype size = 0;
    const char *bytes = bytes_of(index, &size);
    const FrameHead head = read_head(bytes);
    TraceFrame frame;
    frame.sent = head.sent;
    frame.origin = head.origin;
    // A deep copy, unlike in text_at: the returned frame stays valid after the log is appended to
    // or cleared.
    frame.bytes = QByteArray(bytes + frame_head_size, size - frame_head_size);
    // frame_day_ has a value whenever a frame is stored: the first frame sets it, and clear drops
    // it together with the lines.
    frame.time = *frame_day_ + std::chrono::milliseconds(head.ms);
    return frame;
}

QString LogModel::decoded_at(std::size_t index) const
{
    const auto frame = frame_at(index);
    if (!frame)
        return {};
    if (frame->sent)
        return FrameDecoder::decode(*frame);
    // A reply answers the nearest frame above it when that one was a request;
    // status lines between the two are passed over.
    const std::size_t stop = index > request_search_depth ? index - request_search_depth : 0;
    for (std::size_t above = index; above-- > stop;) {
        const auto previous = frame_at(above);
        if (!previous)
            continue;
        if (previous->sent)
            return FrameDecoder::decode(*frame, &previous->bytes);
        // The nearest frame was itself received, so no request is known for this one and it is
        // decoded alone.
        break;
    }
    return FrameDecoder::decode(*frame);
}

// The cheap tests come first: the origin is read from the head without making any text, and
// decoding is tried only when the line's own text does not match. Status lines have no origin, so
// the polling switch never hides them.
bool LogModel::matches(std::size_t index) const
{
    if (hides_polling_ && is_frame(index)) {
        qsizetype size = 0;
        if (read_head(bytes_of(index, &size)).origin != TraceOrigin::User)
            return false;
    }
    if (filter_.isEmpty())
        return true;
    if (text_at(index).contains(filter_, Qt::CaseInsensitive))
        return true;
    return decoding_ && decoded_at(index).contains(filter_, Qt::CaseInsensitive);
}

// May add a chunk, so callers must take the chunk number after this call. With 262,100 bytes used,
// a request for 100 would pass 262,144 and gets a new chunk at offset 0.
std::uint32_t LogModel::reserve_room(qsizetype size)
{
    if (chunks_.empty() || chunks_.back().size() + size > chunk_capacity) {
        chunks_.emplace_back();
        // Reserving the whole chunk at once spares the repeated growing and copying that small
        // appends would cause.
        chunks_.back().reserve(std::max(chunk_capacity, size));
    }
    return static_cast<std::uint32_t>(chunks_.back().size());
}

void LogModel::store(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    const std::uint32_t offset = reserve_room(bytes.size());
    // The LineRef takes its offset from before the append, so it points at the line's first byte.
    // An empty text still gets its LineRef, with a length of zero.
    lines_.push_back({static_cast<std::uint32_t>(chunks_.size() - 1), offset});
    chunks_.back().append(bytes);
}

void LogModel::store(const TraceFrame &frame)
{
    const std::uint32_t ms = static_cast<std::uint32_t>(TraceFrame::time_of_day(frame.time).msecsSinceStartOfDay());
    // The first frame since construction or clear fixes the date: its time, cut to milliseconds,
    // less its time of day gives local midnight.
    if (!frame_day_)
        frame_day_ = std::chrono::floor<std::chrono::milliseconds>(frame.time) - std::chrono::milliseconds(ms);
    const std::uint32_t word = ms | (static_cast<std::uint32_t>(frame.origin) << head_origin_shift)
                               | (frame.sent ? head_sent_bit : 0u);
    char head[frame_head_size];
    std::memcpy(head, &word, frame_head_size);
    const std::uint32_t offset = reserve_room(frame_head_size + frame.bytes.size());
    lines_.push_back({static_cast<std::uint32_t>(chunks_.size() - 1), offset | frame_flag});
    chunks_.back().append(head, frame_head_size).append(frame.bytes);
}

void LogModel::store(const LogEntry &entry)
{
    if (entry.is_frame())
        store(entry.frame());
    else
        store(std::get<QString>(entry.value));
}

// Takes one of two routes, because rowCount reads lines_ without a filter and shown_ with one. Qt
// needs beginInsertRows called before rowCount changes, so the announcement must precede whichever
// vector is growing.
template<typename List>
void LogModel::append_all(const List &items)
{
    if (items.isEmpty())
        return;
    if (!filtering()) {
        const int first = rowCount();
        // The range is inclusive: three items after 10 rows become rows 10 to 12.
        beginInsertRows(QModelIndex(), first, first + static_cast<int>(items.size()) - 1);
        for (const auto &item : items)
            store(item);
        endInsertRows();
        return;
    }
    // The lines are stored first: a reply's decoded text may need the request
    // stored just before it.
    const std::size_t first_new = lines_.size();
    for (const auto &item : items)
        store(item);
    std::vector<std::uint32_t> passed;
    for (std::size_t index = first_new; index < lines_.size(); ++index)
        if (matches(index))
            passed.push_back(static_cast<std::uint32_t>(index));
    // Everything was filtered out: the lines stay stored, but the view has nothing to hear about.
    if (passed.empty())
        return;
    const int first = rowCount();
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(passed.size()) - 1);
    shown_.insert(shown_.end(), passed.begin(), passed.end());
    endInsertRows();
}

void LogModel::append_entries(const QList<LogEntry> &entries) { append_all(entries); }

void LogModel::append_lines(const QStringList &lines) { append_all(lines); }

// Swapping with empty vectors gives the memory back, which vector::clear would not do. The filter,
// polling and decoding settings stay as they are.
void LogModel::clear()
{
    beginResetModel();
    frame_day_.reset();
    std::vector<QByteArray>().swap(chunks_);
    std::vector<LineRef>().swap(lines_);
    std::vector<std::uint32_t>().swap(shown_);
    endResetModel();
}

// Tests every stored line again, so its cost grows with the log. Callers run it inside a model
// reset, since it changes the rows without announcing them.
void LogModel::rebuild_shown()
{
    std::vector<std::uint32_t>().swap(shown_);
    if (!filtering())
        return;
    for (std::size_t index = 0; index < lines_.size(); ++index)
        if (matches(index))
            shown_.push_back(static_cast<std::uint32_t>(index));
}

void LogModel::set_filter(const QString &text)
{
    if (text == filter_)
        return;
    beginResetModel();
    filter_ = text;
    rebuild_shown();
    endResetModel();
}

void LogModel::set_hides_polling(bool on)
{
    if (on == hides_polling_)
        return;
    beginResetModel();
    hides_polling_ = on;
    rebuild_shown();
    endResetModel();
}

void LogModel::set_decoding(bool on)
{
    if (on == decoding_)
        return;
    if (filtering()) {
        // What passes the filter may change with the decoded texts.
        beginResetModel();
        decoding_ = on;
        rebuild_shown();
        endResetModel();
        return;
    }
    decoding_ = on;
    // Without filtering the rows stay the same and only their decoded texts change, so the
    // selection and position survive, which a reset would not allow.
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1), {DecodedRole});
}
