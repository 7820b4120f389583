#pragma once
// The keys of a JSON text as a JSON reader takes them. The reader keeps the
// last of two equal keys of one object without a word, so a file that gives a
// value twice must be refused before it is read; keys are compared after
// their escapes are decoded ("max_curr\u0065nt" is "max_current").
#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace JsonKeys {

// The first key given twice in one object, with the path of that object
// ("motor.kp"; a top-level key alone), or none. The text must be valid JSON
// (let the JSON reader check it first). Linear in the text's size: each key
// is looked up once in a hash of its object's keys. `checkpoint` is called
// every 64 KiB of text and may throw to end the scan early.
std::optional<QString> first_duplicate(const QByteArray &json, const std::function<void()> &checkpoint = {});

} // namespace JsonKeys
