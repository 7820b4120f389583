/*
 * Shows the failure history as read-only text and rebuilds it whenever the history reports a
 * change.
 */
#include "views/main_window/error_history_dialog.h"

#include "views/main_window/error_history.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

ErrorHistoryDialog::ErrorHistoryDialog(const ErrorHistory *history, QWidget *parent)
    : QDialog(parent), history_(history), text_(new QPlainTextEdit(this))
{
    setWindowTitle(tr("最近的错误"));
    setObjectName(QStringLiteral("error_history"));
    text_->setReadOnly(true);
    text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text_->setPlaceholderText(tr("没有错误"));
    text_->setAccessibleName(tr("最近的错误"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // A Close button has the reject role, so its click arrives as rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(buttons);
    resize(720, 360);
    connect(history_, &ErrorHistory::changed, this, &ErrorHistoryDialog::refresh);
    // Shows the failures recorded before the window was made; later ones come through the
    // connection above.
    refresh();
}

QString ErrorHistoryDialog::shown_text() const { return text_->toPlainText(); }

// The whole text is set anew, since a new entry goes on top and the oldest may have dropped out.
void ErrorHistoryDialog::refresh() { text_->setPlainText(history_->lines().join(u'\n')); }
