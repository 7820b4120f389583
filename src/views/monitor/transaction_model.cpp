/*
 * Holds the latest transactions as table rows and decides which of them the filter lets through.
 * append() drops rows from the front before adding at the back, announcing both steps so that the
 * filter and the view follow. data() turns a stored transaction into text when asked, and negative
 * fields become empty cells. The filter reads the transactions through at() instead of the cells'
 * text.
 */
#include "views/monitor/transaction_model.h"

#include "model/frame_decoder.h"
#include "modbus/trace_frame.h"

#include <QBrush>
#include <QColor>

TransactionModel::TransactionModel(int capacity, QObject *parent) : QAbstractTableModel(parent), capacity_(capacity) {}

int TransactionModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent means a cell, and the cells of a table have no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TransactionModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant TransactionModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Time: return tr("时间");
    case Node: return tr("节点");
    case Function: return tr("功能");
    case Register: return tr("寄存器");
    case Values: return tr("值");
    case ReplyMs: return tr("应答 ms");
    case Status: return tr("状态");
    default: return {};
    }
}

QVariant TransactionModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size()))
        return {};
    const BusTransaction &t = rows_[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case Time: return TraceFrame::time_of_day(t.time).toString(QStringLiteral("HH:mm:ss.zzz"));
        case Node: return t.node < 0 ? QVariant() : QVariant(t.node);
        case Function: return t.function < 0 ? QString() : FrameDecoder::function_name(static_cast<std::uint8_t>(t.function));
        case Register:
            // The number of registers is added from two up: a count of 2 appends ×2, a count of 1
            // nothing.
            return t.address < 0 ? QString() : t.register_text() + (t.count > 1 ? QStringLiteral(" ×%1").arg(t.count) : QString());
        case Values: return t.values_text();
        case ReplyMs: return t.reply_text();
        case Status: return status_text(t.status);
        default: return {};
        }
    }
    if (role == Qt::ToolTipRole) {
        QString tip = QStringLiteral(">>> %1\n<<< %2").arg(QString::fromLatin1(t.request.toHex(' ').toUpper()),
                                                           QString::fromLatin1(t.reply.toHex(' ').toUpper()));
        // The values come first in the tip of their own column, where the cell may be too narrow
        // for them.
        if (index.column() == Values && !t.values.empty())
            tip = t.values_text() + u'\n' + tip;
        if (t.reply_estimated)
            tip += u'\n' + tr("≈: 应答时间按字节数和波特率估算 (字节成批到达)");
        return tip;
    }
    if (role == Qt::ForegroundRole && index.column() == Status && !t.ok())
        return QBrush(QColor(0xC0, 0x20, 0x20));
    if (role == Qt::TextAlignmentRole && (index.column() == Node || index.column() == ReplyMs))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

void TransactionModel::append(const QList<BusTransaction> &batch)
{
    if (batch.isEmpty())
        return;
    // With a capacity of 20000, 19990 rows and a batch of 30 the excess is 20: rows 0 to 19 go,
    // and the batch becomes rows 19970 to 19999.
    const int excess = static_cast<int>(rows_.size() + batch.size()) - capacity_;
    if (excess > 0) {
        const int drop = std::min(excess, static_cast<int>(rows_.size()));
        if (drop > 0) {
            beginRemoveRows({}, 0, drop - 1);
            rows_.erase(rows_.begin(), rows_.begin() + drop);
            endRemoveRows();
            dropped_ += drop;
        }
    }
    // A batch larger than the ring keeps its newest rows.
    const qsizetype skip = std::max<qsizetype>(0, batch.size() - capacity_);
    dropped_ += static_cast<std::uint64_t>(skip);
    const int first = static_cast<int>(rows_.size());
    beginInsertRows({}, first, first + static_cast<int>(batch.size() - skip) - 1);
    for (qsizetype i = skip; i < batch.size(); ++i)
        rows_.push_back(batch[i]);
    endInsertRows();
}

void TransactionModel::clear()
{
    beginResetModel();
    rows_.clear();
    endResetModel();
}

void TransactionFilter::set_node(int node)
{
    node_ = node;
    invalidateFilter();
}

void TransactionFilter::set_register(const QString &text)
{
    register_ = text.trimmed();
    invalidateFilter();
}

bool TransactionFilter::filterAcceptsRow(int row, const QModelIndex &) const
{
    // The cast is unchecked, so the source has to be a TransactionModel.
    const auto *model = static_cast<const TransactionModel *>(sourceModel());
    const BusTransaction &t = model->at(row);
    // A negative node_ lets every node pass, while 0 keeps node 0 alone.
    if (node_ >= 0 && t.node != node_)
        return false;
    if (register_.isEmpty())
        return true;
    if (t.address < 0)
        return false;
    // Names match in part, addresses in whole: 10 does not find address 100 by its number.
    if (t.register_text().contains(register_, Qt::CaseInsensitive) || QString::number(t.address) == register_)
        return true;
    // A register (or coil) inside a multi-register read or write.
    for (const RegisterValue &v : t.values)
        if (frame_values::name(v).contains(register_, Qt::CaseInsensitive) || QString::number(v.address) == register_)
            return true;
    return false;
}
