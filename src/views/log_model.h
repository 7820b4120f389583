#pragma once
// The lines of the log view. A session can log hundreds of thousands of lines
// (a status monitor alone writes several a second), so the lines are kept as
// UTF-8 bytes packed into large chunks with one small index entry per line,
// and turned into QStrings only when the view asks for the rows it paints.
#include <QAbstractListModel>
#include <QByteArray>
#include <QStringList>

#include <cstdint>
#include <vector>

class LogModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit LogModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The text of one row.
    QString line(int row) const;
    // Appends the lines as new rows, announced to the view as one insertion.
    void append_lines(const QStringList &lines);
    // Removes every row and releases the storage.
    void clear();

private:
    struct LineRef {
        std::uint32_t chunk;
        std::uint32_t offset;
    };
    void store(const QString &text);

    std::vector<QByteArray> chunks_;
    std::vector<LineRef> lines_;
};
