#pragma once
// The recent failures, newest last, each with its time: the last 50 are kept
// for the "最近的错误…" window.
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

class ErrorHistory : public QObject {
    Q_OBJECT
public:
    static constexpr int kept = 50;
    struct Entry {
        QDateTime when;
        QString message;
    };

    using QObject::QObject;
    void add(const QString &message, const QDateTime &when = QDateTime::currentDateTime());
    const QList<Entry> &entries() const { return entries_; }
    // One line an entry, "HH:mm:ss message", newest first.
    QStringList lines() const;

signals:
    void changed();

private:
    QList<Entry> entries_;
};
