#pragma once
// The "帮助" (Help) menu's "关于" (About) box: the program's version, the
// interface language, and where its error log and settings file are, so that a
// user can find app.log wherever it was written.
#include <QObject>
#include <QString>

class QMainWindow;

class AboutBox : public QObject {
    Q_OBJECT
public:
    // Adds the Help menu with its About action to the window's menu bar.
    static void add_to(QMainWindow *window);
    // The box's text (for tests).
    static QString text();
    static void show(QMainWindow *window);
};
