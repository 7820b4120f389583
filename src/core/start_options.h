#pragma once
// The program's command line, read before the application object exists, so
// that --help and --version print and end the program without a display:
//   -h, --help       the options, exit 0
//   -v, --version    the version, exit 0
//   --lang zh|en     the interface language (else the system's, else English)
// Options of Qt's own (-platform, -style, ...) are left to the application
// object; any other option or argument is a usage error (exit 2).
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

struct StartOptions {
    QString language; // a UiLanguage code
};

// Reads the command line. --help and --version end the process with 0 after
// printing; an unknown option, a stray argument or an unknown --lang value end
// it with 2 and one English line on standard error. program_version is what --version prints after the program's name.
// translation_for(language) gives the translation file to show the help in
// (empty for the source language).
StartOptions read_start_options(int argc, char **argv, const QString &program_version,
                                const std::function<QString(const QString &)> &translation_for);

// The line to end the start with (code 1) when the window would need a
// display and there is none; none when a display or a platform is given.
std::optional<QString> missing_display(const QStringList &arguments);
