#pragma once
// The file dialogs of the program go through here, so that a test can answer
// them instead of a person (as MessageBox does for message boxes). A dialog
// asked without a folder starts in the folder it showed last (AppSettings),
// kept per asking view, open or save, and file patterns.
#include <QString>

#include <functional>

class QWidget;

namespace FileDialog {
enum class Kind { Open, Save };
// Returns the chosen path, or an empty text for a cancelled dialog.
using Answerer = std::function<QString(Kind kind, const QString &caption, const QString &filter)>;

QString get_open_file_name(QWidget *parent, const QString &caption, const QString &dir, const QString &filter);
QString get_save_file_name(QWidget *parent, const QString &caption, const QString &dir, const QString &filter);
// The folder the dialog of this view, kind and filter starts in next time.
QString last_folder(QWidget *parent, Kind kind, const QString &filter);

// Tests: the answerer replaces the dialog until reset with an empty function.
void set_answerer(Answerer answerer);
} // namespace FileDialog
