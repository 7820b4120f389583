#pragma once
// The command line of zorvctl: one command per run, its arguments, the common
// options and the command's own options. Help for the program and for each
// command, with an example.
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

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

class CommandLine {
public:
    // Parses the arguments (the program name first). Throws CliError with the
    // usage exit code for anything that is not a valid command line.
    explicit CommandLine(const QStringList &arguments);

    // Help or version text asked for instead of a command; empty otherwise.
    QString help_text() const { return help_; }

    QString command() const { return command_; }
    // The words after the command name.
    QStringList arguments() const { return arguments_; }

    bool is_set(const QString &option) const { return parser_.isSet(option); }
    QString value(const QString &option) const { return parser_.value(option); }
    QStringList values(const QString &option) const { return parser_.values(option); }

    // Common settings, checked.
    QString port;
    int baud = 9600;
    QString parity = QStringLiteral("N");
    int data_bits = 8;
    double stop_bits = 1;
    QList<int> nodes;
    bool json = false;
    bool trace = false;
    bool quiet = false;
    bool dry_run = false;
    std::optional<int> timeout_ms;
    std::optional<int> attempts;

    // A whole number option or argument within limits, or a usage error naming it.
    static std::int64_t number(const QString &text, const QString &what, std::int64_t min, std::int64_t max);

    static const QList<CommandDef> &commands();
    static const QList<OptionDef> &options();
    static const QStringList &common_options();
    // A command that only listens to the bus (monitor): it opens no master link.
    static bool listens_only(const QString &command) { return command == QLatin1String("monitor"); }
    // Whether the command talks to a bus: program show reads a file only and
    // needs neither a port nor a node.
    bool needs_bus() const;
    static QString program_help();
    static QString command_help(const CommandDef &def);
    // "--name VALUE" as the help shows it.
    static QString option_synopsis(const OptionDef &o);
    // The exit codes and the JSON shape, as every page tells them.
    static QString exit_status_text();

private:
    void add_options();
    // Words such as "-1" are values, not options: they are hidden from the
    // parser and given back among the positional arguments.
    QStringList hide_negative_numbers(const QStringList &arguments);
    QStringList negatives_;
    void check_common(bool bus);

    QCommandLineParser parser_;
    QString help_;
    QString command_;
    QStringList arguments_;
};
