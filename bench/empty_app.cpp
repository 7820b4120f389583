// The floor of the start-up benchmark: an empty QApplication with one
// QMainWindow, linked with Qt Widgets only. Prints "shown <resident bytes>"
// once the window has been painted, then exits. Started by bench_startup.
// With --text the window shows one line of text: the same floor plus the
// first use of a font, which any window with a word in it pays.
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace {
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            QTimer::singleShot(0, [] {
                QFile f(QStringLiteral("/proc/self/statm"));
                f.open(QIODevice::ReadOnly);
                const double rss = f.readAll().split(' ').value(1).toDouble() * double(sysconf(_SC_PAGESIZE));
                std::printf("shown %.0f\n", rss);
                std::fflush(stdout);
                std::_Exit(0);
            });
        }
        return false;
    }

private:
    bool seen_ = false;
};
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    if (argc > 1 && qstrcmp(argv[1], "--text") == 0)
        window.setCentralWidget(new QLabel(QStringLiteral("Logs will be displayed here...")));
    FirstPaint first_paint;
    window.installEventFilter(&first_paint);
    window.show();
    return app.exec();
}
