#pragma once
// The log view at the right of the main window: one row per line, all rows of
// one height, read-only, the newest line kept in sight, lines selectable and
// copied with the copy shortcut, a placeholder text while empty.
//
// Every row has the same height, so a row's place is its number times that
// height and appending costs the same however many lines the view holds
// (QListView lays every row out again on each insertion, which at a million
// lines takes tens of milliseconds per batch). Appended lines are collected and
// inserted into the model in batches: at once when the view has been quiet,
// otherwise at most every min_flush_interval, so that a flood of trace lines
// repaints the view some fifty times a second rather than once per line.
#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>

#include <array>

class LogModel;
class QFontMetrics;

class LogView : public QAbstractItemView {
    Q_OBJECT
public:
    explicit LogView(QWidget *parent = nullptr);

    // Appends a message: white space at both ends is removed, and a message
    // with inner line breaks becomes one row per line.
    void append_message(const QString &message);
    // Empties the view, lines still waiting for their batch included.
    void clear();

    // Shown while the view holds no line.
    void setPlaceholderText(const QString &text);
    QString placeholderText() const { return placeholder_; }

    // Every line of the view, the waiting ones included.
    int line_count() const;
    QStringList lines() const;
    // The selected lines, top to bottom, joined by line breaks.
    QString selected_text() const;

    LogModel *log_model() const { return model_; }
    int row_height() const { return row_height_; }

    // Wide enough for a request's trace line: the rows do not wrap.
    QSize sizeHint() const override;

    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;
    void keyboardSearch(const QString &) override {}

public slots:
    // Inserts the waiting lines now (otherwise done by the flush timer).
    void flush();

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &) const override { return false; }
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void note_width(const QString &line, const QFontMetrics &fm);
    void measure_font();
    int content_width() const;
    int row_at(int viewport_y) const;

    LogModel *model_;
    QStringList pending_;
    QTimer flush_timer_;
    QElapsedTimer since_flush_;
    static constexpr int min_flush_interval = 20; // ms
    QString placeholder_;
    int row_height_ = 1;
    int widest_ = 0; // widest line so far, in pixels
    std::array<int, 128> ascii_advance_{};
};
