// Every save replaces its file whole or leaves the old one and says why: on a
// "full disk" (a file size limit, which needs no root) the parameter file,
// the command set file, the log, the CSV exports and the plot's picture keep
// what they held.
#include "core/errors.h"
#include "core/whole_file.h"
#include "model/command_set_file.h"
#include "model/param_file.h"
#include "views/log/log_view.h"
#include "views/motor/motion_plot.h"

#include <QtTest>

#include <csignal>
#include <functional>
#include <sys/resource.h>

namespace {

constexpr rlim_t limit = 4096; // bytes a file may grow to while the disk is "full"

// Runs f with the file size limited; a write past the limit fails (EFBIG)
// instead of killing the process.
void with_full_disk(const std::function<void()> &f)
{
    rlimit old{};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &old) == 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = limit;
    QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
    f();
    QVERIFY(setrlimit(RLIMIT_FSIZE, &old) == 0);
    std::signal(SIGXFSZ, previous);
}

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void put(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

class TestSafeSaves : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void a_failed_save_keeps_the_old_file_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("parameter file") << "param";
        QTest::newRow("command set file") << "cmds";
        QTest::newRow("CSV (one piece)") << "csv";
        QTest::newRow("log (in pieces)") << "log";
        QTest::newRow("plot CSV") << "plot";
        QTest::newRow("plot PNG") << "png";
    }
    void a_failed_save_keeps_the_old_file()
    {
        QFETCH(QString, what);
        const QString path = dir.filePath(what + QStringLiteral(".out"));
        const QByteArray old = "the file as it was\n";
        put(path, old);

        QString failure;
        LogView log;
        MotionPlot plot;
        auto save = [&] {
            if (what == u"param") {
                ParamFile file;
                file.name = QString(3 * limit, u'x'); // larger than the disk takes
                try {
                    file.save(path);
                } catch (const AppError &e) {
                    failure = QString::fromStdString(e.what());
                }
            } else if (what == u"cmds") {
                try {
                    CommandSetFile::save(path, std::vector<CommandRecord>(2 * limit));
                } catch (const AppError &e) {
                    failure = QString::fromStdString(e.what());
                }
            } else if (what == u"csv") {
                failure = write_whole_file(path, QByteArray(2 * limit, 'c'));
            } else if (what == u"log") {
                QStringList lines;
                for (int i = 0; i < 500; ++i)
                    lines << QStringLiteral("line %1 of a long session").arg(i);
                for (const QString &l : lines)
                    log.append_message(l);
                QString error;
                if (!log.save_to(path, &error))
                    failure = error.isEmpty() ? QStringLiteral("?") : error;
            } else {
                for (int i = 0; i < 2000; ++i)
                    plot.add_point(i * 0.1, i * 10, quint16(i));
                if (!(what == u"png" ? plot.export_png(path) : plot.export_csv(path)))
                    failure = QStringLiteral("refused");
            }
        };
        with_full_disk(save);
        QVERIFY2(!failure.isEmpty(), "a save on a full disk reported success");
        QCOMPARE(contents(path), old);
        // No temporary file is left beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).filter(what).size(), 1);

        // With room again the same save replaces the file whole.
        failure.clear();
        save();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(contents(path) != old);
        QVERIFY(contents(path).size() > qsizetype(limit));
    }
};

QTEST_MAIN(TestSafeSaves)
#include "test_safe_saves.moc"
