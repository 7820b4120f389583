// zorvctl: the XQT518NW controllers from the command line. One command per
// run on the window's request service, driver and task loop; English
// messages, exit codes for scripts.
#include "cli_error.h"
#include "command_line.h"
#include "commands.h"
#include "output.h"
#include "session.h"

#include "core/startup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTranslator>

#include <cstdio>

namespace {

// The driver's and the file formats' messages are written in the program's
// source language; the English translation of the window is used for them,
// looked for beside the program, in the working directory and where it is
// installed.
void load_english(QCoreApplication *app)
{
    auto *translator = new QTranslator(app);
    const QString dir = QCoreApplication::applicationDirPath();
    for (const QString &path : {dir + QStringLiteral("/resources/i18n/en_US.qm"), QStringLiteral("./resources/i18n/en_US.qm"),
                                dir + QStringLiteral("/../share/zorvmodbus/resources/i18n/en_US.qm")}) {
        if (QFileInfo::exists(path) && translator->load(path)) {
            QCoreApplication::installTranslator(translator);
            return;
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    // A save under a file size limit fails and is reported like a full disk.
    ignore_file_size_signal();
    // Never destroyed: the I/O worker runs until the process ends.
    auto *app = new QCoreApplication(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zorvctl"));
    load_english(app);
    try {
        const CommandLine command_line(QCoreApplication::arguments());
        if (!command_line.help_text().isEmpty()) {
            std::fputs(command_line.help_text().toLocal8Bit().constData(), stdout);
            return exit_done;
        }
        // Like the application object, never destroyed: its port belongs to the worker.
        auto *session = new Session(command_line);
        return session->run(command_by_name(command_line.command()));
    } catch (const CliError &e) {
        Output::message(QString::fromStdString(e.what()));
        return e.code();
    }
}
