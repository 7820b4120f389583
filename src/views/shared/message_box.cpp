/*
 * Shows modal message boxes and can close a pending question from outside. The public functions
 * all go through show(), which returns the answerer's reply if one is set and otherwise blocks in
 * exec(). That call runs a nested event loop, so station_left() can be called while a question
 * waits; it finds the question through open_questions and ends it with No, which exec() then
 * returns to the asker.
 */
#include "views/shared/message_box.h"

#include <QPointer>

#include <algorithm>
#include <vector>

namespace {
MessageBox::Answerer answerer;

// A question open about stations, while its box is shown (GUI thread).
struct OpenQuestion {
    QPointer<QMessageBox> box;
    QString title;
    QList<int> stations;
};
std::vector<OpenQuestion *> open_questions;

QMessageBox::StandardButton show(QMessageBox::Icon icon, QWidget *parent, const QString &title, const QString &text,
                                 QMessageBox::StandardButtons buttons, const QList<int> &stations = {})
{
    // Returns before any widget is built; the answerer sees neither the buttons nor the stations,
    // and nothing is listed as open.
    if (answerer)
        return answerer(icon, title, text);
    QMessageBox box(icon, title, text, buttons, parent);
    // The list holds a pointer to this local record, so the entry must be gone before the function
    // returns.
    OpenQuestion open{&box, title, stations};
    if (!stations.isEmpty())
        open_questions.push_back(&open);
    const int answer = box.exec();
    // Removes by address, because boxes can nest; for a question without stations nothing matches
    // and the list stays as it is.
    open_questions.erase(std::remove(open_questions.begin(), open_questions.end(), &open), open_questions.end());
    return static_cast<QMessageBox::StandardButton>(answer);
}
} // namespace

namespace MessageBox {
QMessageBox::StandardButton information(QWidget *parent, const QString &title, const QString &text)
{
    return show(QMessageBox::Information, parent, title, text, QMessageBox::Ok);
}
QMessageBox::StandardButton warning(QWidget *parent, const QString &title, const QString &text)
{
    return show(QMessageBox::Warning, parent, title, text, QMessageBox::Ok);
}
QMessageBox::StandardButton critical(QWidget *parent, const QString &title, const QString &text)
{
    return show(QMessageBox::Critical, parent, title, text, QMessageBox::Ok);
}
QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text)
{
    return show(QMessageBox::Question, parent, title, text, QMessageBox::Yes | QMessageBox::No);
}
QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                     const QList<int> &stations)
{
    return show(QMessageBox::Question, parent, title, text, QMessageBox::Yes | QMessageBox::No, stations);
}
QStringList station_left(int node)
{
    QStringList closed;
    // A copy: a box closed here leaves the list only once its exec returns.
    const std::vector<OpenQuestion *> open = open_questions;
    for (OpenQuestion *question : open) {
        // A box already closed is hidden although its exec() may not have returned. With a
        // question about stations 3 and 5, losing 3 closes it, and losing 5 right after does not
        // report its title again.
        if (!question->stations.contains(node) || !question->box || !question->box->isVisible())
            continue;
        closed << question->title;
        question->box->done(QMessageBox::No);
    }
    return closed;
}
void set_answerer(Answerer a) { answerer = std::move(a); }
} // namespace MessageBox
