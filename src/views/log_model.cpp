#include "views/log_model.h"

namespace {
// Lines are packed into chunks of this size; a longer line gets a chunk of its own.
constexpr qsizetype chunk_capacity = 256 * 1024;
} // namespace

LogModel::LogModel(QObject *parent) : QAbstractListModel(parent) {}

int LogModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

QVariant LogModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount())
        return {};
    return role == Qt::DisplayRole ? QVariant(line(index.row())) : QVariant();
}

Qt::ItemFlags LogModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

QString LogModel::line(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    const LineRef ref = lines_[static_cast<std::size_t>(row)];
    const QByteArray &chunk = chunks_[ref.chunk];
    const bool next_in_same_chunk = static_cast<std::size_t>(row) + 1 < lines_.size()
        && lines_[static_cast<std::size_t>(row) + 1].chunk == ref.chunk;
    const qsizetype end = next_in_same_chunk ? lines_[static_cast<std::size_t>(row) + 1].offset : chunk.size();
    return QString::fromUtf8(chunk.constData() + ref.offset, end - ref.offset);
}

void LogModel::store(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    if (chunks_.empty() || chunks_.back().size() + bytes.size() > chunk_capacity) {
        chunks_.emplace_back();
        chunks_.back().reserve(std::max(chunk_capacity, bytes.size()));
    }
    QByteArray &chunk = chunks_.back();
    lines_.push_back({static_cast<std::uint32_t>(chunks_.size() - 1), static_cast<std::uint32_t>(chunk.size())});
    chunk.append(bytes);
}

void LogModel::append_lines(const QStringList &lines)
{
    if (lines.isEmpty())
        return;
    const int first = rowCount();
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(lines.size()) - 1);
    for (const QString &text : lines)
        store(text);
    endInsertRows();
}

void LogModel::clear()
{
    beginResetModel();
    std::vector<QByteArray>().swap(chunks_);
    std::vector<LineRef>().swap(lines_);
    endResetModel();
}
