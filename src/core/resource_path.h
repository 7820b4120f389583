#pragma once
// Where the program's read-only files (translation, offline command catalogue,
// icons) are found. They are looked for, in this order, in:
//   1. ./resources under the working folder (a build folder, a copy to try out),
//   2. resources beside the executable (a build or unpacked folder started from
//      elsewhere, a desktop launcher),
//   3. the installed data folder, share/zorvmodbus/resources under the
//      installation prefix, found from the executable's own folder so that an
//      installation moved to another prefix still finds its files.
#include <QString>
#include <QStringList>

namespace ResourcePath {
// The resources folders searched, in order (whether they exist or not).
QStringList search_folders();
// The first existing file "<folder>/<relative>" of the search folders, e.g.
// find("i18n/en_US.qm"); an empty text when none has it.
QString find(const QString &relative);
// find(relative), or "resources/<relative>" when no folder has it: the path
// that names a missing file in messages, as it was looked for first.
QString find_or_first(const QString &relative);
// An icon's path (find_or_first("icons/<name>")), for QIcon and QPixmap.
QString icon(const QString &name);
// Makes "resources:<relative>" name the file in the first search folder that
// has it, for Qt's file access and style sheets ("url(resources:icons/x.png)").
void install_search_path();
} // namespace ResourcePath
