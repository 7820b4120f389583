#pragma once
// The command line of zorvctl: one command per run, its arguments, the common
// options and the command's own options, as CommandTable defines them; the
// help it asks for.
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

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

    // A command that only listens to the bus (monitor): it opens no master link.
    static bool listens_only(const QString &command) { return command == QLatin1String("monitor"); }
    // Whether the command talks to a bus: program show reads a file only and
    // needs neither a port nor a node.
    bool needs_bus() const;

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
