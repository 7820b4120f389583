#include "output.h"

#include <QJsonDocument>

#include <cstdio>

void Output::line(const QString &text)
{
    if (json_)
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
        for (int i = 0; i < row.size(); ++i)
            text += i + 1 < row.size() ? row[i].leftJustified(widths[i] + 2) : row[i];
        line(text);
    }
}

void Output::add_result(const QJsonObject &result)
{
    std::lock_guard lock(mutex_);
    results_.append(result);
    has_results_ = true;
}

void Output::set_document(const QJsonObject &document)
{
    std::lock_guard lock(mutex_);
    document_ = document;
    has_document_ = true;
}

void Output::json_line(const QJsonObject &object)
{
    std::lock_guard lock(mutex_);
    std::fprintf(stdout, "%s\n", QJsonDocument(object).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}

void Output::message(const QString &text)
{
    QString one_line = text.simplified();
    std::fprintf(stderr, "zorvctl: %s\n", one_line.toLocal8Bit().constData());
    std::fflush(stderr);
}

void Output::finish()
{
    std::lock_guard lock(mutex_);
    if (!json_ || (!has_results_ && !has_document_))
        return;
    QJsonObject doc = document_;
    if (has_results_)
        doc[QStringLiteral("results")] = results_;
    std::fprintf(stdout, "%s", QJsonDocument(doc).toJson(QJsonDocument::Indented).constData());
    std::fflush(stdout);
}
