#pragma once
// The file dialogs of the program go through here, so that a test can answer
// them instead of a person (as MessageBox does for message boxes). A dialog
// asked without a folder starts in the folder of the last file that it saved
// or loaded (AppSettings), kept per asking view, open or save, and file
// patterns: a folder is remembered only once remember() says that the save or
// load of a chosen path succeeded, so a folder that failed is not offered again.
#include <QString>

#include <functional>

class QWidget;

namespace FileDialog {
enum class Kind { Open, Save };
// Returns the chosen path, or an empty text for a cancelled dialog.
using Answerer = std::function<QString(Kind kind, const QString &caption, const QString &filter)>;

QString get_open_file_name(QWidget *parent, const QString &caption, const QString &dir, const QString &filter);
QString get_save_file_name(QWidget *parent, const QString &caption, const QString &dir, const QString &filter);
// The file at path, chosen in one of these dialogs, was saved or loaded: its
// folder is where that dialog starts next time.
void remember(const QString &path);
// The folder the dialog of this view, kind and filter starts in next time.
QString last_folder(QWidget *parent, Kind kind, const QString &filter);

// Tests: the answerer replaces the dialog until reset with an empty function.
void set_answerer(Answerer answerer);
} // namespace FileDialog
