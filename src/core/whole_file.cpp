#include "core/whole_file.h"

WholeFileWriter::WholeFileWriter(const QString &path) : file_(path)
{
    // Unbuffered: the pieces are large, and each write's failure is the
    // system's own (a buffer flushed short past a file size limit would
    // only say "Unknown error").
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        failure_ = file_.errorString();
}

bool WholeFileWriter::write(const QByteArray &piece)
{
    if (!failure_.isEmpty())
        return false;
    // A write cut short (at a file size limit) is followed by one that
    // fails with the reason.
    for (qsizetype done = 0; done < piece.size();) {
        const qint64 written = file_.write(piece.constData() + done, piece.size() - done);
        if (written <= 0) {
            failure_ = file_.errorString();
            if (failure_.isEmpty())
                failure_ = QStringLiteral("write failed");
            file_.cancelWriting();
            break;
        }
        done += written;
    }
    return failure_.isEmpty();
}

QString WholeFileWriter::commit()
{
    // The explicit flush matters: QSaveFile::commit() does not notice a
    // failure of the buffered data's final write (a full disk, a file size
    // limit) and would put a cut-off file in place of the old one.
    if (failure_.isEmpty() && !file_.flush()) {
        failure_ = file_.errorString();
        if (failure_.isEmpty())
            failure_ = QStringLiteral("write failed");
        file_.cancelWriting();
    }
    if (!failure_.isEmpty()) {
        if (file_.isOpen()) {
            file_.cancelWriting();
            file_.commit(); // a cancelled file is dropped, the old one stays
        }
        return failure_;
    }
    if (!file_.commit())
        return file_.errorString();
    return {};
}

QString write_whole_file(const QString &path, const QByteArray &bytes)
{
    WholeFileWriter writer(path);
    writer.write(bytes);
    return writer.commit();
}
