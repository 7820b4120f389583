// The check of a parameter file against hostile files: each is read with
// ParamFile::load as the window and zorvctl read it, and must be refused by
// name (or, for the last, accepted) in well under a second whatever its
// size. The floor is the JSON reader alone on the same bytes (QFile and
// QJsonDocument::fromJson), which every check needs; a file refused by its
// size has no floor (nothing of it is parsed).
//
// Usage: bench_param_file [repetitions]       (default 5)
//        bench_param_file --files DIR         writes the files to DIR and ends
//                                             (bench_zorvctl.sh times zorvctl on them)
#include "bench_support.h"

#include "core/errors.h"
#include "model/param_file.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTemporaryDir>

using namespace bench;

namespace {

struct Hostile {
    const char *file;
    const char *what;
    QByteArray bytes;
    const char *named; // in the refusal; empty: the file is accepted
};

QByteArray head() { return R"({"format": "xqtparams", "format_version": 1, )"; }

// Keys of three letters and digits: 238,328 of them, short enough that
// 120,000 fit in a file under 1 MiB.
QByteArray short_key(int i)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const char key[] = {alphabet[i / 3844 % 62], alphabet[i / 62 % 62], alphabet[i % 62]};
    return QByteArray(key, 3);
}

// count keys, each with the value 0: "k0".."k<count-1>", or three-letter ones.
QByteArray many_keys(int count, bool three_letters)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += (i ? ",\"" : "\"") + (three_letters ? short_key(i) : 'k' + QByteArray::number(i)) + "\":0";
    return out;
}

std::vector<Hostile> hostile_files()
{
    return {
        {"big.xqtparams", "24 MB, 1.95 million keys", head() + "\"motor\": {" + many_keys(1950000, false) + "}}",
         "1 MiB"},
        {"unknown.xqtparams", "120,000 unknown keys (938 KiB)",
         head() + "\"motor\": {" + many_keys(120000, true) + "}}", "motor.A00"},
        {"late_twice.xqtparams", "118,000 keys in extra, then a key twice, escaped",
         head() + "\"extra\": {" + many_keys(118000, true) + R"(}, "motor": {"kp": 1, "k\u0070": 2}})",
         "motor.kp"},
        {"keys40k.xqtparams", "40,000 unknown keys (497 KiB)", head() + "\"motor\": {" + many_keys(40000, false) + "}}",
         "motor.k0"},
        {"escaped_twice.xqtparams", "a key twice, once escaped",
         head() + R"("motor": {"max_current": 1500, "max_curr\u0065nt": 3000}})", "motor.max_current"},
        {"escaped_group.xqtparams", "a group twice, once escaped", head() + R"("motor": {"kp": 1}, "mot\u006fr": {"kp": 2}})",
         "\"motor\""},
        {"null.xqtparams", "a null value", head() + R"("motor": {"kp": null}})", "motor.kp"},
        {"extra_118k.xqtparams", "accepted: 118,000 keys in extra",
         head() + "\"extra\": {" + many_keys(118000, true) + R"(}, "motor": {"kp": 1}})", ""},
    };
}

double time_ms(const std::function<void()> &f)
{
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.value(1) == QLatin1String("--files")) {
        QDir().mkpath(args.value(2));
        for (const Hostile &h : hostile_files()) {
            QFile f(QDir(args.value(2)).filePath(QLatin1String(h.file)));
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(h.bytes) != h.bytes.size())
                return 1;
        }
        return 0;
    }
    const int repetitions = std::max(1, args.value(1, QStringLiteral("5")).toInt());
    QTemporaryDir dir;
    for (const Hostile &h : hostile_files()) {
        const QString path = dir.filePath(QLatin1String(h.file));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(h.bytes) != h.bytes.size())
            throw std::runtime_error("cannot write the files");
        f.close();
        std::vector<double> checks, floors;
        QString outcome;
        for (int i = 0; i < repetitions; ++i) {
            checks.push_back(time_ms([&] {
                try {
                    ParamFile::load(path);
                    outcome = QStringLiteral("accepted");
                } catch (const std::exception &e) {
                    outcome = QString::fromStdString(e.what());
                }
            }));
            if (h.bytes.size() <= ParamFile::max_file_size)
                floors.push_back(time_ms([&] {
                    QFile in(path);
                    in.open(QIODevice::ReadOnly);
                    QJsonDocument::fromJson(in.readAll());
                }));
        }
        const bool right = *h.named ? outcome.contains(QLatin1String(h.named)) : outcome == QLatin1String("accepted");
        std::fprintf(stderr, "%s (%lld bytes): %s%s\n", h.what, static_cast<long long>(h.bytes.size()),
                     qPrintable(outcome.left(200)), right ? "" : "  <-- NOT AS EXPECTED");
        const double check = median(checks);
        const double floor = median(floors);
        print_row({QStringLiteral("parameter file check: %1%2").arg(QLatin1String(h.what), right ? QString() : QStringLiteral(" (WRONG OUTCOME)")),
                   ms(check), floors.empty() ? QString() : ms(floor),
                   floors.empty() ? QString() : ratio(check, floor), floors.empty() ? QStringLiteral("< 1000 ms") : QStringLiteral("<= 3"), {}, {}});
    }
    return 0;
}
