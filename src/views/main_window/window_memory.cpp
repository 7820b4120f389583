/*
 * Restores the window's layout and serial settings from AppSettings and writes the layout back
 * when it changes. attach() restores once, then listens: a view made later gets its splitter sizes
 * through view_made, and a splitter move or the window's closing saves the whole layout through
 * keep(). The serial settings are read here but not written.
 */
#include "views/main_window/window_memory.h"

#include "views/shared/app_settings.h"
#include "views/log/log_view.h"
#include "views/main_window/main_window.h"

#include <QEvent>
#include <QScreen>
#include <QSplitter>

#include <algorithm>
#include <numeric>

WindowMemory *WindowMemory::attach(MainWindowApp *window)
{
    auto *memory = new WindowMemory(window);
    memory->restore();
    window->installEventFilter(memory);
    connect(window, &MainWindowApp::view_made, memory, &WindowMemory::restore_splitters_in);
    return memory;
}

WindowMemory::WindowMemory(MainWindowApp *window) : QObject(window), window_(window), watched_(window) {}

// The index matters just for unnamed splitters, and it must be the place among all the window's
// splitters, both on saving and on restoring, or the keys would not match.
QString WindowMemory::splitter_name(QSplitter *splitter, int index)
{
    return splitter->objectName().isEmpty() ? QStringLiteral("splitter%1").arg(index) : splitter->objectName();
}

void WindowMemory::restore()
{
    MainWindowApp *window = window_;
    if (const QByteArray geometry = AppSettings::window_geometry(); !geometry.isEmpty()) {
        geometry_restored_ = window->restoreGeometry(geometry);
        // A window kept on a larger screen is fitted to this one.
        if (QScreen *screen = window->screen(); geometry_restored_ && screen) {
            const QRect available = screen->availableGeometry();
            // A saved 2560x1400 window on a 1920x1040 area shrinks to 1920x1040 at its top left
            // corner. A smaller window that merely sticks out keeps its size and is moved.
            if (!available.contains(window->frameGeometry())) {
                window->resize(window->size().boundedTo(available.size()));
                window->move(available.topLeft());
            }
        }
    }
    restore_splitters_in(window);
    if (AppSettings::bus_panel_shown())
        window->show_bus_panel();
    const QList<QSplitter *> splitters = window->findChildren<QSplitter *>();
    // The log pane's width, where no splitter sizes gave it already.
    // The log view sits in a pane (with its filter box) that is the splitter's child.
    QWidget *log_pane = window->log_viewer;
    // Climbs until the parent is a splitter; if there is none, it ends at the top and log_splitter
    // is null.
    while (log_pane->parentWidget() && !qobject_cast<QSplitter *>(log_pane->parentWidget()))
        log_pane = log_pane->parentWidget();
    auto *log_splitter = qobject_cast<QSplitter *>(log_pane->parentWidget());
    if (const int width = AppSettings::log_pane_width(); width > 0 && log_splitter
        && AppSettings::splitter_sizes(splitter_name(log_splitter, int(splitters.indexOf(log_splitter)))).isEmpty()) {
        QList<int> sizes = log_splitter->sizes();
        const int index = log_splitter->indexOf(log_pane);
        const int total = std::accumulate(sizes.begin(), sizes.end(), 0);
        if (index >= 0 && sizes.size() > 1) {
            const int rest = std::max(0, total - width);
            // The log pane gets its width and the others share the rest evenly: sizes 600 and 400
            // with a kept log width of 300 become 700 and 300.
            for (int i = 0; i < sizes.size(); ++i)
                sizes[i] = i == index ? width : rest / (int(sizes.size()) - 1);
            log_splitter->setSizes(sizes);
        }
    }
    if (const auto serial = AppSettings::serial_choice()) {
        window->selected_port = serial->port;
        window->selected_baudrate = serial->baudrate;
        window->selected_parity = serial->parity;
        // The short form is the first letter, so "None" gives "N".
        window->selected_parity_short = serial->parity.left(1);
        window->selected_databits = serial->databits;
        window->selected_stopbits = serial->stopbits.toDouble();
    }
}

void WindowMemory::restore_splitters_in(QWidget *root)
{
    // A splitter without a name is known by its place among all the window's.
    const QList<QSplitter *> all = window_->findChildren<QSplitter *>();
    for (QSplitter *splitter : root->findChildren<QSplitter *>()) {
        const QList<int> sizes = AppSettings::splitter_sizes(splitter_name(splitter, int(all.indexOf(splitter))));
        // Sizes kept for a different number of panes, or none at all, are skipped and the splitter
        // keeps its own.
        if (sizes.size() == splitter->count())
            splitter->setSizes(sizes);
        // Run this once per splitter, since every further run would add another connection and
        // another save per move.
        connect(splitter, &QSplitter::splitterMoved, this, &WindowMemory::keep);
    }
}

void WindowMemory::keep()
{
    MainWindowApp *window = window_;
    if (!window)
        return;
    AppSettings::set_window_geometry(window->saveGeometry());
    const QList<QSplitter *> splitters = window->findChildren<QSplitter *>();
    for (int i = 0; i < splitters.size(); ++i)
        AppSettings::set_splitter_sizes(splitter_name(splitters[i], i), splitters[i]->sizes());
    // A hidden log view has no meaningful width, so the one kept earlier stays.
    if (window->log_viewer->isVisible())
        AppSettings::set_log_pane_width(window->log_viewer->width());
    AppSettings::set_bus_panel_shown(window->bus_panel_open());
}

bool WindowMemory::eventFilter(QObject *watched, QEvent *event)
{
    // Saves before the window handles the close, while its panes are still laid out; the event is
    // then passed on, not consumed.
    if (watched == watched_ && event->type() == QEvent::Close)
        keep();
    return QObject::eventFilter(watched, event);
}
