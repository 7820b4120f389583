/*
 * Asks for a file path through Qt's dialogs, unless an answerer is set: then its answer is
 * returned and no dialog opens.
 */
#include "views/file_dialog.h"

#include <QFileDialog>

namespace {
FileDialog::Answerer answerer;
}

namespace FileDialog {
QString get_open_file_name(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    if (answerer)
        return answerer(Kind::Open, caption, filter);
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString get_save_file_name(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    if (answerer)
        return answerer(Kind::Save, caption, filter);
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

// Stays in force for the whole program until replaced; an empty answerer brings the Qt dialogs
// back.
void set_answerer(Answerer a) { answerer = std::move(a); }
} // namespace FileDialog
