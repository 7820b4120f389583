#include "core/start_options.h"

#include "core/startup.h"
#include "core/ui_language.h"

#include <QCommandLineParser>
#include <QCoreApplication>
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

// The language the options ask for; ends the process on an unknown value.
QString chosen_language(const Parser &p)
{
    if (!p.parser.isSet(p.lang))
        return UiLanguage::from_locale(QLocale::system());
    const auto code = UiLanguage::from_option(p.parser.value(p.lang));
    if (code)
        return *code;
    std::fprintf(stderr, "%s\n",
                 qPrintable(QCoreApplication::translate("StartOptions", "未知的界面语言：%1（可选 zh 或 en）")
                                .arg(p.parser.value(p.lang))));
    std::exit(2);
}
} // namespace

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
        first.parser.parse(QCoreApplication::arguments()); // unknown options are Qt's own
        options.language = chosen_language(first);
    }
    const QString qm = translation_for(options.language);
    if (!qm.isEmpty())
        install_translation(&app, qm);
    Parser translated;
    translated.parser.parse(QCoreApplication::arguments());
    if (translated.parser.isSet(translated.help))
        translated.parser.showHelp(0);
    if (translated.parser.isSet(translated.version))
        translated.parser.showVersion();
    return options;
}
