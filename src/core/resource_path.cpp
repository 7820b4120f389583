/*
 * Derives one ordered folder list from the executable's location and shares it between the direct
 * lookups and Qt's "resources:" prefix, so both prefer the same file. Nothing is cached: each
 * direct lookup rebuilds the list and tests the disk again.
 */
#include "core/resource_path.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#ifndef ZORV_DATA_DIR_FROM_BIN
#define ZORV_DATA_DIR_FROM_BIN "../share/zorvmodbus"
#endif

namespace {
// The executable's folder, without needing the application object (the
// command line is read before it exists).
QString executable_folder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // The link is resolved and the file name dropped: a target of /opt/z/bin/app gives /opt/z/bin,
    // an unresolvable link an empty text.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}
} // namespace

namespace ResourcePath {

QStringList search_folders()
{
    const QString bin = executable_folder();
    QStringList folders{QStringLiteral("resources")};
    if (!bin.isEmpty()) {
        // With bin /opt/z/bin and the default define: /opt/z/bin/resources, then
        // /opt/z/share/zorvmodbus/resources.
        folders << QDir::cleanPath(bin + QStringLiteral("/resources"))
                << QDir::cleanPath(bin + u'/' + QLatin1String(ZORV_DATA_DIR_FROM_BIN) + QStringLiteral("/resources"));
    }
    return folders;
}

QString find(const QString &relative)
{
    for (const QString &folder : search_folders()) {
        const QString path = folder + u'/' + relative;
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

QString find_or_first(const QString &relative)
{
    const QString found = find(relative);
    return found.isEmpty() ? QStringLiteral("resources/") + relative : found;
}

QString icon(const QString &name) { return find_or_first(QStringLiteral("icons/") + name); }

void install_search_path() { QDir::setSearchPaths(QStringLiteral("resources"), search_folders()); }

} // namespace ResourcePath
