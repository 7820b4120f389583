#pragma once
// Records the log to a file: every line is appended as it arrives and handed
// to the system at once, so that neither clearing the view nor a crash of the
// program loses a line already logged. A file that reaches the rotation size
// is closed and the recording goes on in the next part: "trace.txt",
// "trace.2.txt", "trace.3.txt"...
#include <QFile>
#include <QObject>
#include <QStringList>

class LogRecorder : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 default_rotation_size = 50LL * 1024 * 1024;

    explicit LogRecorder(QObject *parent = nullptr);

    // Starts recording into path (appending to what the file holds). On
    // failure returns false with the reason in error.
    bool start(const QString &path, QString *error = nullptr);
    void stop();
    bool recording() const { return file_.isOpen(); }
    // The file being written now (the current part).
    QString current_path() const { return file_.fileName(); }

    void record(const QStringList &lines);
    void set_rotation_size(qint64 bytes) { rotation_size_ = bytes; }

    // The name of part n (1 is the chosen file itself).
    static QString part_path(const QString &path, int part);

signals:
    // Recording started, moved on to the next part, or stopped (path empty).
    void state_changed(bool recording, const QString &path);
    // Writing failed; the recording has stopped.
    void failed(const QString &error);

private:
    bool open_part(int part, QString *error);

    QFile file_;
    QString base_path_;
    int part_ = 1;
    qint64 rotation_size_ = default_rotation_size;
};
