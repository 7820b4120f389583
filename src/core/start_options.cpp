#include "core/start_options.h"

#include "core/startup.h"
#include "core/ui_language.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHash>
#include <QStringList>
#include <QLocale>

#include <cstdio>
#include <cstdlib>

namespace {
struct Parser {
    QCommandLineParser parser;
    QCommandLineOption lang{QStringLiteral("lang")};
    QCommandLineOption help = parser.addHelpOption();
    QCommandLineOption version = parser.addVersionOption();

    // Texts in the language installed at the time of the call.
    Parser()
    {
        parser.setApplicationDescription(
            QCoreApplication::translate("StartOptions", "XQT518NW 步进电机控制器的调试工具（Modbus RTU）"));
        // "-platform offscreen" and the like are taken as unknown long options
        // here and left to the application object, not cut into letters.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        lang = QCommandLineOption(QStringLiteral("lang"),
                                  QCoreApplication::translate("StartOptions", "界面语言：zh（中文）或 en（英文）；默认为系统语言"),
                                  QStringLiteral("zh|en"));
        parser.addOption(lang);
    }
};

// A mistake in the command line: one English line (whatever the language
// asked for, which may be the mistake) and exit code 2.
[[noreturn]] void usage_error(const QString &what)
{
    QString text = what;
    if (text.endsWith(u'.')) // Qt's own texts end with a full stop
        text.chop(1);
    std::fprintf(stderr, "zorvmodbus: %s; see zorvmodbus --help\n", qPrintable(text));
    std::exit(2);
}

// The options of the application object itself, with whether each takes a
// value: they pass through to it, anything else unknown is a mistake.
const QHash<QString, bool> &qt_options()
{
    static const QHash<QString, bool> options{
        {QStringLiteral("platform"), true},      {QStringLiteral("platformpluginpath"), true},
        {QStringLiteral("platformtheme"), true}, {QStringLiteral("plugin"), true},
        {QStringLiteral("qmljsdebugger"), true}, {QStringLiteral("qwindowgeometry"), true},
        {QStringLiteral("geometry"), true},      {QStringLiteral("qwindowicon"), true},
        {QStringLiteral("icon"), true},          {QStringLiteral("qwindowtitle"), true},
        {QStringLiteral("title"), true},         {QStringLiteral("style"), true},
        {QStringLiteral("stylesheet"), true},    {QStringLiteral("session"), true},
        {QStringLiteral("display"), true},       {QStringLiteral("name"), true},
        {QStringLiteral("reverse"), false},      {QStringLiteral("widgetcount"), false},
        {QStringLiteral("nograb"), false},       {QStringLiteral("dograb"), false},
        {QStringLiteral("testability"), false},
    };
    return options;
}

// The arguments without the application object's own options and their values.
QStringList without_qt_options(const QStringList &arguments)
{
    QStringList out;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (i > 0 && a.startsWith(u'-') && !a.startsWith(QStringLiteral("--"))) {
            const auto known = qt_options().constFind(a.mid(1));
            if (known != qt_options().constEnd()) {
                if (*known)
                    ++i;
                continue;
            }
        }
        out << a;
    }
    return out;
}

// Parses the arguments; an unknown option or a stray argument is a usage error.
void parse_strictly(QCommandLineParser &parser, const QStringList &arguments)
{
    if (!parser.parse(without_qt_options(arguments)))
        usage_error(parser.errorText());
    if (const QStringList stray = parser.positionalArguments(); !stray.isEmpty())
        usage_error(QStringLiteral("unexpected argument '%1'").arg(stray.first()));
}

// The language the options ask for; ends the process on an unknown value.
QString chosen_language(const Parser &p)
{
    if (!p.parser.isSet(p.lang))
        return UiLanguage::from_locale(QLocale::system());
    const auto code = UiLanguage::from_option(p.parser.value(p.lang));
    if (code)
        return *code;
    usage_error(QStringLiteral("unknown language '%1' for --lang (choose zh or en)").arg(p.parser.value(p.lang)));
}
} // namespace

std::optional<QString> missing_display(const QStringList &arguments)
{
    // A platform chosen on the command line or in the environment is the
    // user's business; only the default windowing systems need a display.
    // QT_QPA_PLATFORM set but empty chooses nothing, as Qt itself reads it.
    if (arguments.contains(QStringLiteral("-platform")) || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return std::nullopt;
    if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return std::nullopt;
    return QStringLiteral("zorvmodbus: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is "
                          "set); start it in a desktop session, or use zorvctl on the command line");
}

StartOptions read_start_options(int argc, char **argv, const QString &program_version,
                                const std::function<QString(const QString &)> &translation_for)
{
    // A core application only for the parser (program name, help and
    // version output); gone before the real application is made.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(program_version);
    StartOptions options;
    {
        Parser first;
        parse_strictly(first.parser, QCoreApplication::arguments());
        options.language = chosen_language(first);
    }
    const QString qm = translation_for(options.language);
    if (!qm.isEmpty())
        install_translation(&app, qm);
    Parser translated;
    parse_strictly(translated.parser, QCoreApplication::arguments());
    if (translated.parser.isSet(translated.help))
        translated.parser.showHelp(0);
    if (translated.parser.isSet(translated.version))
        translated.parser.showVersion();
    return options;
}
