/*
 * Carries bytes from a serial port or socket through the framer and the pairer, then spreads each
 * finished transaction over the statistics, the last values, the CSV file and the next batch. A
 * timer drives the same path when the line is quiet, so that silence can end frames and requests.
 * The frame and batch lists belong to the object's own thread; mutex_ guards the counts, last
 * values, export error and port name that other threads read. A process-wide set of port names,
 * under its own mutex, records which ports are being listened to.
 */
#include "services/bus_monitor.h"

#include "core/errors.h"
#include "modbus/pcap_writer.h"
#include "modbus/serial_port.h"
#include "modbus/tcp_link.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutex>
#include <QSerialPort>
#include <QSet>
#include <QTcpSocket>
#include <QTimer>

namespace {

QMutex registry_mutex;
// Callers hold registry_mutex while they use the returned set.
QSet<QString> &registry()
{
    static QSet<QString> ports;
    return ports;
}

// One name for one port: a link and its target, a path and its canonical form.
QString port_key(const QString &port)
{
    if (TcpLink::is_tcp_name(port))
        return port.toLower();
    const QString canonical = QFileInfo(port).canonicalFilePath();
    // canonicalFilePath is empty when no such file exists, as for a port name that is not a path;
    // the name as given then serves as the key.
    return canonical.isEmpty() ? port : canonical;
}

constexpr int batch_ms = 100;
} // namespace

BusMonitor::BusMonitor(QObject *parent)
    : QObject(parent), pairer_([this](BusTransaction &&t) { on_transaction(std::move(t)); })
{
    // Registered so that the batches can travel through queued connections to other threads.
    qRegisterMetaType<BusTransaction>();
    qRegisterMetaType<QList<BusTransaction>>();
    steady_ref_ = now_us();
    wall_ref_ = std::chrono::system_clock::now();
}

BusMonitor::~BusMonitor()
{
    // An exception leaving a destructor would end the program, so a failure while stopping is
    // swallowed.
    try {
        stop();
    } catch (...) {
    }
}

bool BusMonitor::is_listening(const QString &port)
{
    QMutexLocker lock(&registry_mutex);
    return registry().contains(port_key(port));
}

std::int64_t BusMonitor::now_us()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::chrono::system_clock::time_point BusMonitor::wall_of(std::int64_t us) const
{
    // The two references are taken together, so a frame 1500 µs after steady_ref_ is stamped 1.5
    // ms after wall_ref_. A system clock change during the run does not shift the stamps.
    return wall_ref_ + std::chrono::microseconds(us - steady_ref_);
}

void BusMonitor::set_timeout_ms(double ms) { pairer_.set_timeout_ms(ms); }

void BusMonitor::set_echo_window_ms(double ms) { pairer_.set_echo_window_ms(ms); }

namespace {
// Bits of one character: start, data, parity, stop.
int bits_per_char(const MonitorSettings &s)
{
    const bool parity = !s.parity.isEmpty() && s.parity != u"N";
    // 8 data bits with even parity and one stop bit make 1 + 8 + 1 + 1 = 11; without parity it is
    // 10. A stop length of 1.5 counts as 2.
    return 1 + s.data_bits + (parity ? 1 : 0) + (s.stop_bits > 1 ? 2 : 1);
}
} // namespace

void BusMonitor::open_exports()
{
    if (!settings_.pcap_path.isEmpty()) {
        pcap_ = std::make_unique<PcapWriter>(settings_.pcap_path);
        if (!pcap_->ok()) {
            // The error text is copied out before the reset destroys the writer that holds it.
            const QString why = pcap_->error();
            pcap_.reset();
            throw PortError(tr("无法写入 %1: %2").arg(settings_.pcap_path, why).toStdString());
        }
    }
    if (!settings_.csv_path.isEmpty()) {
        csv_ = std::make_unique<QFile>(settings_.csv_path);
        if (!csv_->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)
            || csv_->write((BusTransaction::csv_header() + u'\n').toUtf8()) < 0) {
            const QString why = csv_->errorString();
            csv_.reset();
            // A CSV failure also drops the pcap writer opened just above, so a throw leaves
            // neither export open.
            pcap_.reset();
            throw PortError(tr("无法写入 %1: %2").arg(settings_.csv_path, why).toStdString());
        }
    }
}

void BusMonitor::start(const MonitorSettings &settings)
{
    // Ends an earlier run first; this also releases its claim, so restarting on the same port is
    // not refused as already in use.
    stop();
    settings_ = settings;
    // The framer works in microseconds: a latency of 2.5 ms is passed as 2500.
    framer_ = RtuFramer(settings.baudrate, bits_per_char(settings), std::llround(settings.latency_ms * 1000));
    pairer_.reset(); // numbering per listening run
    pairer_.set_timeout_ms(settings.timeout_ms);
    pairer_.set_echo_window_ms(settings.echo_window_ms);
    pairer_.set_min_gap_us(RtuFramer::t35_us(settings.baudrate));
    frames_.clear();
    batch_.clear();
    {
        std::lock_guard lock(mutex_);
        counts_ = {};
        last_.clear();
        export_error_.clear();
    }
    stats_.reset();
    steady_ref_ = now_us();
    wall_ref_ = std::chrono::system_clock::now();
    framer_.begin(steady_ref_);

    if (!settings.port.isEmpty()) {
        const QString key = port_key(settings.port);
        {
            QMutexLocker lock(&registry_mutex);
            if (registry().contains(key))
                throw PortError(tr("已在监听 %1").arg(settings.port).toStdString());
        }
        if (TcpLink::is_tcp_name(settings.port)) {
            const auto address = TcpLink::parse(settings.port);
            if (!address)
                throw PortError(tr("无效的远程总线地址: %1").arg(settings.port).toStdString());
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(address->host, address->port, QIODevice::ReadOnly);
            // Blocks the calling thread for up to three seconds.
            if (!socket->waitForConnected(3000))
                throw PortError(tr("无法连接 %1: %2").arg(settings.port, socket->errorString()).toStdString());
            // device_ only borrows the pointer; socket_ or serial_ owns the object, so device_
            // must be cleared whenever the owner is reset.
            device_ = socket.get();
            connect(socket.get(), &QTcpSocket::disconnected, this, [this] { lose(tr("远程总线连接已断开")); });
            socket_ = std::move(socket);
        } else {
            serial_ = std::make_unique<SerialPort>(settings.port, settings.baudrate, settings.parity, settings.data_bits,
                                                   settings.stop_bits, 0, true);
            // What the port held before we listened belongs to nobody's transaction.
            serial_->discard_input();
            device_ = serial_->port();
            connect(serial_->port(), &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
                // Other serial errors do not end the listening.
                if (e == QSerialPort::ResourceError || e == QSerialPort::ReadError)
                    lose(tr("串口读取失败: %1").arg(serial_ ? serial_->port()->errorString() : QString()));
            });
        }
        // The exports open after the port, so a port that fails to open does not truncate an
        // existing CSV file. If an export fails, the port is closed again before the error goes
        // on.
        try {
            open_exports();
        } catch (...) {
            serial_.reset();
            socket_.reset();
            device_ = nullptr;
            throw;
        }
        connect(device_, &QIODevice::readyRead, this, &BusMonitor::on_ready_read);
        QMutexLocker lock(&registry_mutex);
        // The claim is entered only after the port and the exports are open, so a throw above
        // leaves no claim behind.
        registry().insert(key);
        claimed_ = key;
    } else {
        open_exports();
    }
    // The timer is made once and kept over restarts; connecting it anywhere else would run the
    // handler several times per tick.
    if (!timer_) {
        timer_ = new QTimer(this);
        timer_->setInterval(batch_ms);
        connect(timer_, &QTimer::timeout, this, [this] {
            // Bytes waiting to be read first: a busy thread may reach this
            // before the port's signal, and they are no silence.
            on_ready_read();
            idle(now_us());
            flush();
        });
    }
    timer_->start();
    {
        std::lock_guard lock(mutex_);
        // Other threads read this copy, because settings_ is not guarded by the mutex.
        port_ = settings.port;
    }
    listening_ = true;
}

QString BusMonitor::port() const
{
    std::lock_guard lock(mutex_);
    return port_;
}

// Can be called when nothing runs. The order matters: the last bytes are read and finished while
// the port and exports are still open, so the closing transactions reach the files and the signal;
// only then is everything closed and the claim released.
void BusMonitor::stop()
{
    if (timer_)
        timer_->stop();
    if (listening_) {
        if (device_)
            on_ready_read();
        finish();
    }
    // Disconnected before the port is destroyed, so that closing it cannot call lose for a
    // deliberate stop.
    if (device_)
        disconnect(device_, nullptr, this, nullptr);
    device_ = nullptr;
    serial_.reset();
    socket_.reset();
    if (pcap_)
        pcap_->close();
    pcap_.reset();
    if (csv_)
        csv_->close();
    csv_.reset();
    if (!claimed_.isEmpty()) {
        QMutexLocker lock(&registry_mutex);
        registry().remove(claimed_);
        claimed_.clear();
    }
    listening_ = false;
}

void BusMonitor::lose(const QString &message)
{
    // Called from the port's own signals: the port is closed after they return.
    QMetaObject::invokeMethod(
        this,
        [this, message] {
            // A stop may have run while this call was queued; that ending is not reported as a
            // failure.
            if (!listening_)
                return;
            stop();
            // Emitted after stop, so a slot finds the port released and may start again.
            emit failed(message);
        },
        Qt::QueuedConnection);
}

void BusMonitor::on_ready_read()
{
    if (!device_)
        return;
    const QByteArray bytes = device_->readAll();
    // All bytes of one read share the time of the read; the framer works out the line times from
    // it.
    if (!bytes.isEmpty())
        take_bytes(bytes.constData(), bytes.size(), now_us());
}

void BusMonitor::take_bytes(const char *data, qsizetype size, std::int64_t t_us)
{
    framer_.feed(data, size, t_us, frames_);
    on_frames();
}

void BusMonitor::idle(std::int64_t t_us)
{
    framer_.idle(t_us, frames_);
    on_frames();
    // Frames go to the pairer before the time does, so a reply already framed is seen before its
    // request can time out. The time passed is the framer's settled time, not the raw clock.
    pairer_.tick(framer_.settled_us(t_us));
    std::lock_guard lock(mutex_);
    update_counts();
}

void BusMonitor::finish()
{
    framer_.finish(frames_);
    on_frames();
    // Runs after the last frames are added, since one of them may still answer the waiting
    // request.
    pairer_.finish();
    {
        std::lock_guard lock(mutex_);
        update_counts();
    }
    flush();
}

void BusMonitor::update_counts()
{
    counts_.framer = framer_.counts();
    // With 5 CRC errors of which 2 proved to be noise, 3 remain. The framer's totals are copied
    // afresh above, so nothing is subtracted twice, and the min keeps the unsigned count from
    // wrapping below zero.
    counts_.framer.crc_errors -= std::min(counts_.framer.crc_errors, pairer_.noise_frames());
    counts_.framer.unframed_bytes += pairer_.noise_bytes();
}

void BusMonitor::on_frames()
{
    for (const RtuFrame &f : frames_) {
        const auto wall = wall_of(f.end_us);
        if (pcap_ && !pcap_->write(f.bytes, wall)) {
            std::lock_guard lock(mutex_);
            export_error_ = pcap_->error();
            // A failed write ends only the pcap export; the frame still goes to the pairer.
            pcap_.reset();
        }
        pairer_.add(f, wall);
    }
    frames_.clear();
}

// Receives each transaction from the pairer's callback. The node statistics take only exchanges
// that could have had an answer, while the totals below count every status.
void BusMonitor::on_transaction(BusTransaction &&t)
{
    switch (t.status) {
    case TransactionStatus::Ok:
        stats_.record(t.node, ExchangeStatus::Answered, t.reply_ms, false);
        break;
    case TransactionStatus::NoReply:
        // There is no reply to time, so -1 stands in for the reply time.
        stats_.record(t.node, ExchangeStatus::NoReply, -1, false);
        break;
    case TransactionStatus::Exception:
        stats_.record(t.node, ExchangeStatus::Exception, t.reply_ms, false, t.exception_code);
        break;
    case TransactionStatus::CrcError:
        if (!t.reply.isEmpty()) // a spoilt reply; a lone frame is the framer's count
            stats_.record(t.node, ExchangeStatus::CrcError, t.reply_ms, false);
        break;
    case TransactionStatus::Invalid:
        stats_.record(t.node, ExchangeStatus::Mismatch, t.reply_ms, false);
        break;
    case TransactionStatus::Broadcast:
    case TransactionStatus::Unanswerable:
        break;
    }
    {
        // This scope must close before the CSV step, which locks mutex_ again on failure;
        // std::mutex is not recursive.
        std::lock_guard lock(mutex_);
        ++counts_.transactions;
        ++counts_.by_status[t.status];
        update_counts();
        // Whole values only: a part of a wider register is not its value.
        if (t.ok())
            for (const RegisterValue &v : t.values)
                if (v.whole())
                    last_[t.node][ValueKey{v.space, v.address}] = SeenValue{v, t.time, v.written};
    }
    if (csv_ && csv_->write((t.csv_line() + u'\n').toUtf8()) < 0) {
        std::lock_guard lock(mutex_);
        export_error_ = csv_->errorString();
        csv_.reset();
    }
    // Moved last, because the steps above still read the transaction.
    batch_.append(std::move(t));
}

void BusMonitor::flush()
{
    // Writes may be buffered, so a full disk can first show up here rather than at the write.
    if (pcap_ && !pcap_->flush()) {
        std::lock_guard lock(mutex_);
        export_error_ = pcap_->error();
        pcap_.reset();
    }
    if (csv_ && !csv_->flush()) {
        std::lock_guard lock(mutex_);
        export_error_ = csv_->errorString();
        csv_.reset();
    }
    if (batch_.isEmpty())
        return;
    QList<BusTransaction> batch;
    // The batch is emptied before the signal goes out, so a slot that leads back into flush cannot
    // send the same transactions twice.
    batch.swap(batch_);
    emit transactions(batch);
}

MonitorCounts BusMonitor::counts() const
{
    std::lock_guard lock(mutex_);
    return counts_;
}

std::map<int, std::map<ValueKey, SeenValue>> BusMonitor::last_values() const
{
    // The whole map is copied under the lock, so the caller's copy stays consistent while
    // listening goes on.
    std::lock_guard lock(mutex_);
    return last_;
}

QString BusMonitor::export_error() const
{
    std::lock_guard lock(mutex_);
    return export_error_;
}
