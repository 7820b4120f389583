#pragma once
// The commands and options of zorvctl, and the help made from them: the one
// source of --help, of the man page and of the bash completion (HelpPages),
// so that none of them can drift from the others.
#include <QList>
#include <QString>
#include <QStringList>

// One command: the source of its --help, of the man page and of the bash
// completion alike.
struct CommandDef {
    QString name;        // "scan", "params", ...
    QString summary;     // one line for the program's help
    QString synopsis;    // what follows the name in the usage line
    QString description; // one paragraph
    QString example;     // a whole command line
    QStringList options; // the command's own option names
    bool needs_node = true;
    QStringList words;   // the first words it takes ("get", "set"), for completion
};

// One option; a switch has no value name.
struct OptionDef {
    const char *name;
    const char *value_name;
    const char *description;
};

class CommandTable {
public:
    static const QList<CommandDef> &commands();
    static const QList<OptionDef> &options();
    static const QStringList &common_options();
    static QString program_help();
    static QString command_help(const CommandDef &def);
    // "--name VALUE" as the help shows it.
    static QString option_synopsis(const OptionDef &o);
    // The exit codes and the JSON shape, as every page tells them.
    static QString exit_status_text();
};
