#include "views/log_view.h"
#include "views/log_model.h"
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    LogView view;
    view.resize(400, 600);
    view.show();
    QStringList batch;
    int n = 0;
    for (int target : {10000, 100000, 1000000}) {
        batch.clear();
        while (n < target) { batch.append(QStringLiteral("12:00:00.123 >>> 01 03 20 28 00 01 0F C2 %1").arg(n)); ++n; }
        view.log_model()->append_lines(batch);
        app.processEvents();
        QElapsedTimer t; t.start();
        for (int k = 0; k < 20; ++k) {
            view.append_message(QStringLiteral("12:00:00.123 <<< 01 03 02 00 01 79 84"));
            ++n;
            app.processEvents();
        }
        std::printf("rows %d: %.3f ms per single-line turn\n", n, t.nsecsElapsed() / 1e6 / 20);
    }
}
