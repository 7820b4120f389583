// The window at its opening size, 1320 by 700, in Chinese and in English:
// each view shows its controls whole, with no horizontal scrolling, the
// motor view with its plot pane and without. Run once more by CTest at a
// scale factor of 1.5 (QT_SCALE_FACTOR), where texts take other widths.
#include "core/startup.h"
#include "support/app_fixture.h"
#include "views/log/log_view.h"
#include "views/main_window/main_window.h"
#include "views/motor/motion_monitor_pane.h"
#include "views/motor/motion_param_panel.h"
#include "views/motor/motor_control_window.h"
#include "views/motor/motor_status_section.h"
#include "views/offline/offline_program_window.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTranslator>
#include <QWheelEvent>
#include <QtTest>

#include <memory>

namespace {
// Every button and combo box of the page drawn at least as wide as its text.
QStringList clipped_texts(QWidget *page)
{
    QStringList clipped;
    for (QAbstractButton *b : page->findChildren<QAbstractButton *>()) {
        // Icon-like buttons of a fixed size are drawn as designed.
        if (!b->isVisibleTo(page) || b->text().size() <= 1 || b->minimumWidth() == b->maximumWidth())
            continue;
        if (b->width() < b->minimumSizeHint().width() && b->width() < b->sizeHint().width())
            clipped << QStringLiteral("%1 (%2 < %3)").arg(b->text()).arg(b->width()).arg(b->sizeHint().width());
    }
    for (QComboBox *c : page->findChildren<QComboBox *>()) {
        if (!c->isVisibleTo(page) || c->minimumWidth() == c->maximumWidth())
            continue;
        // A least width the view chose itself counts over the style's hint.
        const int least = c->minimumWidth() > 0 ? c->minimumWidth() : c->minimumSizeHint().width();
        if (c->width() < least)
            clipped << QStringLiteral("%1 (%2 < %3)").arg(c->currentText()).arg(c->width()).arg(least);
    }
    return clipped;
}
// The width the field draws its text in, measured from its own cursor: at the
// end of the text less at its start, the text scrolled in as the field
// scrolls it when the text is wider than its room.
int drawn_width(QLineEdit *edit, const QString &text)
{
    edit->setText(text);
    edit->end(false);
    edit->grab(); // the scroll offset is settled when the field paints
    const auto cursor_x = [edit] { return edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x(); };
    const int end = cursor_x();
    edit->home(false);
    edit->grab();
    return end - cursor_x();
}

// Every number field of the page draws the widest value its range allows
// whole: a line edit with an integer validator, each spin box.
QStringList hidden_digits(QWidget *page)
{
    QStringList hidden;
    for (QLineEdit *edit : page->findChildren<QLineEdit *>()) {
        if (!edit->isVisibleTo(page))
            continue;
        auto *box = qobject_cast<QAbstractSpinBox *>(edit->parentWidget());
        QString widest;
        QString shown_before = edit->text();
        if (box) {
            const QFontMetrics fm(edit->font());
            if (auto *spin = qobject_cast<QSpinBox *>(box)) {
                // As the box shows a value: without group separators unless it shows them.
                const auto shown = [spin](int v) {
                    QString text = spin->locale().toString(v);
                    if (!spin->isGroupSeparatorShown())
                        text.remove(spin->locale().groupSeparator());
                    return text;
                };
                const QString low = shown(spin->minimum());
                const QString high = shown(spin->maximum());
                widest = spin->prefix() + (fm.horizontalAdvance(high) >= fm.horizontalAdvance(low) ? high : low)
                         + spin->suffix();
            }
        } else if (auto *v = qobject_cast<const QIntValidator *>(edit->validator())) {
            const QFontMetrics fm(edit->font());
            const QString low = QString::number(v->bottom());
            const QString high = QString::number(v->top());
            widest = fm.horizontalAdvance(high) >= fm.horizontalAdvance(low) ? high : low;
        }
        if (widest.isEmpty())
            continue;
        const QSignalBlocker blocker(box ? static_cast<QWidget *>(box) : edit);
        const QSignalBlocker edit_blocker(edit);
        const int needed = QFontMetrics(edit->font()).horizontalAdvance(widest);
        const int drawn = drawn_width(edit, widest);
        edit->setText(shown_before);
        if (drawn < needed) {
            const QString name = !edit->accessibleName().isEmpty() ? edit->accessibleName()
                                 : box                            ? box->accessibleName()
                                                                  : edit->objectName();
            hidden << QStringLiteral("%1 \"%2\" (%3 < %4 px)").arg(name, widest).arg(drawn).arg(needed);
        }
    }
    return hidden;
}
} // namespace

class TestWindowFit : public QObject {
    Q_OBJECT

private slots:
    void views_fit_the_opening_size_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("Chinese") << QString();
        QTest::newRow("English") << QStringLiteral("en_US");
    }
    void views_fit_the_opening_size()
    {
        QFETCH(QString, language);
        QTranslator translator;
        if (!language.isEmpty()) {
            QVERIFY(translator.load(QStringLiteral("resources/i18n/%1.qm").arg(language)));
            QCoreApplication::installTranslator(&translator);
        }
        {
            AppFixture app(Nodes{{.id = 1, .type = 1, .name = "XQT518NW"}});
            MainWindowApp *window = app.window;
            window->setMinimumSize(0, 0); // the offscreen screen is smaller than the window
            window->resize(1320, 700);
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window));
            window->show_main_window();
            // The log pane opens wide enough for a request's trace line.
            const QFontMetrics log_font(window->log_viewer->font());
            QVERIFY2(window->log_viewer->viewport()->width()
                         >= log_font.horizontalAdvance(QStringLiteral("12:00:00.000 >>> 01 03 60 0E 00 02 BB C8")),
                     qPrintable(QString::number(window->log_viewer->viewport()->width())));
            QPushButton *const buttons[] = {window->node_config_btn, window->motor_control_btn, window->port_test_btn,
                                            window->offline_prog_btn};
            for (QPushButton *button : buttons) {
                button->click();
                QWidget *page = window->stacked_widget->currentWidget();
                for (const bool plot : {false, true}) {
                    if (auto *motor = qobject_cast<MotorControlWindow *>(page))
                        motor->status_section->plot_box->setChecked(plot);
                    else if (plot)
                        continue;
                    QApplication::processEvents();
                    QApplication::processEvents();
                    const QString where = button->text() + (plot ? QStringLiteral(", plot") : QString());
                    for (QScrollArea *area : page->findChildren<QScrollArea *>()) {
                        if (!area->isVisibleTo(page))
                            continue;
                        const int needed = area->widget() ? area->widget()->minimumSizeHint().width() : 0;
                        QVERIFY2(!area->horizontalScrollBar()->isVisible() && needed <= area->viewport()->width(),
                                 qPrintable(QStringLiteral("%1: needs %2, has %3")
                                                .arg(where)
                                                .arg(needed)
                                                .arg(area->viewport()->width())));
                    }
                    const QStringList clipped = clipped_texts(page);
                    QVERIFY2(clipped.isEmpty(), qPrintable(where + QStringLiteral(": ") + clipped.join(u',')));
                    // Offline: a row, so that its data field is measured too.
                    if (auto *offline = qobject_cast<OfflineProgramWindow *>(page); offline && !offline->program().size())
                        offline->add_row();
                    const QStringList hidden = hidden_digits(page);
                    QVERIFY2(hidden.isEmpty(), qPrintable(where + QStringLiteral(": ") + hidden.join(u',')));
                    if (auto *motor = qobject_cast<MotorControlWindow *>(page); motor && plot)
                        QVERIFY2(motor->monitor_pane->height() >= 250,
                                 qPrintable(QString::number(motor->monitor_pane->height())));
                }
            }
        }
        QCoreApplication::removeTranslator(&translator);
    }

    // The wheel over a selector that the user has not clicked into scrolls
    // the view and leaves the selector's value alone; once focused, it
    // changes the value as usual.
    void wheel_scrolls_past_an_unfocused_selector()
    {
        AppFixture app(Nodes{{.id = 1, .type = 1, .name = "XQT518NW"}});
        MainWindowApp *window = app.window;
        window->setMinimumSize(0, 0);
        window->resize(1320, 700);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->show_main_window();
        window->motor_control_btn->click();
        MotorControlWindow *motor = window->motor_view();
        motor->status_section->plot_box->setChecked(true); // tall enough to scroll
        QApplication::processEvents();
        QComboBox *mode = motor->param_panel->stop_mode2;
        auto *scroll = motor->findChild<QScrollArea *>();
        QVERIFY(scroll && scroll->verticalScrollBar()->maximum() > 0);
        const int before = mode->currentIndex();
        const int scrolled = scroll->verticalScrollBar()->value();
        auto wheel = [&] {
            const QPointF at(mode->width() / 2.0, mode->height() / 2.0);
            QWheelEvent down(at, mode->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                             Qt::NoScrollPhase, false);
            QApplication::sendEvent(mode, &down);
        };
        wheel();
        QCOMPARE(mode->currentIndex(), before);
        QVERIFY(scroll->verticalScrollBar()->value() > scrolled);
        mode->setFocus();
        QTRY_VERIFY(mode->hasFocus());
        wheel();
        QVERIFY(mode->currentIndex() != before);
        motor->status_section->plot_box->setChecked(false);
    }
};

QTEST_MAIN(TestWindowFit)
#include "test_window_fit.moc"
