#pragma once
// Carries the main window's look and choices over from one run to the next
// through AppSettings: the window's geometry (a remembered one larger than
// the screen is fitted to it), the sizes of its splitters, the log pane's
// width and the serial settings last connected with. Restored when attached
// (the splitters of a view made later when it is made), kept when the window
// closes and whenever a splitter is moved.
#include <QObject>
#include <QPointer>

class MainWindowApp;
class QSplitter;
class QWidget;

class WindowMemory : public QObject {
    Q_OBJECT
public:
    // Restores what is kept for window and returns the memory, owned by the window.
    static WindowMemory *attach(MainWindowApp *window);

    // Whether a kept geometry was put on the window (else it is to be centred).
    bool geometry_restored() const { return geometry_restored_; }
    // Keeps the window's geometry, splitter sizes and log pane width now.
    void keep();

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit WindowMemory(MainWindowApp *window);
    void restore();
    // Gives the splitters under root their kept sizes and keeps them when moved.
    void restore_splitters_in(QWidget *root);
    static QString splitter_name(QSplitter *splitter, int index);

    QPointer<MainWindowApp> window_;
    // The same window as a plain object, for telling its events in
    // eventFilter(): the window sends some (a child removed) while it is being
    // destroyed, when it is no longer a MainWindowApp and window_ cannot be
    // read as one. The memory is the window's child, so this never outlives it.
    QObject *const watched_;
    bool geometry_restored_ = false;
};
