#pragma once
// One command of an offline program, and the offline command catalogue.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

struct OfflineCmd {
    std::int64_t number = 0; // position in the program, from 0
    QString cmd;             // the command letter (one character)
    QString cmd_name;        // not assigned by any controller operation
    int option = 0;          // 0..255
    QString option_name;     // not assigned by any controller operation
    std::int64_t value = 0;  // 0..65535
};

struct OfflineOption {
    int value = 0;
    QString name;
    int default_value = 0;
    int min = 0;
    int max = 0; // -1: the program's length is the limit ("MaxCmdCount")
    QString description;
};

struct SubCommand {
    QString command;
    QString command_name;
    std::vector<OfflineOption> offline_options;
};

struct OfflineConfig {
    int max_cmd_count = 0;
    std::vector<SubCommand> subcommands;
};

// Loads config/XQT518NW_offline_<language>.ini of the interface language
// (UiLanguage), else of lang_code, from the resources folders (ResourcePath),
// or the file given. Throws CatalogueError with the reason.
OfflineConfig load_offline_config();
OfflineConfig load_offline_config(const QString &path);
// The same over the file's bytes; name stands for the file in messages.
OfflineConfig parse_offline_config(const QByteArray &bytes, const QString &name);

// The first option of the command whose number matches, or none.
const OfflineOption *get_option_by_subindex(const SubCommand &command, int option_number);
// A command's only option whatever the name, else the first option of that name, or none.
const OfflineOption *get_offline_option_by_name(const SubCommand &command, const QString &name);
