#pragma once
// The search for a lost controller: which line settings and node ids it
// tries, in which order, and how long each probe waits.
//
// The likeliest come first. Id 1 and the ids given as likely (the stations
// the last scan found) are tried at every setting before anything else, so
// that a controller at its factory id or at a known id is found within
// seconds whatever its speed; then the other ids, setting by setting, the
// likeliest settings first (9600, 115200, 19200, 38400, then the rest, the
// slowest last). A probe waits for the request's and the reply's bytes at
// that speed plus a turnaround, and a silent id is given up after that one
// wait.
#include <QCoreApplication>
#include <QList>
#include <QString>

#include <cstddef>
#include <vector>

// A speed and parity the search sets the port to.
struct LineSetting {
    int baud = 9600;
    char parity = 'N'; // N, E or O

    // "19200 8N1"
    QString text(int data_bits = 8, double stop_bits = 1) const;
    friend bool operator==(const LineSetting &, const LineSetting &) = default;
};

struct FindOptions {
    Q_DECLARE_TR_FUNCTIONS(FindOptions)
public:
    static constexpr int default_turnaround_ms = 20;
    // The driver pauses 10 ms after each request before it reads: a shorter
    // turnaround could not be kept.
    static constexpr int min_turnaround_ms = 10;
    static constexpr int max_turnaround_ms = 1000;
    static constexpr int lowest_id = 1;
    static constexpr int highest_id = 247;

    QList<int> bauds = likeliest_bauds(); // tried in this order
    QString parities = QStringLiteral("N"); // letters of N, E, O, tried in this order
    int first_id = lowest_id;
    int last_id = highest_id;
    QList<int> likely_ids; // tried right after id 1, at every setting
    int turnaround_ms = default_turnaround_ms;
    int data_bits = 8;
    double stop_bits = 1;
    bool all = false; // go on after the first controller found

    // The 14 selectable speeds, likeliest first.
    static QList<int> likeliest_bauds();
    // What is wrong with the options, or an empty text.
    QString problem() const;
};

struct FindProbe {
    LineSetting setting;
    int id = 0;
    double wait_ms = 0; // the whole probe: request, turnaround and reply
};

class FindPlan {
public:
    explicit FindPlan(const FindOptions &options);

    const std::vector<FindProbe> &probes() const { return probes_; }
    // The seconds the probes from this index on take at their waits.
    double seconds_from(std::size_t index) const;
    // The whole search at its waits: the floor a run is measured against.
    double total_seconds() const { return seconds_from(0); }

    // Bit times of one character: start, data, parity, stop.
    static double char_bits(const LineSetting &setting, int data_bits, double stop_bits);
    // One probe's wait at a setting: the read request (8 bytes) and its reply
    // (7 bytes) on the line at that speed, plus the turnaround.
    static double wait_ms(const LineSetting &setting, int data_bits, double stop_bits, int turnaround_ms);
    // The wait of a read whose reply carries `registers` registers.
    static double read_wait_ms(const LineSetting &setting, int data_bits, double stop_bits, int turnaround_ms,
                               int registers);

private:
    std::vector<FindProbe> probes_;
    std::vector<double> suffix_seconds_; // seconds from each index to the end
};
