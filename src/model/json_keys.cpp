#include "model/json_keys.h"

#include <QSet>

#include <algorithm>
#include <deque>
#include <vector>

namespace JsonKeys {

namespace {

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The escape after a backslash at json[i]; i is left on its last character.
void append_escape(const QByteArray &json, qsizetype &i, QString &out)
{
    const char c = json[++i];
    switch (c) {
    case 'b': out += u'\b'; return;
    case 'f': out += u'\f'; return;
    case 'n': out += u'\n'; return;
    case 'r': out += u'\r'; return;
    case 't': out += u'\t'; return;
    case 'u': {
        // One UTF-16 unit; a surrogate pair is two escapes in a row and joins
        // up in the UTF-16 text by itself.
        char16_t unit = 0;
        for (int k = 0; k < 4 && i + 1 < json.size(); ++k) {
            const int d = hex_digit(json[i + 1]);
            if (d < 0)
                break;
            unit = static_cast<char16_t>(unit * 16 + d);
            ++i;
        }
        out += QChar(unit);
        return;
    }
    default: // '"', '\\', '/'
        out += QLatin1Char(c);
        return;
    }
}

// Keys are compared as UTF-8 bytes: a key without escapes is its own bytes
// in the text (looked at, not copied), one with escapes is decoded.
struct Level {
    bool object = false;
    QString path;              // of this object or array, "" at the top
    QSet<QByteArrayView> keys;
    QByteArrayView pending;    // the last key read, until its value begins
};

// The JSON string whose opening quote is at json[i], as UTF-8 bytes with its
// escapes decoded (kept in `decoded` when it had any); i is left on its
// closing quote.
QByteArrayView read_string(const QByteArray &json, qsizetype &i, std::deque<QByteArray> &decoded)
{
    const qsizetype start = ++i;
    qsizetype end = start;
    bool escaped = false;
    while (end < json.size() && json[end] != '"') {
        if (json[end] == '\\') {
            escaped = true;
            ++end;
        }
        ++end;
    }
    if (!escaped) {
        i = std::min(end, json.size());
        return QByteArrayView(json.constData() + start, i - start);
    }
    // Runs of plain bytes are taken as UTF-8 between the escapes.
    QString out;
    qsizetype run = start;
    for (i = start; i < json.size() && json[i] != '"'; ++i) {
        if (json[i] != '\\')
            continue;
        out += QString::fromUtf8(json.constData() + run, i - run);
        if (i + 1 < json.size())
            append_escape(json, i, out);
        run = i + 1;
    }
    out += QString::fromUtf8(json.constData() + run, i - run);
    decoded.push_back(out.toUtf8());
    return decoded.back();
}

} // namespace

std::optional<QString> first_duplicate(const QByteArray &json, const std::function<void()> &checkpoint)
{
    constexpr qsizetype checkpoint_every = 64 * 1024;
    std::vector<Level> levels;
    std::deque<QByteArray> decoded;
    bool expecting_key = false;
    qsizetype next_checkpoint = checkpoint_every;
    for (qsizetype i = 0; i < json.size(); ++i) {
        if (i >= next_checkpoint) {
            if (checkpoint)
                checkpoint();
            next_checkpoint = i + checkpoint_every;
        }
        const char c = json[i];
        if (c == '"') {
            const QByteArrayView key = read_string(json, i, decoded);
            if (!expecting_key || levels.empty() || !levels.back().object)
                continue;
            Level &level = levels.back();
            const qsizetype before = level.keys.size();
            level.keys.insert(key);
            if (level.keys.size() == before) {
                const QString text = QString::fromUtf8(key);
                return level.path.isEmpty() ? text : level.path + u'.' + text;
            }
            level.pending = key;
            expecting_key = false;
        } else if (c == '{' || c == '[') {
            QString path;
            if (!levels.empty()) {
                const Level &outer = levels.back();
                const QString key = QString::fromUtf8(outer.pending);
                path = !outer.object ? outer.path : outer.path.isEmpty() ? key : outer.path + u'.' + key;
            }
            levels.push_back(Level{c == '{', path, {}, {}});
            expecting_key = c == '{';
        } else if (c == '}' || c == ']') {
            if (!levels.empty())
                levels.pop_back();
            expecting_key = false;
        } else if (c == ',') {
            expecting_key = !levels.empty() && levels.back().object;
        }
    }
    return std::nullopt;
}

} // namespace JsonKeys
