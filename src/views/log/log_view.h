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
// repaints the view some four times a second rather than once per line.
//
// The view's own actions, for its context menu and the window's File menu:
// save the lines as shown, copy them all, pause the scrolling (lines keep
// arriving), decode the frames of the trace, record every line to a file.
// A filter box made by make_filter_box hides the lines without its text.
#include "views/log/log_model.h"

#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>

#include <array>

class LogRecorder;
class QAction;
class QFontMetrics;
class QLineEdit;
class QPainter;

class LogView : public QAbstractItemView {
    Q_OBJECT
public:
    // Lines that keep coming are inserted at most this often (ms): a trace
    // streaming at the fastest poll repaints the view (and its scroll bars)
    // four times a second, not for every batch of a few lines, which took
    // most of the program's time.
    static constexpr int min_flush_interval = 250;

    explicit LogView(QWidget *parent = nullptr);

    // Appends a message: white space at both ends is removed, and a message
    // with inner line breaks becomes one row per line.
    void append_message(const QString &message);
    // Appends a frame of the trace: kept as a frame, shown (and recorded) as
    // its trace line, and decoded when decoding is on.
    void append_frame(const TraceFrame &frame);
    // A status line (as append_message) or a frame (as append_frame).
    void append_entry(const LogEntry &entry);
    // Empties the view, lines still waiting for their batch included.
    void clear();

    // Shown while the view holds no line.
    void setPlaceholderText(const QString &text);
    QString placeholderText() const { return placeholder_; }

    // Every line held, those the filter hides and the waiting ones included
    // (a frame as its trace line).
    int line_count() const;
    QStringList lines() const;
    // The selected lines, top to bottom, joined by line breaks.
    QString selected_text() const;

    // The rows as shown (filtered, with their decoded text when decoding is
    // on), the waiting lines inserted first.
    QStringList shown_lines();

    // "保存日志…", "全部复制", "暂停", "解码", "隐藏轮询帧", "记录到文件…", in this order.
    QList<QAction *> menu_actions() const;
    QAction *save_action() const { return save_action_; }
    QAction *copy_all_action() const { return copy_all_action_; }
    QAction *pause_action() const { return pause_action_; }
    QAction *decode_action() const { return decode_action_; }
    QAction *hide_polling_action() const { return hide_polling_action_; }
    QAction *record_action() const { return record_action_; }
    // A filter box for this view, to be placed by the caller (it owns it
    // through parent). What is typed is applied after a short pause.
    QLineEdit *make_filter_box(QWidget *parent);

    bool paused() const { return paused_; }
    LogRecorder *recorder() const { return recorder_; }
    // For the status bar: where the log is being recorded, or empty.
    QString recording_status() const;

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
    // Asks for a file name (the date in the one suggested) and writes the
    // lines as shown into it as UTF-8 text.
    void save_log();
    // Writes the lines as shown into path; false (and the reason) on failure.
    bool save_to(const QString &path, QString *error = nullptr);
    void copy_all();
    void set_paused(bool paused);
    void set_filter(const QString &text);
    void set_decoding(bool on);
    // Hides the frames of the program's own polls, or shows them again.
    void set_hides_polling(bool on);
    // Asks for a file and records into it, or stops a running recording.
    void toggle_recording(bool on);
    bool start_recording(const QString &path);
    void stop_recording();

signals:
    // Recording started, went on in a new file, or stopped (path empty).
    void recording_changed(bool recording, const QString &path);
    // The log was saved whole: what was done, for the user.
    void saved(const QString &message);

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
    bool viewportEvent(QEvent *event) override;

private:
    void schedule_flush();
    void note_width(const QString &line, const QFontMetrics &fm);
    void measure_font();
    int content_width() const;
    int row_at(int viewport_y) const;
    int text_width(const QString &text, const QFontMetrics &fm) const;
    int decoded_x(const QString &line, const QFontMetrics &fm) const;
    void create_actions();
    void paint_decoded(QPainter &painter, const QStyleOptionViewItem &option, int row);
    void on_recorder_failed(const QString &error);

    LogModel *model_;
    QList<LogEntry> pending_;
    QTimer flush_timer_;
    QElapsedTimer since_flush_;
    QString placeholder_;
    int row_height_ = 1;
    int decoded_column_ = 0; // where decoded texts start, in pixels
    bool geometry_queued_ = false;
    int widest_ = 0; // widest line so far, in pixels
    std::array<int, 128> ascii_advance_{};
    bool paused_ = false;
    LogRecorder *recorder_;
    QTimer filter_timer_;
    QString typed_filter_;
    QAction *save_action_ = nullptr;
    QAction *copy_all_action_ = nullptr;
    QAction *pause_action_ = nullptr;
    QAction *decode_action_ = nullptr;
    QAction *hide_polling_action_ = nullptr;
    QAction *record_action_ = nullptr;
};
