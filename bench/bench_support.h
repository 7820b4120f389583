#pragma once
// Shared pieces of the benchmarks: the result rows that tools/bench.sh gathers
// into one table, medians, the CPU time and resident memory of a process, the
// simulated bus as a process of its own, and the time a frame takes on a real
// serial line.
//
// A benchmark prints its results as rows on standard output:
//   ROW<TAB>figure<TAB>measured<TAB>floor<TAB>ratio<TAB>target<TAB>floor at 9600<TAB>estimate at 9600
// (empty fields where a column does not apply) and its details on standard error.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

namespace bench {

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

inline double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * double(v.size())))];
}

struct Row {
    QString figure;
    QString measured;
    QString floor;
    QString ratio;
    QString target;
    QString floor_9600;
    QString estimate_9600;
};

inline void print_row(const Row &r)
{
    const QStringList fields{r.figure, r.measured, r.floor, r.ratio, r.target, r.floor_9600, r.estimate_9600};
    std::printf("ROW\t%s\n", fields.join(u'\t').toUtf8().constData());
    std::fflush(stdout);
}

inline QString ms(double v, int decimals = 2) { return QString::number(v, 'f', decimals) + QStringLiteral(" ms"); }
inline QString us(double v) { return QString::number(v, 'f', 1) + QStringLiteral(" us"); }
inline QString mib(double bytes) { return QString::number(bytes / (1024.0 * 1024.0), 'f', 2) + QStringLiteral(" MiB"); }
inline QString ratio(double measured, double floor) { return QString::number(measured / floor, 'f', 3); }

template<typename... Args>
void detail(const char *format, Args... args)
{
    std::fprintf(stderr, format, args...);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

// CPU time (user + system) of this process, all its threads, dead ones included.
inline double cpu_seconds_self()
{
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) + double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

// CPU time of another process: the sum of its threads' run time in
// nanoseconds (schedstat), finer than the clock ticks of /proc/PID/stat.
inline double cpu_seconds_of(qint64 pid)
{
    double total = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(tid) + QStringLiteral("/schedstat"));
        if (f.open(QIODevice::ReadOnly))
            total += f.readAll().split(' ').value(0).toDouble() / 1e9;
    }
    return total;
}

// Resident memory of this process in bytes. Free heap pages are handed back
// first, so that what is counted is memory in use, not what the allocator
// happens to keep at that moment.
inline double rss_bytes()
{
    malloc_trim(0);
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.value(1).toDouble() * double(sysconf(_SC_PAGESIZE));
}

// The simulated bus as a process of its own, so that its CPU time is its own.
class SimProcess {
public:
    // program: the xqt518nw-sim executable; nodes as its --nodes option.
    SimProcess(const QString &program, const QString &nodes)
    {
        process_.setProgram(program);
        process_.setArguments({QStringLiteral("--nodes"), nodes});
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        if (!process_.waitForStarted(10000))
            throw std::runtime_error("cannot start " + program.toStdString());
        while (!process_.canReadLine())
            if (!process_.waitForReadyRead(10000))
                throw std::runtime_error("the simulated bus printed no port");
        port_ = QString::fromLocal8Bit(process_.readLine()).trimmed();
    }
    ~SimProcess()
    {
        process_.terminate();
        if (!process_.waitForFinished(5000))
            process_.kill();
        process_.waitForFinished(5000);
    }
    QString port() const { return port_; }
    qint64 pid() const { return process_.processId(); }

private:
    QProcess process_;
    QString port_;
};

// --- the line at a real baud rate ---

// Bits of one character on the line: start bit, data bits, parity bit, stop bits.
inline int bits_per_char(int data_bits, bool parity, int stop_bits) { return 1 + data_bits + (parity ? 1 : 0) + stop_bits; }

// Time on the line of the frames, in milliseconds: every byte at bits/baud,
// and 3.5 character times of silence that ends each frame.
inline double line_ms(const std::vector<int> &frame_sizes, int baud, int bits)
{
    const double char_ms = 1000.0 * bits / baud;
    double total = 0;
    for (int size : frame_sizes)
        if (size > 0)
            total += (size + 3.5) * char_ms;
    return total;
}

// The sizes of the frames in trace lines ("hh:mm:ss.zzz >>> 01 03 ...").
inline std::vector<int> frame_sizes(const QStringList &trace_lines)
{
    static const QRegularExpression trace(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} (>>>|<<<) ?(.*)$"));
    std::vector<int> sizes;
    for (const QString &line : trace_lines) {
        const auto m = trace.match(line);
        if (m.hasMatch()) {
            const QString bytes = m.captured(2).trimmed();
            sizes.push_back(bytes.isEmpty() ? 0 : static_cast<int>(bytes.split(u' ').size()));
        }
    }
    return sizes;
}

} // namespace bench
