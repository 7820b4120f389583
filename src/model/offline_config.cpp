/*
 * Looks up a command's options, by their value field (not their place in the list) or by name. The
 * result points into the command's own list, so it is valid only while that list is unchanged, and
 * is null without a match.
 */
#include "model/offline_config.h"

#include "core/errors.h"
#include "model/version.h"

OfflineConfig load_offline_config()
{
    return load_offline_config(QStringLiteral("resources/config/XQT518NW_offline_") + QLatin1String(Version::lang_code)
                               + QStringLiteral(".ini"));
}

OfflineConfig load_offline_config(const QString &)
{
    throw CatalogueError("not implemented");
}

const OfflineOption *get_option_by_subindex(const SubCommand &command, int option_number)
{
    for (const auto &option : command.offline_options)
        if (option.value == option_number)
            return &option;
    return nullptr;
}

const OfflineOption *get_offline_option_by_name(const SubCommand &command, const QString &name)
{
    // A sole option is returned whatever name was asked for, so its name may differ from the one
    // given.
    if (command.offline_options.size() == 1)
        return &command.offline_options.front();
    for (const auto &option : command.offline_options)
        if (option.name == name)
            return &option;
    return nullptr;
}
