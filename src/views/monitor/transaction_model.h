#pragma once
// The bus monitor's table of transactions: a ring of the latest ones (the
// oldest dropped past the capacity; the CSV export keeps every one), and the
// filter by node and register.
#include "model/bus_transaction.h"

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>

#include <deque>

class TransactionModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Time, Node, Function, Register, Values, ReplyMs, Status, ColumnCount };

    explicit TransactionModel(int capacity = 20000, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void append(const QList<BusTransaction> &batch);
    void clear();
    int capacity() const { return capacity_; }
    const BusTransaction &at(int row) const { return rows_[static_cast<std::size_t>(row)]; }
    // Transactions dropped off the front of the ring so far.
    std::uint64_t dropped() const { return dropped_; }

private:
    std::deque<BusTransaction> rows_;
    int capacity_;
    std::uint64_t dropped_ = 0;
};

class TransactionFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    // -1: every node; 0: the broadcasts.
    void set_node(int node);
    // Part of the register's name or its address; empty: every register.
    void set_register(const QString &text);

protected:
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override;

private:
    int node_ = -1;
    QString register_;
};
