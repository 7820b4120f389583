#pragma once
// Every message box of the program goes through here, so that a test can
// answer it instead of a person.
#include <QMessageBox>

#include <functional>

namespace MessageBox {
using Answerer = std::function<QMessageBox::StandardButton(QMessageBox::Icon icon, const QString &title,
                                                           const QString &text)>;

QMessageBox::StandardButton information(QWidget *parent, const QString &title, const QString &text);
QMessageBox::StandardButton warning(QWidget *parent, const QString &title, const QString &text);
QMessageBox::StandardButton critical(QWidget *parent, const QString &title, const QString &text);
QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text);

// Tests: the answerer replaces the dialog until reset with an empty function.
void set_answerer(Answerer answerer);
} // namespace MessageBox
