#pragma once
// A bus of simulated XQT518NW controllers on a pseudo-terminal.
//
// The bus opens a pseudo-terminal pair, keeps the slave side open in raw mode
// (so that a client such as QSerialPort or mbpoll sees the bytes unchanged, and
// the master side never hangs up when a client closes), and serves Modbus RTU
// requests on a thread of its own. A request ends when the bytes its function
// code calls for are in (8 for functions 3 and 6, 9 + byte count for 16), or
// after a short silence for anything else.
//
// Everything below may be called from any thread while the bus runs. Tests
// set register values, input levels, status flags and faults through it, and
// read the log of the requests it received.
#include "sim_controller.h"
#include "sim_line.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <thread>
#include <vector>

// One request as the bus received it, with what it sent back.
struct SimFrame {
    int node = -1; // the slave address byte
    int function = -1;
    int address = -1; // first register; -1 when the frame is too short to say
    int count = 0; // registers read or written
    std::vector<std::uint16_t> values; // values written (functions 6 and 16)
    QByteArray request;
    QByteArray reply; // empty: no reply was sent
    bool crc_ok = false;
    int exception = 0; // exception code of the reply, 0 for a normal reply
    std::chrono::steady_clock::time_point received_at; // when its last byte was in
    // Bytes of a further request had come in before this reply went out: the
    // master did not wait for the answer before it sent again.
    bool overlapped = false;
    // The line speed the master had set when the request came in (0: not known).
    long baud = 0;
};

// Faults the bus injects.
struct SimFaults {
    std::set<int> silent; // node ids that never answer (nor act)
    std::set<int> noreply; // register addresses whose reads are never answered
    // Node id -> K: the node answers (and acts on) its first K-1 requests
    // counted from when this was set, and from the Kth on it is silent as with
    // `silent`. Only requests with a right CRC addressed to the node count.
    std::map<int, int> silent_from;
    // Register address -> exception code: a read or write whose registers
    // include the address gets an exception reply with the code, and a write
    // is not carried out.
    std::map<int, int> exception_at;
    double drop = 0; // probability that a reply is not sent
    double crc = 0; // probability that a reply's CRC is corrupted
    int split_ms = 0; // > 0: each reply goes out in two pieces with this pause
    int delay_ms = 0; // > 0: each reply waits this long
    // The same losses without chance, for runs that must come out the same every
    // time: > 0 leaves every Nth reply unsent (drop_every) or corrupts its CRC
    // (crc_every), counting the replies the bus made since these were set.
    int drop_every = 0;
    int crc_every = 0;
    // A node reached at a speed other than its own answers with what the
    // master's receiver makes of its reply (garbage) instead of staying
    // silent; a write is not carried out.
    bool garble_other_rates = false;
};

class SimBus : public QObject {
    Q_OBJECT
public:
    explicit SimBus(QObject *parent = nullptr);
    ~SimBus() override;

    // Opens the pseudo-terminal and starts serving. Throws std::runtime_error.
    void start();
    void stop();
    bool running() const { return running_; }
    // The slave side's path, e.g. /dev/pts/7; empty before start().
    QString port_name() const { return port_name_; }
    // A symbolic link to the pseudo-terminal, replacing a stale link; removed
    // by stop(). Throws std::runtime_error when the path is taken by a file.
    void make_link(const QString &path);

    // --- the tap ---
    // A second pseudo-terminal on which every byte on the bus appears as it
    // crosses the line: the requests the bus reads and the replies it sends,
    // in their order and at their time. A listener (the bus monitor) opens
    // its slave side; bytes nobody reads are dropped, never held against the
    // bus. Call before start(); throws std::runtime_error.
    void open_tap();
    QString tap_name() const { return tap_name_; }
    // How the tap shows the line: by default every byte as it comes; with a
    // baud rate, a half-duplex line paced at it (the master then gets each
    // reply when its last byte has crossed), handed to the listener per
    // frame, per byte or in batches, with noise after every frame. Call
    // before start().
    void set_tap_line(const TapLine &line);
    TapLine tap_line() const;
    // A symbolic link to the tap, removed by stop().
    void make_tap_link(const QString &path);
    // Bytes a listener wrote into the tap (a listener must write none).
    long long tap_bytes_written() const { return tap_written_; }

    // --- nodes ---
    // Adds a node; its stored state is loaded from the state file when there
    // is one. Throws std::invalid_argument for a bad id, type or text.
    // A node with a line speed (identity.baud) answers only a master at that
    // speed; a unit (identity.unit) may share its id with other nodes, all
    // of which then answer at once and garble each other's replies.
    void add_node(const SimIdentity &identity);
    void add_node(int id, int type = 1)
    {
        SimIdentity identity;
        identity.id = id;
        identity.type = type;
        add_node(identity);
    }
    bool remove_node(int id);
    std::vector<int> node_ids() const;
    // Runs f on the node that now answers to id, under the bus lock.
    // Returns false when there is no such node.
    bool with_node(int id, const std::function<void(SimController &)> &f);
    std::optional<std::uint16_t> reg(int id, std::uint16_t address);
    std::optional<std::uint16_t> reg(int id, Xqt518Nw_Address address) { return reg(id, value(address)); }
    bool set_reg(int id, std::uint16_t address, std::uint16_t value);
    bool set_reg(int id, Xqt518Nw_Address address, std::uint16_t v) { return set_reg(id, value(address), v); }
    std::optional<std::int32_t> position(int id);
    bool busy(int id);
    bool set_inputs(int id, std::uint16_t levels);
    bool raise_error_flags(int id, std::uint16_t bits);
    bool raise_controller_flags(int id, std::uint16_t bits);
    std::vector<SimOfflineRun> executed(int id);

    // --- faults ---
    void set_faults(const SimFaults &faults);
    SimFaults faults() const;
    void clear_faults() { set_faults({}); }
    void set_silent(int id, bool silent);
    void set_noreply(std::uint16_t address, bool noreply);
    // Node id goes silent from its kth request on, counted from now (k = 1:
    // at once); setting it again starts the count anew. k <= 0 takes it off.
    void set_silent_from(int id, int k);
    // Reads and writes that cover the register get exception `code` (1..255)
    // and writes are not carried out; 0 takes it off. Throws
    // std::invalid_argument for a code outside 0..255.
    void set_exception(std::uint16_t address, int code = 4);
    void set_drop(double probability);
    void set_crc_corrupt(double probability);
    void set_split(int milliseconds);
    void set_delay(int milliseconds);
    // Every Nth reply from now on is dropped / has its CRC corrupted; 0 stops it.
    void set_drop_every(int n);
    void set_crc_every(int n);
    // A node reached at another speed answers with garbage (true) or not at all.
    void set_wrong_rate_garbage(bool on);
    // Seeds the chance of drop=P and crc=P, so that a run can be repeated.
    void set_seed(unsigned seed);
    // Applies a fault written as KIND=VALUE (silent=ID, silentfrom=ID:K,
    // noreply=ADDR, exception=ADDR[:CODE] with code 4 when none is given,
    // drop=P, crc=P, split=MS, delay=MS, dropevery=N, crcevery=N, seed=N,
    // wrongrate=garbage|silent).
    // Returns an error text, empty on success.
    QString apply_fault(const QString &fault);
    static QStringList fault_kinds();

    // --- frame log ---
    std::vector<SimFrame> frames() const;
    int frame_count() const;
    void clear_frames();
    // Waits until at least n frames are in the log; false on time-out.
    bool wait_for_frames(int n, int timeout_ms);

    // --- stored state ---
    // The file that keeps each node's power-down save across runs. Loaded at
    // once (nodes added afterwards take their stored state), rewritten at each
    // save. Throws std::runtime_error for a file that is not a state file.
    void set_state_file(const QString &path);

    // Called on the bus thread with a line for every frame received and sent.
    void set_trace(std::function<void(const QString &)> trace);

signals:
    // A request was logged at this index; delivered on the bus object's thread.
    void frame_received(int index);

private:
    void serve();
    // more_waiting: bytes of a further request are already in the buffer.
    void handle(const QByteArray &request, bool more_waiting = false);
    QByteArray answer(const QByteArray &request, SimFrame &frame, QString &warning);
    // One node's reply to a request decoded into frame (empty for none),
    // with what the request does to the node. Runs under the bus lock.
    QByteArray node_reply(SimController &node, const QByteArray &request, SimFrame &frame);
    void send(const QByteArray &reply, int split_ms);
    QString persist(SimController &node);
    SimController *find(int id);
    std::vector<SimController *> find_all(int id);
    void trace(const QString &direction, const QByteArray &bytes, const QString &note = {});

    void tap(const char *data, qsizetype size);
    void drain_tap();
    // The paced line (set_tap_line): the reply waits for the request to
    // cross, then crosses itself.
    void send_paced(const QByteArray &reply, int split_ms, int delay_ms);

    TapLine tap_line_;
    std::unique_ptr<SimLine> line_;

    int tap_master_ = -1;
    int tap_slave_ = -1;
    QString tap_name_;
    QString tap_link_;
    std::atomic<long long> tap_written_{0};
    std::mutex tap_mutex_;

    int master_ = -1;
    int slave_ = -1;
    int wake_[2] = {-1, -1};
    QString port_name_;
    QString link_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopping_{false};

    mutable std::mutex mutex_;
    std::condition_variable frames_changed_;
    std::vector<std::unique_ptr<SimController>> nodes_;
    SimFaults faults_;
    std::vector<SimFrame> frames_;
    std::mt19937 random_{std::random_device{}()};
    long long replies_made_ = 0; // counted for drop_every and crc_every
    std::map<int, int> requests_seen_; // node id -> requests since its silent_from was set
    QString state_file_;
    QJsonObject state_;
    std::function<void(const QString &)> trace_;
};
