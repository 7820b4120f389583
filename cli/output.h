#pragma once
// What a command prints: aligned text for a person, or JSON for a script.
// Every command's JSON has one shape: {"command": NAME, "results": [{"node":
// N, "ok": BOOL, ...}, ...]}, printed once when the command ends (whether it
// succeeded or not), so that a script gets the results of the nodes that did
// answer; a watch prints one such object per line as it goes. Text lines go
// out as they come, and not at all with --quiet. Messages go to standard
// error, one line each; notices (not errors) are left out with --quiet.
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <mutex>

class Output {
public:
    Output(const QString &command, bool json, bool quiet) : command_(command), json_(json), quiet_(quiet) {}
    bool json() const { return json_; }
    bool quiet() const { return quiet_; }

    // A line of text (ignored in JSON mode and with --quiet).
    void line(const QString &text);
    // Rows of columns, left-aligned in columns as wide as their widest cell.
    void table(const QList<QStringList> &rows);
    // One result per node asked: at least "node" and "ok".
    void add_result(const QJsonObject &result);
    // Whether a result of that node was added.
    bool has_result(int node);
    // A field of the document beside "command" and "results" (the range a
    // scan probed, an interrupted run, a dry run).
    void set_field(const QString &key, const QJsonValue &value);
    // One compact document {"command", "results": [result]} at once (a watch).
    void stream(const QJsonObject &result);
    // A notice on standard error that --quiet leaves out.
    void notice(const QString &text) const;
    // "zorvctl: <message>" on standard error.
    static void message(const QString &text);

    // Prints the JSON document in JSON mode (not after a stream).
    void finish();

private:
    QJsonObject document() const;

    const QString command_;
    const bool json_;
    const bool quiet_;
    std::mutex mutex_;
    QJsonArray results_;
    QJsonObject fields_;
    bool streamed_ = false;
};
