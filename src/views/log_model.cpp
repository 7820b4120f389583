/*
 * Stores log lines as UTF-8 packed into large chunks and serves them as a flat list model,
 * optionally filtered and with decoded frame texts. Each line has a stored index that stays the
 * same until the model is cleared. While a filter is on, shown_ maps view rows to stored indices;
 * otherwise the two are equal. Decoded texts are not kept but worked out on request from the line
 * and, for a reply, the lines above it. Changing the filter, or decoding under a filter, rebuilds
 * the map inside a model reset.
 */
#include "views/log_model.h"

#include "model/frame_decoder.h"

namespace {
// Lines are packed into chunks of this size; a longer line gets a chunk of its own.
constexpr qsizetype chunk_capacity = 256 * 1024;
// A reply is paired with the request found at most this many lines above it.
constexpr std::size_t request_search_depth = 64;
// The decoded text starts at this column when the line is shorter (a request's
// trace line is 40 characters).
constexpr qsizetype decoded_column = 42;
} // namespace

LogModel::LogModel(QObject *parent) : QAbstractListModel(parent) {}

int LogModel::rowCount(const QModelIndex &parent) const
{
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

std::size_t LogModel::stored_of(int row) const
{
    // The row must already be checked against rowCount(), as nothing is checked here.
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
    const std::size_t index = stored_of(row);
    return decoded_at(index, text_at(index));
}

QString LogModel::shown_text(int row) const
{
    const QString text = line(row);
    const QString meaning = decoded(row);
    if (meaning.isEmpty())
        return text;
    // At least two spaces part the texts: a line of 10 or 40 characters is padded to 42, one of 50
    // to 52.
    return text.leftJustified(std::max(decoded_column, text.size() + 2)) + meaning;
}

QString LogModel::stored_line(int index) const
{
    if (index < 0 || index >= stored_count())
        return {};
    return text_at(static_cast<std::size_t>(index));
}

QString LogModel::text_at(std::size_t index) const
{
    const LineRef ref = lines_[index];
    const QByteArray &chunk = chunks_[ref.chunk];
    // No line lengths or separators are stored: a line ends where the next one in its chunk
    // starts, or at the chunk's end. After "abc" and "de" the offsets are 0 and 3 and the chunk
    // size is 5, giving the ranges 0 to 3 and 3 to 5.
    const bool next_in_same_chunk = index + 1 < lines_.size() && lines_[index + 1].chunk == ref.chunk;
    const qsizetype end = next_in_same_chunk ? lines_[index + 1].offset : chunk.size();
    return QString::fromUtf8(chunk.constData() + ref.offset, end - ref.offset);
}

QString LogModel::decoded_at(std::size_t index, const QString &text) const
{
    const auto frame = FrameDecoder::parse_trace_line(text);
    if (!frame)
        return {};
    if (frame->sent)
        return FrameDecoder::decode(*frame);
    // A reply answers the nearest frame above it when that one was a request;
    // status lines between the two are passed over.
    const std::size_t stop = index > request_search_depth ? index - request_search_depth : 0;
    for (std::size_t above = index; above-- > stop;) {
        const auto previous = FrameDecoder::parse_trace_line(text_at(above));
        if (!previous)
            continue;
        if (previous->sent)
            return FrameDecoder::decode(*frame, &previous->bytes);
        // The nearest frame is itself a reply, so no request is paired and the frame is decoded on
        // its own.
        break;
    }
    return FrameDecoder::decode(*frame);
}

// Takes a stored index, not a row, because it decides which lines get a row. The plain text is
// tried first, which spares decoding when it already matches.
bool LogModel::matches(std::size_t index, const QString &text) const
{
    if (text.contains(filter_, Qt::CaseInsensitive))
        return true;
    return decoding_ && decoded_at(index, text).contains(filter_, Qt::CaseInsensitive);
}

void LogModel::store(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    // A line is never split over two chunks. With 262000 bytes used, a line of 200 would pass the
    // 262144 limit and opens a new chunk.
    if (chunks_.empty() || chunks_.back().size() + bytes.size() > chunk_capacity) {
        chunks_.emplace_back();
        chunks_.back().reserve(std::max(chunk_capacity, bytes.size()));
    }
    QByteArray &chunk = chunks_.back();
    // The offset is the chunk's size before the append, so the line must be recorded first. It
    // fits 32 bits because a line joins a chunk only within the capacity, or starts a new one at
    // 0.
    lines_.push_back({static_cast<std::uint32_t>(chunks_.size() - 1), static_cast<std::uint32_t>(chunk.size())});
    chunk.append(bytes);
}

void LogModel::append_lines(const QStringList &lines)
{
    if (lines.isEmpty())
        return;
    if (!filtering()) {
        const int first = rowCount();
        // The last row is inclusive, hence the - 1. Without a filter each stored line is a row, so
        // storing has to happen between the begin and end calls.
        beginInsertRows(QModelIndex(), first, first + static_cast<int>(lines.size()) - 1);
        for (const QString &text : lines)
            store(text);
        endInsertRows();
        return;
    }
    // The lines are stored first: a reply's decoded text may need the request
    // stored just before it.
    const std::size_t first_new = lines_.size();
    for (const QString &text : lines)
        store(text);
    std::vector<std::uint32_t> passed;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const std::size_t index = first_new + static_cast<std::size_t>(i);
        if (matches(index, lines[i]))
            passed.push_back(static_cast<std::uint32_t>(index));
    }
    // The lines stay stored though none is shown, and a later filter change can bring them up.
    if (passed.empty())
        return;
    const int first = rowCount();
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(passed.size()) - 1);
    // New indices are larger than those already held, so shown_ stays in ascending order. With 20
    // rows shown and 3 lines passing, rows 20 to 22 are announced.
    shown_.insert(shown_.end(), passed.begin(), passed.end());
    endInsertRows();
}

void LogModel::clear()
{
    beginResetModel();
    // Swapping with an empty vector releases the memory, whereas clear() would keep the vector's
    // capacity. The filter and decoding settings remain in force.
    std::vector<QByteArray>().swap(chunks_);
    std::vector<LineRef>().swap(lines_);
    std::vector<std::uint32_t>().swap(shown_);
    endResetModel();
}

// Callers wrap this in a model reset, since it replaces the row mapping without announcing it. It
// goes through every stored line, decoding those whose plain text does not match while decoding is
// on.
void LogModel::rebuild_shown()
{
    std::vector<std::uint32_t>().swap(shown_);
    if (!filtering())
        return;
    for (std::size_t index = 0; index < lines_.size(); ++index)
        if (matches(index, text_at(index)))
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

void LogModel::set_decoding(bool on)
{
    if (on == decoding_)
        return;
    if (filtering()) {
        // What passes the filter may change with the decoded texts.
        beginResetModel();
        // Has to be set before the rebuild, because matches() reads it.
        decoding_ = on;
        rebuild_shown();
        endResetModel();
        return;
    }
    decoding_ = on;
    // Without a filter the rows and their plain text stay the same, so announcing the decoded role
    // is enough and no reset is needed. An empty model has no valid index to announce.
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1), {DecodedRole});
}
