/*
 * Writes a command's text, JSON and messages to the standard streams. Text lines go out at once,
 * while results and fields gather until finish prints them as one JSON document. One mutex guards
 * that data and standard output; it is not recursive, so a method holding it must not call another
 * that locks.
 */
#include "output.h"

#include <QJsonDocument>

#include <cstdio>

void Output::line(const QString &text)
{
    if (json_ || quiet_)
        return;
    std::lock_guard lock(mutex_);
    std::fprintf(stdout, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stdout);
}

void Output::table(const QList<QStringList> &rows)
{
    QList<int> widths;
    for (const QStringList &row : rows)
        for (int i = 0; i < row.size(); ++i) {
            if (widths.size() <= i)
                widths << 0;
            widths[i] = std::max(widths[i], static_cast<int>(row[i].size()));
        }
    for (const QStringList &row : rows) {
        QString text;
        // Each cell but the last is padded to its column's width plus two: a width of 5 takes 7
        // characters.
        for (int i = 0; i < row.size(); ++i)
            text += i + 1 < row.size() ? row[i].leftJustified(widths[i] + 2) : row[i];
        line(text);
    }
}

void Output::add_result(const QJsonObject &result)
{
    std::lock_guard lock(mutex_);
    results_.append(result);
}

bool Output::has_result(int node)
{
    std::lock_guard lock(mutex_);
    for (const QJsonValue &r : std::as_const(results_))
        if (r.toObject().value(QStringLiteral("node")).toInt() == node)
            return true;
    return false;
}

void Output::set_field(const QString &key, const QJsonValue &value)
{
    std::lock_guard lock(mutex_);
    fields_[key] = value;
}

QJsonObject Output::document() const
{
    // Takes no lock, as finish already holds it. The two keys set after this copy win over fields
    // of the same name.
    QJsonObject doc = fields_;
    doc[QStringLiteral("command")] = command_;
    doc[QStringLiteral("results")] = results_;
    return doc;
}

void Output::stream(const QJsonObject &result)
{
    std::lock_guard lock(mutex_);
    // Keeps finish from printing a second document.
    streamed_ = true;
    QJsonObject doc{{"command", command_}, {"results", QJsonArray{result}}};
    std::fprintf(stdout, "%s\n", QJsonDocument(doc).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}

void Output::notice(const QString &text) const
{
    if (!quiet_)
        message(text);
}

void Output::message(const QString &text)
{
    // Folds line breaks into spaces, so a message stays on one line.
    QString one_line = text.simplified();
    std::fprintf(stderr, "zorvctl: %s\n", one_line.toLocal8Bit().constData());
    std::fflush(stderr);
}

void Output::finish()
{
    std::lock_guard lock(mutex_);
    if (!json_ || streamed_)
        return;
    std::fprintf(stdout, "%s", QJsonDocument(document()).toJson(QJsonDocument::Indented).constData());
    std::fflush(stdout);
}
