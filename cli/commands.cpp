/*
 * Maps a command name to the function that runs it, and holds the checks that commands share. A
 * failed check goes through usage(), which throws CliError with the usage exit code, so the code
 * after a check runs only if it passed.
 */
#include "commands.h"

#include <QFileInfo>

Session::Command command_by_name(const QString &name)
{
    static const QList<std::pair<QString, Session::Command>> table{
        {"scan", scan_command},       {"info", info_command},       {"status", status_command},
        {"params", params_command},   {"save", save_command},       {"move", move_command},
        {"stop", stop_command},       {"ports", ports_command},     {"program", program_command},
        {"set-id", set_id_command},   {"set-baud", set_baud_command}, {"read", read_command},
        {"write", write_command},     {"monitor", monitor_command}, {"find", find_command},
        {"address", address_command},
    };
    for (const auto &[n, fn] : table)
        if (n == name)
            return fn;
    // An unknown name raises no error here; the caller gets a value-initialized Command and has to
    // test for it.
    return {};
}

void usage(const QString &message)
{
    throw CliError(exit_usage, message.toStdString());
}

void check_output_path(const QString &path)
{
    const QFileInfo file(path);
    // A relative path is resolved against the current directory, so a bare file name checks that
    // directory. The file itself need not exist yet.
    const QFileInfo folder(file.absolutePath());
    if (!folder.isDir())
        usage(QStringLiteral("%1: the folder %2 does not exist; nothing sent").arg(path, folder.filePath()));
    if (!folder.isWritable())
        usage(QStringLiteral("%1: the folder %2 is not writable; nothing sent").arg(path, folder.filePath()));
    if (file.isDir())
        usage(QStringLiteral("%1 is a folder; nothing sent").arg(path));
}

QStringList take_arguments(Session &s, int min, int max, const QString &synopsis)
{
    const QStringList args = s.cl.arguments();
    // Both limits are inclusive and the command name is not counted: with min 1 and max 2, zero or
    // three words are refused.
    if (args.size() < min || args.size() > max)
        usage(QStringLiteral("usage: zorvctl %1 %2").arg(s.cl.command(), synopsis));
    return args;
}
