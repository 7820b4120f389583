#pragma once
// The program's command line, read before the application object exists, so
// that --help and --version print and end the program without a display:
//   -h, --help       the options, exit 0
//   -v, --version    the version, exit 0
//   --lang zh|en     the interface language (else the system's, else English)
// Options of Qt's own (-platform, -style, ...) are left to the application object.
#include <QString>

#include <functional>

struct StartOptions {
    QString language; // a UiLanguage code
};

// Reads the command line. --help and --version end the process with 0 after
// printing; an unknown --lang value ends it with 2 and a message on standard
// error. program_version is what --version prints after the program's name.
// translation_for(language) gives the translation file to show the help in
// (empty for the source language).
StartOptions read_start_options(int argc, char **argv, const QString &program_version,
                                const std::function<QString(const QString &)> &translation_for);
