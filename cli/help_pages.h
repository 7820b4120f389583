#pragma once
// The man page and the bash completion of zorvctl, made from the same tables
// of commands and options as --help (CommandTable), so that none of them can
// drift from the others. The build runs `zorvctl --help-man` and
// `zorvctl --completion` and installs what they print.
#include <QString>

class HelpPages {
public:
    // The whole page in man(7) format.
    static QString man_page();
    // A bash completion script for the commands, their words and options.
    static QString bash_completion();
};
