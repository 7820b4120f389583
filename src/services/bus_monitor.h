#pragma once
// The bus monitor: listens to a Modbus RTU line that another master drives
// and never sends a byte. A serial port is opened for reading only, with RTS
// and DTR dropped; a remote bus (tcp://HOST:PORT, a device server's raw port)
// is only read. The bytes go through the framer (RtuFramer) and the pairing
// of requests with replies (TransactionPairer), both on the line's times as
// the reads let them be estimated; the transactions come out in batches (the
// `transactions` signal), are counted per node (LinkStats, as the link
// statistics panel shows them), keep the last whole value seen of every
// register, coil and input per node, and stream as they come to a CSV file
// and the raw frames (stamped with their time on the line) to a pcap file
// when asked.
//
// The object works on the thread it lives on (a thread with an event loop):
// start, stop and the port's reading all happen there.
#include "model/bus_transaction.h"
#include "modbus/rtu_framer.h"
#include "modbus/link_stats.h"

#include <QFile>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>

class QIODevice;
class QTimer;
class SerialPort;
class PcapWriter;

struct MonitorSettings {
    QString port; // a serial port or tcp://HOST:PORT
    int baudrate = 9600;
    QString parity = QStringLiteral("N");
    int data_bits = 8;
    double stop_bits = 1;
    double timeout_ms = 200; // a request whose reply has not begun after this long is "无应答"
    double echo_window_ms = 30; // an echo of function 5 or 6 begins within this; later it is a retry
    // How late the adapter may hand bytes over (a USB adapter's latency
    // timer, a device server's buffering): a partial frame is kept this long
    // beyond its own time on the line.
    double latency_ms = RtuFramer::default_latency_us / 1000.0;
    QString csv_path;  // transactions, streamed (empty: none)
    QString pcap_path; // raw frames, streamed (empty: none)
};

// What the monitor has heard so far. The framer's counts as the pairing
// finally took them: a damaged frame that a right reply followed is noise.
struct MonitorCounts {
    RtuFramerCounts framer;
    std::uint64_t transactions = 0;
    std::map<TransactionStatus, std::uint64_t> by_status;
    std::uint64_t count(TransactionStatus s) const
    {
        const auto it = by_status.find(s);
        return it == by_status.end() ? 0 : it->second;
    }
};

// A value's place on a node: its space and address.
struct ValueKey {
    DataSpace space = DataSpace::Holding;
    std::uint16_t address = 0;
    auto operator<=>(const ValueKey &) const = default;
};

struct SeenValue {
    RegisterValue value;
    std::chrono::system_clock::time_point time{};
    bool written = false; // by a write (else read back)
};

class BusMonitor : public QObject {
    Q_OBJECT
public:
    explicit BusMonitor(QObject *parent = nullptr);
    ~BusMonitor() override;

    // Opens the port listen-only and starts listening; throws PortError when
    // the port cannot be opened or an export file cannot be written. An empty
    // port opens nothing: the bytes then come through take_bytes (tests, the
    // benchmark).
    void start(const MonitorSettings &settings);
    // Ends what is pending (a request still waiting is "无应答"), closes the
    // exports and the port.
    void stop();
    // Safe from any thread.
    bool listening() const { return listening_; }
    QString port() const;
    void set_timeout_ms(double ms);
    void set_echo_window_ms(double ms);

    // Bytes as they came from the line at time t_us (steady clock, µs): the
    // port's bytes go this way; tests and the benchmark feed bytes directly.
    void take_bytes(const char *data, qsizetype size, std::int64_t t_us);
    // Time passes without bytes (called by the monitor's timer).
    void idle(std::int64_t t_us);
    // Ends the stream: pending bytes are framed and a waiting request ends.
    void finish();
    static std::int64_t now_us();
    // Hands the transactions heard since the last batch to `transactions` and
    // flushes the exports (the monitor's timer does it every 0.1 s).
    void flush();

    // Safe from any thread.
    MonitorCounts counts() const;
    std::map<int, NodeLinkStats> node_stats() const { return stats_.snapshot(); }
    // The per-node counters themselves (thread-safe; the bus panel shows them).
    LinkStats &stats() { return stats_; }
    std::map<int, std::map<ValueKey, SeenValue>> last_values() const;
    // The exports' failure, if one failed (they then stop; listening goes on).
    QString export_error() const;

    // The ports being listened to in this process (a master must not open them).
    static bool is_listening(const QString &port);

signals:
    // Transactions heard since the last batch (about every 0.1 s).
    void transactions(const QList<BusTransaction> &batch);
    // The port failed or the link was lost; listening has ended.
    void failed(const QString &message);

private:
    void on_ready_read();
    void on_frames();
    void on_transaction(BusTransaction &&t);
    std::chrono::system_clock::time_point wall_of(std::int64_t us) const;
    void update_counts(); // under mutex_
    void lose(const QString &message);
    void open_exports();

    MonitorSettings settings_;
    std::unique_ptr<SerialPort> serial_;
    QIODevice *device_ = nullptr; // the serial port's or the socket's
    std::unique_ptr<QObject> socket_;
    QTimer *timer_ = nullptr;
    std::atomic<bool> listening_{false};
    QString claimed_;

    RtuFramer framer_;
    TransactionPairer pairer_;
    std::vector<RtuFrame> frames_;
    QList<BusTransaction> batch_;

    std::unique_ptr<PcapWriter> pcap_;
    std::unique_ptr<QFile> csv_;

    std::chrono::system_clock::time_point wall_ref_{};
    std::int64_t steady_ref_ = 0;

    mutable std::mutex mutex_;
    MonitorCounts counts_;
    std::map<int, std::map<ValueKey, SeenValue>> last_;
    QString export_error_;
    QString port_; // the port listened to, for other threads
    LinkStats stats_;
};

Q_DECLARE_METATYPE(BusTransaction)
