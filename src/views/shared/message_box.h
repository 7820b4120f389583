#pragma once
// Every message box of the program goes through here, so that a test can
// answer it instead of a person.
#include <QList>
#include <QMessageBox>
#include <QStringList>

#include <functional>

namespace MessageBox {
using Answerer = std::function<QMessageBox::StandardButton(QMessageBox::Icon icon, const QString &title,
                                                           const QString &text)>;

QMessageBox::StandardButton information(QWidget *parent, const QString &title, const QString &text);
QMessageBox::StandardButton warning(QWidget *parent, const QString &title, const QString &text);
QMessageBox::StandardButton critical(QWidget *parent, const QString &title, const QString &text);
QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text);
// A question before writing to these stations (node ids): while it is open
// and one of them leaves the station list, it closes by itself, answered No,
// so that nothing is written (see station_left).
QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                     const QList<int> &stations);

// The station list lost this node (GUI thread): every open question about it
// closes. Returns the titles of the questions closed, for the line that says why.
QStringList station_left(int node);

// Tests: the answerer replaces the dialog until reset with an empty function.
void set_answerer(Answerer answerer);
} // namespace MessageBox
