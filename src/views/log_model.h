#pragma once
// The lines of the log view. A session can log hundreds of thousands of lines
// (a status monitor alone writes several a second), so the lines are kept as
// UTF-8 bytes packed into large chunks with one small index entry per line,
// and turned into QStrings only when the view asks for the rows it paints.
//
// A filter text hides the lines that do not contain it: the rows are then the
// matching lines only, found through a list of their line numbers (four bytes
// per shown line). Decoding shows beside each frame of the trace what it
// means (FrameDecoder); the text is made when a row is asked for, never kept.
#include <QAbstractListModel>
#include <QByteArray>
#include <QStringList>

#include <cstdint>
#include <vector>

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

    // The text of one row, as logged.
    QString line(int row) const;
    // What decoding says of one row.
    QString decoded(int row) const;
    // One row as shown: the line, and with decoding on its decoded text
    // beside it, in a column of its own for a fixed-width font.
    QString shown_text(int row) const;

    // Every line held, shown or not.
    int stored_count() const { return static_cast<int>(lines_.size()); }
    QString stored_line(int index) const;

    // Appends the lines; those that pass the filter become new rows, announced
    // to the view as one insertion.
    void append_lines(const QStringList &lines);
    // Removes every line and releases the storage.
    void clear();

    // Shows only the lines containing text (case-insensitive); empty shows all.
    void set_filter(const QString &text);
    QString filter() const { return filter_; }
    void set_decoding(bool on);
    bool decoding() const { return decoding_; }

private:
    struct LineRef {
        std::uint32_t chunk;
        std::uint32_t offset;
    };
    void store(const QString &text);
    bool filtering() const { return !filter_.isEmpty(); }
    std::size_t stored_of(int row) const;
    QString text_at(std::size_t index) const;
    QString decoded_at(std::size_t index, const QString &text) const;
    bool matches(std::size_t index, const QString &text) const;
    void rebuild_shown();

    std::vector<QByteArray> chunks_;
    std::vector<LineRef> lines_;
    std::vector<std::uint32_t> shown_; // line numbers of the rows, while filtering
    QString filter_;
    bool decoding_ = false;
};
