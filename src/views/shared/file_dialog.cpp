#include "views/shared/file_dialog.h"

#include "views/shared/app_settings.h"

#include <QFileDialog>
#include <QHash>
#include <QFileInfo>
#include <QRegularExpression>
#include <QWidget>

namespace {
FileDialog::Answerer answerer;
// The dialog each path chosen lately came from, until its save or load is
// over (GUI thread).
QHash<QString, QString> chosen_in;

// The name a dialog's last folder is kept under: the asking view's class, open
// or save, and the filter's patterns (the same in every language), e.g.
// "OfflineProgramWindow.save.*.cmds".
QString dialog_name(QWidget *parent, FileDialog::Kind kind, const QString &filter)
{
    QStringList patterns;
    static const QRegularExpression in_brackets(QStringLiteral(R"(\(([^)]*)\))"));
    for (auto it = in_brackets.globalMatch(filter); it.hasNext();)
        patterns << it.next().captured(1).simplified();
    const QString owner = parent ? QString::fromLatin1(parent->metaObject()->className()) : QStringLiteral("none");
    return owner + (kind == FileDialog::Kind::Open ? QStringLiteral(".open.") : QStringLiteral(".save."))
           + patterns.join(u';');
}

QString ask(FileDialog::Kind kind, QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    const QString name = dialog_name(parent, kind, filter);
    const QString start = dir.isEmpty() ? AppSettings::last_folder(name) : dir;
    QString path;
    if (answerer)
        path = answerer(kind, caption, filter);
    else if (kind == FileDialog::Kind::Open)
        path = QFileDialog::getOpenFileName(parent, caption, start, filter);
    else
        path = QFileDialog::getSaveFileName(parent, caption, start, filter);
    if (!path.isEmpty())
        chosen_in.insert(QFileInfo(path).absoluteFilePath(), name);
    return path;
}
} // namespace

namespace FileDialog {
QString get_open_file_name(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    return ask(Kind::Open, parent, caption, dir, filter);
}

QString get_save_file_name(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    return ask(Kind::Save, parent, caption, dir, filter);
}

QString last_folder(QWidget *parent, Kind kind, const QString &filter)
{
    return AppSettings::last_folder(dialog_name(parent, kind, filter));
}

void remember(const QString &path)
{
    const QFileInfo file(path);
    // A name given an extension after the dialog is found by its stem too.
    QString name = chosen_in.take(file.absoluteFilePath());
    if (name.isEmpty())
        name = chosen_in.take(file.absolutePath() + u'/' + file.completeBaseName());
    if (!name.isEmpty())
        AppSettings::set_last_folder(name, file.absolutePath());
}

void set_answerer(Answerer a) { answerer = std::move(a); }
} // namespace FileDialog
