/*
 * Builds two texts from the tables of CommandLine: a manual page in roff and a completion script
 * for bash. Both walk the commands and, for each, the options it names, then add the options
 * common to all commands. Text from the tables passes through an escaping helper before it enters
 * the manual page, while fixed passages are already written as roff and go in as they are. The
 * script is one template whose five placeholders are filled at the end with lists gathered
 * beforehand. Neither function keeps state, so they can be called in any order.
 */
#include "help_pages.h"

#include "command_line.h"

#include "device/register_names.h"
#include "device/serial_param.h"
#include "core/version.h"

namespace {

// Text as roff shows it: backslashes, hyphens and a leading dot escaped.
QString roff(QString text)
{
    // Backslashes go first, or those added for the hyphens would be escaped again: "-x" has to
    // become "\-x", and in the other order it would end as "\e-x".
    text.replace(u'\\', QStringLiteral("\\e"));
    text.replace(u'-', QStringLiteral("\\-"));
    // A dot or an apostrophe at the start of a line would be taken for a roff request; the
    // zero-width \& in front makes it plain text. It is added after the escaping, which would
    // otherwise turn its own backslash into text.
    if (text.startsWith(u'.') || text.startsWith(u'\''))
        text.prepend(QStringLiteral("\\&"));
    return text;
}

// .TP makes the next line the tag and indents the text after it. Only the two inserted pieces are
// escaped, not the macros around them. Both go into a single arg() call, so a percent sign
// followed by a digit in the synopsis is not taken for a placeholder.
QString option_entry(const OptionDef &o)
{
    return QStringLiteral(".TP\n.B %1\n%2\n").arg(roff(CommandLine::option_synopsis(o)), roff(QLatin1String(o.description)));
}

// The parameter file format, which --help leaves to this page.
const char *parameter_files = R"(.SH "PARAMETER FILES"
A parameter file (.xqtparams) is one JSON object:
.PP
.nf
  {
    "format": "xqtparams", "format_version": 1,
    "program_version": "V2.0.4", "date": "2026\-03\-05T14:07:09+01:00",
    "source": { "node": 1, "name": "XQT518NW\-1", "hardware_version": "V1.2",
                "software_version": "V2.0", "device_type": 1 },
    "motor":       { "group_id": 0, "motor_enable": 1, "motor_position": \-200,
                     "subdivision": 16, "max_current": 1500, ... },
    "normal_mode": { "accel_coef": 10, "decel_coef": 10, "max_speed": 1000 },
    "pp_pv_mode":  { "start_speed": 100, "stop_speed": 100, "accel": 1000,
                     "decel": 1000, "run_speed": 2000 },
    "extra":       { ... }
  }
.fi
.PP
Values are whole numbers in the register's own units, signed where the register is signed; the flags motor_enable, power_save_pos, torque_loop and enable_open_loop are 0 or 1. Every key must be one of these: a key or group this program does not know (a misspelt "subdivison", "Motor"), a key at the wrong level, a key given twice (compared as JSON reads it, so that "max_curr\eu0065nt" is "max_current" and a second "mot\eu006fr" group is "motor" again), or a value that is not a whole number (null included) refuses the whole file by name and nothing is sent. A file over 1 MiB is refused by its size before it is read; the check is one pass over the file, and Ctrl+C ends it. What another program wants to carry goes under "extra", an object kept as it is when the file is written again and never applied. A field that is absent is not written. The motor group is what params set writes (motor_position only with \-\-include\-position); normal_mode and pp_pv_mode fill the window's mode pages and are never written by params set. A file made for another device type (source.device_type) is applied to a node all the same, and said (file_device_type in the node's result).
.PP
A file that params get or program get writes replaces the old one whole, or not at all: on a full disk or under a file size limit (ulimit \-f) the old file stays, the node's result is not ok (error kind not_saved) and holds what was read.
)";

} // namespace

QString HelpPages::man_page()
{
    QString page = QStringLiteral(".TH ZORVCTL 1 \"\" \"zorvctl %1\" \"User Commands\"\n"
                                  ".SH NAME\nzorvctl \\- drive XQT518NW stepper controllers from the command line\n"
                                  ".SH SYNOPSIS\n.B zorvctl\n\\fICOMMAND\\fR [\\fIARGUMENTS\\fR] \\fB\\-\\-port\\fR \\fIPATH\\fR "
                                  "[\\fB\\-\\-node\\fR \\fIID\\fR] [\\fIOPTIONS\\fR]\n")
                       .arg(QLatin1String(Version::number));
    const QString help = CommandLine::program_help();
    // section() counts from 0, so this takes the second line of the program's help. That line has
    // to remain the description if the help text is rearranged.
    page += QStringLiteral(".SH DESCRIPTION\n%1\n").arg(roff(help.section(u'\n', 1, 1)));
    page += QStringLiteral(".SH COMMANDS\n");
    for (const CommandDef &c : CommandLine::commands()) {
        // The optional pieces bring their own leading space, so a command without a synopsis
        // leaves no double space: one that needs a node then reads "zorvctl NAME --port PATH
        // --node ID [OPTIONS]".
        page += QStringLiteral(".SS %1\n.B zorvctl %1%2 \\-\\-port PATH%3 [OPTIONS]\n.PP\n%4\n")
                    .arg(c.name, c.synopsis.isEmpty() ? QString() : u' ' + roff(c.synopsis),
                         c.needs_node ? QStringLiteral(" \\-\\-node ID") : QString(), roff(c.description));
        // The outer loop is over the option table, so entries appear in the table's order,
        // whatever order the command names them in. A name that has no entry in the table prints
        // nothing.
        for (const OptionDef &o : CommandLine::options())
            if (c.options.contains(QLatin1String(o.name)))
                page += option_entry(o);
        page += QStringLiteral(".PP\nExample:\n.PP\n.nf\n  %1\n.fi\n").arg(roff(c.example));
    }
    page += QStringLiteral(".SH \"COMMON OPTIONS\"\n");
    for (const OptionDef &o : CommandLine::options())
        if (CommandLine::common_options().contains(QLatin1String(o.name)))
            page += option_entry(o);
    page += QStringLiteral(".TP\n.B \\-h, \\-\\-help\nThe help; COMMAND \\-\\-help for a command's options and an example.\n"
                           ".TP\n.B \\-v, \\-\\-version\nThe program's version.\n");
    // There is no line break between %1 and .fi, so the exit status text has to end with one: roff
    // recognises a request only at the start of a line.
    page += QStringLiteral(".SH \"EXIT STATUS\"\n.nf\n%1.fi\n").arg(roff(CommandLine::exit_status_text()));
    // Added without roff(): this text already holds macros and escapes, and escaping it again
    // would print them as words.
    page += QLatin1String(parameter_files);
    page += QStringLiteral(".SH FILES\n.TP\n.I *.xqtparams\nParameter files: JSON, see PARAMETER FILES.\n"
                           ".TP\n.I *.cmds\nCommand set files of the offline program.\n"
                           ".TP\n.I *.csv, *.jsonl\nThe commissioning record of address \\-\\-record: CSV with the header "
                           "time,id,baud,name,hardware_version,software_version,outcome, or one JSON object per line "
                           "(the result of each unit) for a name ending in .jsonl; a line is added at each unit and "
                           "the file is replaced whole, or left as it was when it cannot be written.\n"
                           ".TP\n.I /usr/share/zorvmodbus/zorvctl\\-results.schema.json\n"
                           "The JSON schema of what \\-\\-json prints.\n"
                           ".SH ENVIRONMENT\n.TP\n.B ZORV_PORT\nThe serial port when \\-\\-port is not given.\n"
                           ".SH \"SEE ALSO\"\n.BR zorvmodbus (1),\n.BR xqt518nw\\-sim (1)\n");
    return page;
}

// Gathers five lists and puts them into the script: command names, common options, options that
// take a value, line speeds, and one case branch per command with the words that belong to it.
QString HelpPages::bash_completion()
{
    QStringList names, common, valued, own_cases;
    for (const CommandDef &c : CommandLine::commands()) {
        names << c.name;
        QStringList own = c.words;
        for (const QString &o : c.options)
            own << QStringLiteral("--") + o;
        // These two commands also complete the register names, which are not part of their table
        // entry.
        if (c.name == QLatin1String("read") || c.name == QLatin1String("write"))
            own << all_register_names();
        own_cases << QStringLiteral("        %1) own=\"%2\" ;;\n").arg(c.name, own.join(u' '));
    }
    for (const OptionDef &o : CommandLine::options()) {
        // Joined with "|" these names form a case pattern that the script uses twice: to step over
        // an option's value while it looks for the command, and to offer nothing where a free
        // value is expected.
        if (o.value_name)
            valued << QStringLiteral("--") + QLatin1String(o.name);
        if (CommandLine::common_options().contains(QLatin1String(o.name)))
            common << QStringLiteral("--") + QLatin1String(o.name);
    }
    common << QStringLiteral("--help");
    QStringList rates;
    for (const Baudrate b : all_baudrates)
        rates << QString::number(static_cast<int>(b));
    // In "zorvctl --port PATH scan" the search meets --port at word 1, skips word 2 and finds the
    // command at word 3. In the case on $prev the options with known values stand before the
    // general pattern, since bash takes the first match and they would otherwise complete nothing.
    // %5 has no line break after it because each branch ends with its own. All five texts go into
    // one arg() call, so none is searched for placeholders.
    return QStringLiteral(
               "# bash completion for zorvctl (made by zorvctl --completion)\n"
               "_zorvctl()\n{\n"
               "    local cur prev words cword\n"
               "    _init_completion || return\n"
               "    local commands=\"%1 help\"\n"
               "    local common=\"%2\"\n"
               "    local command=\"\" i\n"
               "    for ((i = 1; i < cword; i++)); do\n"
               "        case ${words[i]} in\n"
               "            %3) ((i++)) ;;\n"
               "            -*) ;;\n"
               "            *) command=${words[i]}; break ;;\n"
               "        esac\n"
               "    done\n"
               "    case $prev in\n"
               "        --port) COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n"
               "        --baud) COMPREPLY=($(compgen -W \"%4\" -- \"$cur\")); return ;;\n"
               "        --parity) COMPREPLY=($(compgen -W \"N E O M S\" -- \"$cur\")); return ;;\n"
               "        --data-bits) COMPREPLY=($(compgen -W \"5 6 7 8\" -- \"$cur\")); return ;;\n"
               "        --stop-bits) COMPREPLY=($(compgen -W \"1 1.5 2\" -- \"$cur\")); return ;;\n"
               "        --autorun) COMPREPLY=($(compgen -W \"on off\" -- \"$cur\")); return ;;\n"
               "        %3) return ;;\n"
               "    esac\n"
               "    if [[ -z $command ]]; then\n"
               "        COMPREPLY=($(compgen -W \"$commands $common\" -- \"$cur\"))\n"
               "        return\n"
               "    fi\n"
               "    local own=\"\"\n"
               "    case $command in\n%5"
               "    esac\n"
               "    COMPREPLY=($(compgen -W \"$own $common\" -- \"$cur\"))\n"
               "    case $command in\n"
               "        params|program) COMPREPLY+=($(compgen -f -- \"$cur\")) ;;\n"
               "    esac\n"
               "} &&\n"
               "    complete -F _zorvctl zorvctl\n")
        .arg(names.join(u' '), common.join(u' '), valued.join(u'|'), rates.join(u' '), own_cases.join(QString()));
}
