/*
 * Adds a Help menu whose About action shows a message box, with the text put together anew each
 * time it opens.
 */
#include "views/main_window/about_box.h"

#include "core/app_log.h"
#include "core/ui_language.h"
#include "core/version.h"
#include "views/shared/app_settings.h"
#include "views/shared/message_box.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

void AboutBox::add_to(QMainWindow *window)
{
    QMenu *help = window->menuBar()->addMenu(tr("帮助(&H)"));
    QAction *about = help->addAction(tr("关于(&A)"));
    about->setObjectName(QStringLiteral("about_action"));
    // The window is the connection's context, so the lambda cannot run with a window that is gone.
    connect(about, &QAction::triggered, window, [window] { show(window); });
}

QString AboutBox::text()
{
    const QString none = tr("（无）");
    const QString log = AppLog::path();
    const QString settings = AppSettings::file_path();
    // One arg call fills all four places in a single pass, so a "%1" inside a path stays as it is.
    return tr("ZORVmodbus %1\nXQT518NW 步进电机控制器的调试工具（Modbus RTU）\n\n界面语言：%2\n错误日志：%3\n设置文件：%4")
        .arg(QLatin1String(Version::version), UiLanguage::code(), log.isEmpty() ? none : log,
             settings.isEmpty() ? none : settings);
}

void AboutBox::show(QMainWindow *window) { MessageBox::information(window, tr("关于 ZORVmodbus"), text()); }
