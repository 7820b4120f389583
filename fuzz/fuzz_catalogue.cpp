// Feeds arbitrary bytes to the offline command catalogue reader. A catalogue
// either loads or fails with a CatalogueError that says why; what loads keeps
// the shapes the editor relies on.
#include "core/errors.h"
#include "device/offline_config.h"

#include <cstdlib>

namespace {
void check(bool condition)
{
    if (!condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const OfflineConfig config = parse_offline_config(bytes, QStringLiteral("fuzz.ini"));
        for (const SubCommand &command : config.subcommands) {
            check(!command.command.contains(u',') && !command.command_name.contains(u','));
            for (const OfflineOption &option : command.offline_options) {
                check(!option.name.contains(u',') && !option.description.contains(u','));
                check(get_option_by_subindex(command, option.value) != nullptr);
                check(get_offline_option_by_name(command, option.name) != nullptr);
            }
        }
    } catch (const CatalogueError &error) {
        check(*error.what() != '\0');
    }
    return 0;
}
