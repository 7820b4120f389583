#pragma once
// Writes a file whole or not at all: the bytes go to a temporary file beside
// it, which replaces the old file only when every byte was written. On any
// failure (a full disk, a file size limit, a folder that cannot be written)
// the old file stays as it was and the reason is told.
#include <QByteArray>
#include <QSaveFile>
#include <QString>

// A file written in pieces (a long log is never held whole).
class WholeFileWriter {
public:
    explicit WholeFileWriter(const QString &path);
    // False once any piece failed; the pieces after it are not written.
    bool write(const QByteArray &piece);
    // Puts the file in place of the old one. Empty on success, else the
    // reason; the old file is then untouched.
    QString commit();

private:
    QSaveFile file_;
    QString failure_;
};

// The whole file in one piece. Empty on success, else the reason.
QString write_whole_file(const QString &path, const QByteArray &bytes);
