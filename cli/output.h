#pragma once
// What a command prints: aligned text for a person, or one JSON document for
// a script. Text lines go out as they come; the JSON document is printed once,
// when the command ends (whether it succeeded or not), so that a script gets
// the results of the nodes that did answer. Messages go to standard error,
// one line each.
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <mutex>

class Output {
public:
    explicit Output(bool json) : json_(json) {}
    bool json() const { return json_; }

    // A line of text (ignored in JSON mode).
    void line(const QString &text);
    // Rows of columns, left-aligned in columns as wide as their widest cell.
    void table(const QList<QStringList> &rows);
    // One result per node for commands that take several nodes.
    void add_result(const QJsonObject &result);
    // The whole document for other commands.
    void set_document(const QJsonObject &document);
    // One compact JSON line at once (the status watch).
    void json_line(const QJsonObject &object);
    // "zorvctl: <message>" on standard error.
    static void message(const QString &text);

    // Prints the JSON document, when there is one.
    void finish();

private:
    const bool json_;
    std::mutex mutex_;
    QJsonArray results_;
    QJsonObject document_;
    bool has_results_ = false;
    bool has_document_ = false;
};
