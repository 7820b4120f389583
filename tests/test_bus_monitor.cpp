// The bus monitor: the framer on byte streams that are hard to frame, the
// pairing of requests and replies with their decoding, the pcap export read
// back by tshark, listening on the simulated bus's tap while mbpoll drives the
// bus (with and without faults), the listen-only promise, the refusal of a
// master on a port being listened to, and zorvctl monitor.
#include "sim_bus.h"

#include "model/bus_transaction.h"
#include "model/frame_decoder.h"
#include "modbus/modbus_rtu.h"
#include "modbus/pcap_writer.h"
#include "modbus/rtu_framer.h"
#include "device/xqt518nw_address.h"
#include "services/bus_monitor.h"
#include "services/serial_connect_service.h"
#include "core/errors.h"
#include "views/main_window/bus_panel.h"
#include "views/monitor/bus_monitor_window.h"
#include "views/monitor/node_filter_box.h"
#include "views/monitor/transaction_model.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <mutex>
#include <random>

namespace rtu = modbus_rtu;
using A = Xqt518Nw_Address;

namespace {

// The spaces in the literal are for the reader and are taken out before decoding; crc() below
// decodes the same way and appends the CRC, so its literals hold the frame without its last two
// bytes.
QByteArray hex(const char *spaced) { return QByteArray::fromHex(QByteArray(spaced).replace(' ', "")); }
QByteArray crc(const char *spaced) { return rtu::with_crc(hex(spaced)); }
QString text(const QByteArray &b) { return QString::fromLatin1(b.toHex(' ').toUpper()); }

// Packs each value into one 16-bit register, in the order given, so a 32-bit value is passed high
// word first: {0xFFFF, 0xFC18} is 0xFFFFFC18, which is -1000 as a signed number. Bits above the
// lower 16 are cut off by the cast.
QByteArray words(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        rtu::put_u16(b, static_cast<std::uint16_t>(v));
    return b;
}

// Frames of every kind the framer knows.
const QByteArray read_pos = rtu::read_request(1, value(A::MOTOR_POSITION), 2);
// -1000 goes out as its two's complement 0xFFFFFC18 in two registers, which makes a frame of 9
// bytes: node, function, byte count, four data bytes and the CRC. Several tests below count on
// that length.
const QByteArray read_pos_reply = rtu::read_reply(1, rtu::u32_bytes(static_cast<std::uint32_t>(-1000)));
const QByteArray write_mode = rtu::write_single_request(3, value(A::WORK_MODE), 5);
const QByteArray write_mode_echo = rtu::write_reply(write_mode);
// A multiple write of 1000 as a 32-bit value: node, function, address, register count, byte count,
// four data bytes and the CRC make 13 bytes. Its reply repeats node, function, address and count
// but no data, so unlike a single write it is shorter than its request.
const QByteArray write_speed = rtu::write_many_request(2, value(A::MAX_SPEED), 2, rtu::u32_bytes(1000));
const QByteArray write_speed_echo = rtu::write_reply(write_speed);
// Node 1 refuses function 3 with exception code 2. An exception reply is 5 bytes long whatever was
// asked, so its length cannot be worked out from the request.
const QByteArray bad_address = rtu::exception_reply(1, 3, 2);
const QByteArray coils = crc("07 01 00 10 00 0A");        // read 10 coils
// Ten coils need ten bits, so the reply carries two data bytes; the three inputs further down fit
// into one.
const QByteArray coils_reply = crc("07 01 02 55 01");
const QByteArray inputs = crc("07 02 00 00 00 03");
const QByteArray inputs_reply = crc("07 02 01 05");
const QByteArray input_regs = crc("07 04 00 08 00 02");
const QByteArray input_regs_reply = crc("07 04 04 00 01 00 02");
// The value FF 00 switches the coil on. The reply to function 5 is the same bytes as the request,
// so the framer test sends this frame twice instead of having a reply of its own.
const QByteArray coil_on = crc("07 05 00 03 FF 00");
const QByteArray many_coils = crc("07 0F 00 10 00 0A 02 FF 03");
const QByteArray many_coils_reply = crc("07 0F 00 10 00 0A");
// Function 23 reads and writes in one request: read 2 registers from 0, write 1 register at 0x0010
// with 2 bytes holding 0x002A. The reply holds the two registers read, hence its 4 data bytes.
const QByteArray read_write = crc("07 17 00 00 00 02 00 10 00 01 02 00 2A");
const QByteArray read_write_reply = crc("07 17 04 00 01 00 02");

// Damages the CRC and leaves node, function and length as they were, so the frame keeps its shape
// and fails the check alone. XOR with a value other than zero changes the byte whatever it was.
// The frame must not be empty.
QByteArray spoilt(QByteArray frame)
{
    frame[frame.size() - 1] = static_cast<char>(frame[frame.size() - 1] ^ 0x5A);
    return frame;
}

// One read as the listener would get it: the bytes and the time in microseconds at which the read
// returned them, not the time at which their first byte was on the line.
struct Chunk {
    QByteArray bytes;
    std::int64_t t_us;
};

struct Framed {
    QList<QByteArray> good;
    RtuFramerCounts counts;
};

// Runs the chunks through a fresh framer and keeps the frames whose CRC is right; damaged ones
// show up in the counts alone. finish() gives out what is still held back at the end, so the
// counts are read after it.
Framed frame_all(const QList<Chunk> &chunks, int baud = 9600)
{
    RtuFramer framer(baud);
    std::vector<RtuFrame> out;
    for (const Chunk &c : chunks)
        framer.feed(c.bytes.constData(), c.bytes.size(), c.t_us, out);
    framer.finish(out);
    Framed f;
    for (const RtuFrame &r : out)
        if (r.crc_ok)
            f.good << r.bytes;
    f.counts = framer.counts();
    return f;
}

// Frames and pairs a byte stream (chunks with their times) into transactions.
std::vector<BusTransaction> transactions_of(const QList<Chunk> &chunks, double timeout_ms = 200,
                                            std::optional<std::int64_t> tick_at = {})
{
    std::vector<BusTransaction> out;
    // The pairer hands each finished transaction to this callback, which moves it into out. The
    // lambda holds a reference to out, so out has to be declared before the pairer and outlive it.
    TransactionPairer pairer([&](BusTransaction &&t) { out.push_back(std::move(t)); }, timeout_ms);
    RtuFramer framer(115200);
    std::vector<RtuFrame> frames;
    const auto epoch = std::chrono::system_clock::now();
    // Hands the new frames to the pairer in line order and empties the list, as the framer appends
    // to it and old frames would otherwise be paired twice. The wall clock time is the epoch plus
    // the frame's end; the distance between two frames is what the test gave.
    auto take = [&] {
        for (const RtuFrame &f : frames)
            pairer.add(f, epoch + std::chrono::microseconds(f.end_us));
        frames.clear();
    };
    // Frames are paired after each read and not at the very end, as when listening live: what the
    // pairer decides about one read cannot depend on reads that come later.
    for (const Chunk &c : chunks) {
        framer.feed(c.bytes.constData(), c.bytes.size(), c.t_us, frames);
        take();
    }
    // There are two ways to end. With tick_at the line merely falls silent until that time, and a
    // request still open stays open unless its time-out has run out by the settled time. Without
    // it the stream is over and finish() closes what is open, so a request without reply comes out
    // at once.
    if (tick_at) {
        framer.idle(*tick_at, frames);
        take();
        pairer.tick(framer.settled_us(*tick_at));
    } else {
        framer.finish(frames);
        take();
        pairer.finish();
    }
    return out;
}

// The directory of the built programs comes from the environment; without the variable it is the
// working directory.
QString bin_dir() { return qEnvironmentVariable("ZORV_BIN_DIR", QStringLiteral(".")); }

// tshark's options that map User 0 (DLT 147) to the Modbus RTU dissector.
const QString user_dlt = QString::fromLatin1(R"x(uat:user_dlts:"User 0 (DLT=147)","mbrtu","0","","0","")x");

} // namespace

// QTest carries the columns of a data table as QVariant, which needs the type declared here and
// registered in initTestCase().
Q_DECLARE_METATYPE(QList<Chunk>)

class TestBusMonitor : public QObject {
    Q_OBJECT

    // --- the monitor on the tap of a simulated bus, on a thread of its own as in the window ---
    std::unique_ptr<SimBus> bus;
    // The monitor belongs to this thread once it has been moved there, so it is a plain pointer
    // that cleanup() deletes after the thread has ended.
    std::unique_ptr<QThread> thread;
    BusMonitor *monitor = nullptr;
    // Guards heard, which the monitor's thread fills while the test's thread reads it.
    std::mutex heard_mutex;
    std::vector<BusTransaction> heard;

    // Starts a bus with nodes 1, 2 and 3. The faults are set before the bus starts, so they apply
    // from the first request on, and the tap is opened before that too, so nothing passes unheard.
    // apply_fault() returns an error text, empty when the fault was understood.
    void start_bus(const QStringList &faults = {})
    {
        bus = std::make_unique<SimBus>();
        for (const QString &f : faults)
            QVERIFY2(bus->apply_fault(f).isEmpty(), qPrintable(f));
        bus->add_node(1, 1);
        bus->add_node(2, 1);
        bus->add_node(3, 0);
        bus->open_tap();
        bus->start();
    }
    // Needs start_bus() first unless the settings name a port, as the port defaults to the bus's
    // tap. The baud rate is set to 115200 whatever the caller asked for, to match mbpoll.
    void start_monitor(MonitorSettings settings = {})
    {
        thread = std::make_unique<QThread>();
        thread->start();
        // Created without a parent, as Qt refuses to move an object that has one to another
        // thread.
        monitor = new BusMonitor();
        monitor->moveToThread(thread.get());
        // The direct connection runs the lambda in the thread that emits, without a queue in
        // between. A transaction is therefore in heard as soon as the signal has been emitted, and
        // the lock is what keeps the test's thread out meanwhile.
        connect(monitor, &BusMonitor::transactions, monitor, [this](const QList<BusTransaction> &batch) {
            std::lock_guard lock(heard_mutex);
            for (const auto &t : batch)
                heard.push_back(t);
        }, Qt::DirectConnection);
        if (settings.port.isEmpty())
            settings.port = bus->tap_name();
        settings.baudrate = 115200;
        QString error;
        // start() has to run in the thread the monitor lives in. The blocking call waits for it,
        // so the references to settings and error stay valid, and it needs that thread's event
        // loop to be running. An exception must not escape into the event loop, so it is caught
        // there and brought back as text.
        QMetaObject::invokeMethod(monitor, [&] {
            try {
                monitor->start(settings);
            } catch (const std::exception &e) {
                error = QString::fromStdString(e.what());
            }
        }, Qt::BlockingQueuedConnection);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    void stop_monitor()
    {
        // Tests without a monitor of their own thread also pass through cleanup(), which calls
        // this after each of them.
        if (!monitor)
            return;
        // Must come before the thread quits: a blocking call into a thread whose event loop has
        // ended would wait for ever.
        QMetaObject::invokeMethod(monitor, [this] { monitor->stop(); }, Qt::BlockingQueuedConnection);
    }
    std::vector<BusTransaction> heard_now()
    {
        // Returns a copy made under the lock, so that the caller can walk through it while further
        // transactions arrive.
        std::lock_guard lock(heard_mutex);
        return heard;
    }
    // mbpoll on the bus's port; its exit code, its output in out.
    int mbpoll(const QStringList &args, QString &out, const QStringList &values = {})
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        // Serial line at 115200 baud without parity, register addresses counted from 0 as in the
        // frames, holding registers, 0.3 s to wait for a reply. The port follows the options and
        // the values to write come last; with values mbpoll writes, without them it reads.
        p.start(QStringLiteral("mbpoll"),
                QStringList{"-m", "rtu", "-b", "115200", "-P", "none", "-0", "-t", "4", "-o", "0.3"} + args
                    + QStringList{bus->port_name()} + values);
        // -1 stands for a run that did not end within 20 s or did not start at all. In that case
        // out keeps what it held before the call.
        if (!p.waitForFinished(20000)) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        out = QString::fromLocal8Bit(p.readAll());
        return p.exitCode();
    }
    // The values mbpoll printed: "[24590]: 	65535" lines.
    static std::map<int, int> mbpoll_values(const QString &out)
    {
        // Maps the register address to the number printed behind it. A number may carry a minus
        // sign, so callers mask it with 0xFFFF: -1 and 65535 are then the same word.
        std::map<int, int> values;
        static const QRegularExpression line(QString::fromLatin1(R"(\[(\d+)\]:\s+(-?\d+))"));
        for (auto it = line.globalMatch(out); it.hasNext();) {
            const auto m = it.next();
            values[m.captured(1).toInt()] = m.captured(2).toInt();
        }
        return values;
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<QList<Chunk>>();
        // A failure here keeps QTest from running any test function, the ones that need no mbpoll
        // included.
        if (QStandardPaths::findExecutable(QStringLiteral("mbpoll")).isEmpty())
            QFAIL("mbpoll is not installed (Debian package mbpoll)");
    }
    // QTest calls this after each test function and each data row, after failed ones too. The
    // order matters: stop the monitor in its thread, end the thread, and delete the monitor only
    // when nothing runs there any more. The bus goes after the monitor that listens to its tap,
    // and heard needs no lock by then.
    void cleanup()
    {
        stop_monitor();
        if (thread) {
            thread->quit();
            thread->wait();
        }
        delete monitor;
        monitor = nullptr;
        thread.reset();
        bus.reset();
        heard.clear();
    }

    // --- the framer ---
    void framer_splits_hard_streams_data()
    {
        // A row gives the reads, the frames with a right CRC in their order, the number of bytes
        // that belong to no frame, and the number of frames with a wrong CRC.
        QTest::addColumn<QList<Chunk>>("chunks");
        QTest::addColumn<QList<QByteArray>>("frames");
        QTest::addColumn<int>("unframed");
        QTest::addColumn<int>("crc_errors");
        // Three requests with their replies, 54 bytes in all, with no pause between them: the
        // borders have to be found from the contents, as there is no silence to go by.
        const auto all = read_pos + read_pos_reply + write_mode + write_mode_echo + write_speed + write_speed_echo;
        const QList<QByteArray> all_frames{read_pos, read_pos_reply, write_mode, write_mode_echo, write_speed, write_speed_echo};
        QTest::newRow("frames back to back in one read") << QList<Chunk>{{all, 1000}} << all_frames << 0 << 0;
        // The bytes come 1 µs apart, far faster than 9600 baud allows, so the framer has to hold a
        // partial frame over many reads without relying on the times.
        QList<Chunk> bytewise;
        for (int i = 0; i < all.size(); ++i)
            bytewise << Chunk{all.mid(i, 1), 1000 + i};
        QTest::newRow("one byte a read") << bytewise << all_frames << 0 << 0;
        // The third read holds the last byte of the request and the first two of the reply, so one
        // read both ends a frame and begins another.
        QTest::newRow("a frame split across reads")
            << QList<Chunk>{{read_pos.left(3), 0}, {read_pos.mid(3, 4), 300}, {read_pos.mid(7) + read_pos_reply.left(2), 600},
                            {read_pos_reply.mid(2), 4000}}
            << QList<QByteArray>{read_pos, read_pos_reply} << 0 << 0;
        // The 16 ms pause is about four times the 3.5 characters of silence (4010 µs at 9600 baud)
        // that end a frame on the line, yet it must not cut the frame. The cut comes after the
        // register count and before the byte count, when the full length of 13 is not yet in the
        // bytes.
        QTest::newRow("a frame split by a USB adapter's 16 ms batch")
            << QList<Chunk>{{write_speed.left(6), 0}, {write_speed.mid(6), 16000}, {write_speed_echo, 30000}}
            << QList<QByteArray>{write_speed, write_speed_echo} << 0 << 0;
        // Four bytes or more between frames may be a damaged frame (the
        // pairing takes it for noise when a right reply follows); fewer are noise.
        QTest::newRow("garbage between frames")
            << QList<Chunk>{{read_pos + hex("FF 00 13 FE") + read_pos_reply + hex("AA") + write_mode, 0}}
            << QList<QByteArray>{read_pos, read_pos_reply, write_mode} << 1 << 1;
        // Two stray bytes before the first frame and one between the two make the 3 unframed
        // bytes. They are too few to be counted as a damaged frame.
        QTest::newRow("garbage and frames with gaps")
            << QList<Chunk>{{hex("F0 F1"), 0}, {write_mode, 100000}, {hex("00"), 101000}, {write_mode_echo, 200000}}
            << QList<QByteArray>{write_mode, write_mode_echo} << 3 << 0;
        QTest::newRow("a frame with noise glued to it, then silence")
            << QList<Chunk>{{write_mode + hex("FF FE"), 0}, {write_mode_echo, 50000}}
            << QList<QByteArray>{write_mode, write_mode_echo} << 2 << 0;
        // The 5 bytes wait for the rest of their frame until 100 ms have passed, are then given up
        // as unframed, and must not swallow the start of the next frame.
        QTest::newRow("a truncated frame, then silence")
            << QList<Chunk>{{read_pos.left(5), 0}, {write_mode + write_mode_echo, 100000}}
            << QList<QByteArray>{write_mode, write_mode_echo} << 5 << 0;
        // The same without the pause: the first bytes of the write would fill up the cut request
        // to its 8 bytes, so the framer has to drop the 5 bytes and begin again inside what it
        // already holds.
        QTest::newRow("a truncated frame back to back with the next")
            << QList<Chunk>{{read_pos.left(5) + write_mode + write_mode_echo, 0}}
            << QList<QByteArray>{write_mode, write_mode_echo} << 5 << 0;
        // The last 5 bytes of the 9-byte reply come first, as when the listener is started while a
        // frame is passing.
        QTest::newRow("listening from the middle of a frame")
            << QList<Chunk>{{read_pos_reply.mid(4) + read_pos + read_pos_reply, 0}}
            << QList<QByteArray>{read_pos, read_pos_reply} << read_pos_reply.size() - 4 << 0;
        // The whole damaged reply counts as one CRC error and none of its bytes as unframed, and
        // the request right behind it is still found.
        QTest::newRow("a reply with a wrong CRC, then the next request")
            << QList<Chunk>{{read_pos + spoilt(read_pos_reply) + write_mode + write_mode_echo, 0}}
            << QList<QByteArray>{read_pos, write_mode, write_mode_echo} << 0 << 1;
        QTest::newRow("a reply with a wrong CRC, then silence")
            << QList<Chunk>{{read_pos, 0}, {spoilt(read_pos_reply), 2000}}
            << QList<QByteArray>{read_pos} << 0 << 1;
        // Its first 8 bytes read as a request of 74 registers whose CRC matches by chance.
        const QByteArray look_alike_reply = rtu::read_reply(4, hex("09 00 4A 15"));
        // Checks the example itself, as the row would prove nothing if the chance match were not
        // there. Read as a request, 04 03 is node and function, 04 09 the register and 00 4A the
        // 74 registers; read as a reply, the third byte announces 4 data bytes and the frame is 9
        // bytes long. Taking it for a request would leave the ninth byte over.
        QVERIFY(rtu::crc_matches(crc("04 03 04 09 00 4A")) && look_alike_reply.left(8) == crc("04 03 04 09 00 4A"));
        QTest::newRow("a reply that begins like a request")
            << QList<Chunk>{{rtu::read_request(4, value(A::MOTOR_POSITION), 2) + look_alike_reply + read_pos, 0}}
            << QList<QByteArray>{rtu::read_request(4, value(A::MOTOR_POSITION), 2), look_alike_reply, read_pos} << 0 << 0;
        QTest::newRow("an exception reply") << QList<Chunk>{{read_pos + bad_address + read_pos, 0}}
                                            << QList<QByteArray>{read_pos, bad_address, read_pos} << 0 << 0;
        // Coil frames have lengths counted in bits and function 23 has both a read and a write
        // part, so each kind needs its own length rule. Back to back in one read, one wrong length
        // would upset the frames after it.
        QTest::newRow("functions 1, 2, 4, 5, 15 and 23 of other devices")
            << QList<Chunk>{{coils + coils_reply + inputs + inputs_reply + input_regs + input_regs_reply + coil_on + coil_on
                                 + many_coils + many_coils_reply + read_write + read_write_reply,
                             0}}
            << QList<QByteArray>{coils, coils_reply, inputs, inputs_reply, input_regs, input_regs_reply, coil_on, coil_on,
                                 many_coils, many_coils_reply, read_write, read_write_reply}
            << 0 << 0;
        // Node 0 addresses all nodes. None of them replies, so the frame stands alone and must
        // still be given out.
        QTest::newRow("a broadcast write") << QList<Chunk>{{rtu::write_single_request(0, value(A::WORK_MODE), 1), 0}}
                                           << QList<QByteArray>{rtu::write_single_request(0, value(A::WORK_MODE), 1)} << 0 << 0;
    }
    void framer_splits_hard_streams()
    {
        QFETCH(QList<Chunk>, chunks);
        QFETCH(QList<QByteArray>, frames);
        QFETCH(int, unframed);
        QFETCH(int, crc_errors);
        const Framed f = frame_all(chunks);
        // The frames are compared as hex text, so a failure prints readable bytes.
        QStringList got, want;
        for (const auto &b : f.good)
            got << text(b);
        for (const auto &b : frames)
            want << text(b);
        QCOMPARE(got, want);
        QCOMPARE(int(f.counts.unframed_bytes), unframed);
        QCOMPARE(int(f.counts.crc_errors), crc_errors);
        // The byte count covers what came in, framed or not, so it has to equal the sum of the
        // chunks.
        std::uint64_t total = 0;
        for (const auto &c : chunks)
            total += c.bytes.size();
        QCOMPARE(f.counts.bytes, total);
    }

    void framer_finds_no_frame_in_random_bytes()
    {
        // 256 KiB of noise in reads of 1 to 64 bytes: no frame with a right CRC.
        std::mt19937 random(28);
        // The buffer is filled from a generator with a fixed seed, so each run sees the same
        // noise. A 16-bit CRC matches by chance about once in 65536 tries, so another seed may
        // well bring a frame with a right CRC.
        QByteArray noise(256 * 1024, Qt::Uninitialized);
        for (auto &c : noise)
            c = static_cast<char>(random() & 0xFF);
        QList<Chunk> chunks;
        for (qsizetype at = 0, t = 0; at < noise.size(); t += 500) {
            // Lengths run from 1 to 64, and the last one is cut to what is left, so that the
            // chunks add up to exactly the noise.
            const qsizetype n = std::min<qsizetype>(1 + random() % 64, noise.size() - at);
            chunks << Chunk{noise.mid(at, n), t};
            at += n;
        }
        const Framed f = frame_all(chunks);
        QCOMPARE(f.good.size(), 0);
        // Everything is accounted for: unframed, or in frames with a wrong CRC.
        QVERIFY(f.counts.unframed_bytes > std::uint64_t(noise.size()) * 9 / 10);
    }

    void framer_keeps_a_partial_frame_its_line_time_plus_latency()
    {
        // 3.5 characters of 11 bits are 38.5 bits, or 4010 µs at 9600 baud. At 115200 baud that
        // would be 334 µs, but Modbus sets a fixed 1750 µs for rates above 19200.
        QCOMPARE(RtuFramer::t35_us(9600), 4010);
        QCOMPARE(RtuFramer::t35_us(115200), 1750);
        // 8 characters of 10 bits at 9600 baud, and the adapter's 40 ms.
        QCOMPARE(RtuFramer(9600).partial_timeout_us(8), 8333 + 40000);
        // The arguments are the baud rate, 11 bits a character and no latency. A length of 0 means
        // that it is not known yet, so the longest frame is assumed: 256 characters of 11 bits are
        // 2816 bits, or 293333 µs at 9600 baud.
        QCOMPARE(RtuFramer(9600, 11, 0).partial_timeout_us(0), 293333); // the longest frame
        // A reply cut by a pause shorter than that is one frame; after a
        // longer pause its first part is a damaged frame...
        const QList<Chunk> held{{read_pos, 0}, {read_pos_reply.left(4), 50000}, {read_pos_reply.mid(4), 50000 + 48000}};
        // By the formula above the 9 bytes of the reply get 9375 + 40000 = 49375 µs. The pause
        // here is 48000 and the one in the next case 50000, so the two lie close to either side of
        // the limit.
        QCOMPARE(frame_all(held).good, (QList<QByteArray>{read_pos, read_pos_reply}));
        const QList<Chunk> lost{{read_pos, 0}, {read_pos_reply.left(4), 50000}, {write_mode + write_mode_echo, 50000 + 50000}};
        const Framed f = frame_all(lost);
        QCOMPARE(f.good, (QList<QByteArray>{read_pos, write_mode, write_mode_echo}));
        // The four bytes follow a request, and here they count as one damaged frame and not as 4
        // unframed bytes.
        QCOMPARE(int(f.counts.crc_errors), 1);
        QCOMPARE(int(f.counts.unframed_bytes), 0);
        // ... unless the bytes after the pause complete it with its CRC: they
        // were only read late.
        const QList<Chunk> late{{read_pos, 0}, {read_pos_reply.left(4), 50000}, {read_pos_reply.mid(4), 50000 + 500000}};
        // The pause is half a second, about ten times the limit. The bytes held back must
        // therefore stay available until the next read has been tried together with them.
        QCOMPARE(frame_all(late).good, (QList<QByteArray>{read_pos, read_pos_reply}));
        // An adapter seen handing bytes over in 16 ms batches gets that much more.
        RtuFramer batched(115200);
        std::vector<RtuFrame> out;
        // Four whole frames, one every 16 ms. Eight characters take 694 µs at 115200 baud, which
        // leaves 15306 µs of each interval, just over the bound of 15000 checked below.
        for (int i = 0; i < 4; ++i)
            batched.feed(read_pos.constData(), read_pos.size(), 16000 * i, out);
        QVERIFY(batched.delivery_delay_us() > 15000);
        // Line time, fixed latency and the delay seen are added up. The delay is taken from the
        // framer itself, so the test does not depend on its exact value.
        QCOMPARE(batched.partial_timeout_us(8), 694 + 40000 + batched.delivery_delay_us());
    }

    // --- pairing and decoding ---
    void pairs_reads_and_writes_and_decodes_them()
    {
        const auto t = transactions_of({{read_pos, 0}, {read_pos_reply, 3500}, {write_mode, 20000}, {write_mode_echo, 22000},
                                        {write_speed, 40000}, {write_speed_echo, 41000}});
        // Six frames make three transactions, in the order of their requests.
        QCOMPARE(t.size(), std::size_t(3));
        QCOMPARE(t[0].status, TransactionStatus::Ok);
        QCOMPARE(t[0].node, 1);
        QCOMPARE(t[0].function, 3);
        QCOMPARE(t[0].register_text(), QStringLiteral("MOTOR_POSITION"));
        QCOMPARE(t[0].count, 2);
        // The whole value is compared, so the fields not set here must have their defaults as
        // well: one signed 32-bit value over two registers, not two values of 16 bits.
        RegisterValue position;
        position.address = value(A::MOTOR_POSITION);
        position.value = -1000;
        position.registers = 2;
        QCOMPARE(t[0].values, std::vector<RegisterValue>{position});
        // From the end of the request to the reply's first byte: the 9 bytes
        // read at 3.5 ms began 9 characters earlier at 115200 baud.
        QCOMPARE(t[0].reply_ms, 2.719);
        QVERIFY(t[0].reply_estimated);
        // The echo of a single write holds the value too, while the reply to the multiple write
        // below does not: MAX_SPEED=1000 has to come from the request.
        QCOMPARE(t[1].values_text(), QStringLiteral("WORK_MODE=5"));
        QCOMPARE(t[1].node, 3);
        QCOMPARE(t[2].values_text(), QStringLiteral("MAX_SPEED=1000"));
        QCOMPARE(t[2].status, TransactionStatus::Ok);
        QCOMPARE(t[2].reply, write_speed_echo);
    }
    void reads_several_registers_by_the_map()
    {
        // MAX_SPEED (32-bit, signed), STEP_COMMAND (32-bit), one register after.
        const QByteArray request = rtu::read_request(1, value(A::MAX_SPEED), 2);
        const QByteArray reply = rtu::read_reply(1, words({0xFFFF, 0xFC18}));
        const auto t = transactions_of({{request, 0}, {reply, 1000}});
        QCOMPARE(t.size(), std::size_t(1));
        QCOMPARE(t[0].values_text(), QStringLiteral("MAX_SPEED=-1000"));
        const QByteArray one = rtu::read_request(1, value(A::MAX_SPEED), 1); // half of a 32-bit register
        const auto half = transactions_of({{one, 0}, {rtu::read_reply(1, words({0xFFFF})), 1000}});
        // With one word of a 32-bit register the value has no sign to give, so it is shown as the
        // plain number 65535, and the mark behind the name (high word) tells which half it is.
        // whole() lets other code tell such a part from a full value.
        QCOMPARE(half[0].values_text(), QStringLiteral("MAX_SPEED(高字)=65535"));
        QVERIFY(!half[0].values[0].whole());
    }
    void names_exceptions()
    {
        const auto t = transactions_of({{read_pos, 0}, {bad_address, 2000}});
        QCOMPARE(t.size(), std::size_t(1));
        QCOMPARE(t[0].status, TransactionStatus::Exception);
        QCOMPARE(t[0].exception_code, 2);
        // The text for the values column carries the name of the exception in place of the values
        // a refused read does not have.
        QVERIFY2(t[0].values_text().contains(FrameDecoder::exception_name(2)), qPrintable(t[0].values_text()));
        QVERIFY(!t[0].ok());
    }
    void a_request_without_reply_is_no_reply_after_the_time_out()
    {
        // Asked again after the time-out: the first one had no reply.
        auto t = transactions_of({{read_pos, 0}, {read_pos, 300000}, {read_pos_reply, 302000}});
        // The second request closes the first, and the reply goes to the second. Matching the
        // reply with the oldest open request would give the wrong result here.
        QCOMPARE(t.size(), std::size_t(2));
        QCOMPARE(t[0].status, TransactionStatus::NoReply);
        // The label shown to the user means "no reply"; the window test further down looks for the
        // same text.
        QCOMPARE(status_text(t[0].status), QStringLiteral("无应答"));
        QCOMPARE(t[1].status, TransactionStatus::Ok);
        // Nothing more on the line: the time-out alone ends it, once the
        // adapter's latency has passed too (a reply may still be on its way).
        t = transactions_of({{read_pos, 0}}, 200, 239000);
        // The limit is the 200 ms time-out plus 40 ms of latency, 240000 µs in all: at 239000 the
        // request is still open and gives no transaction, at 241000 it is closed as unanswered.
        QCOMPARE(t.size(), std::size_t(0));
        t = transactions_of({{read_pos, 0}}, 200, 241000);
        QCOMPARE(t.size(), std::size_t(1));
        QCOMPARE(t[0].status, TransactionStatus::NoReply);
        // A settable time-out: a reply after 60 ms is too late for 50 ms.
        t = transactions_of({{read_pos, 0}, {read_pos_reply, 60000}}, 50);
        // The late reply is not dropped: the request ends as unanswered, and the reply becomes a
        // transaction of its own without a request it could belong to.
        QCOMPARE(t.size(), std::size_t(2));
        QCOMPARE(t[0].status, TransactionStatus::NoReply);
        QCOMPARE(t[1].status, TransactionStatus::Unanswerable);
    }
    void a_broadcast_expects_no_reply()
    {
        const QByteArray broadcast = rtu::write_single_request(0, value(A::WORK_MODE), 1);
        const auto t = transactions_of({{broadcast, 0}, {read_pos, 2000}, {read_pos_reply, 4000}});
        // The broadcast is complete as soon as it has been seen. If it waited for a reply, the
        // read 2 ms later would make it an unanswered request, and ok() would be false.
        QCOMPARE(t.size(), std::size_t(2));
        QCOMPARE(t[0].status, TransactionStatus::Broadcast);
        QVERIFY(t[0].ok());
        QCOMPARE(t[0].values_text(), QStringLiteral("WORK_MODE=1"));
        QCOMPARE(t[1].status, TransactionStatus::Ok);
    }
    void a_spoilt_reply_is_a_crc_error_of_its_node()
    {
        const auto t = transactions_of({{read_pos, 0}, {spoilt(read_pos_reply), 2000}, {write_mode, 100000}});
        // The damaged reply belongs to the open request, so the two make one transaction. The
        // write at the end has no reply when the stream is over and is closed by finish().
        QCOMPARE(t.size(), std::size_t(2));
        QCOMPARE(t[0].status, TransactionStatus::CrcError);
        QCOMPARE(t[0].node, 1);
        QCOMPARE(t[1].status, TransactionStatus::NoReply);
        // A spoilt echo, then the node's next write in the same read: the
        // write is not the echo.
        const QByteArray next = rtu::write_single_request(3, value(A::WORK_MODE), 6);
        const auto u = transactions_of({{write_mode, 0}, {spoilt(write_mode_echo) + next, 3000}, {rtu::write_reply(next), 5000}});
        // The damaged echo is kept in the transaction as it came in. The good frame behind it has
        // the same node, function and register as the open request and differs in its value, so it
        // has to open a new transaction.
        QCOMPARE(u.size(), std::size_t(2));
        QCOMPARE(u[0].status, TransactionStatus::CrcError);
        QCOMPARE(u[0].reply, spoilt(write_mode_echo));
        QCOMPARE(u[1].status, TransactionStatus::Ok);
        QCOMPARE(u[1].request, next);
    }
    void a_write_asked_again_is_not_its_echo()
    {
        // No echo, then the same write again with its echo in one read (an
        // adapter's batch): the first had no reply.
        auto t = transactions_of({{write_mode, 0}, {write_mode + write_mode_echo, 66000}});
        // The three frames are identical, as a single write and its echo are the same bytes.
        // Taking the second for the echo of the first would leave the third as an unanswered
        // request. The 66 ms are well within the 200 ms time-out, so it is the repetition and not
        // the time-out that closes the first.
        QCOMPARE(t.size(), std::size_t(2));
        QCOMPARE(t[0].status, TransactionStatus::NoReply);
        QCOMPARE(t[1].status, TransactionStatus::Ok);
        // Asked again 100 ms later, each read on its own: no echo either time.
        t = transactions_of({{write_mode, 0}, {write_mode, 100000}, {write_mode, 200000}}, 200, 441000);
        // The third write, at 200000, runs out at 440000 with time-out and latency, just before
        // the tick at 441000. The first two are closed by the write after them, although 100 ms
        // are less than the time-out.
        QCOMPARE(t.size(), std::size_t(3));
        for (const auto &x : t)
            QCOMPARE(x.status, TransactionStatus::NoReply);
        // No echo, then another value for the register with its echo.
        const QByteArray other = rtu::write_single_request(3, value(A::WORK_MODE), 6);
        t = transactions_of({{write_mode, 0}, {other + rtu::write_reply(other), 66000}});
        QCOMPARE(t.size(), std::size_t(2));
        // The frame with another value comes together with its own echo, which shows it to be a
        // new request and not a wrong reply to the first.
        QCOMPARE(t[0].status, TransactionStatus::NoReply);
        QCOMPARE(t[1].status, TransactionStatus::Ok);
        QCOMPARE(t[1].request, other);
        // A master writing the same value every 10 ms: each write has its echo.
        t = transactions_of({{write_mode + write_mode_echo, 0}, {write_mode + write_mode_echo, 10000},
                             {write_mode, 20000}, {write_mode_echo, 22000}});
        // Here a frame equal to the open request is its echo, whether it comes in the same read or
        // 2 ms later. The test guards against a rule for repeated writes that goes too far.
        QCOMPARE(t.size(), std::size_t(3));
        for (const auto &x : t)
            QCOMPARE(x.status, TransactionStatus::Ok);
    }
    void a_wrong_echo_is_an_invalid_reply()
    {
        const auto t = transactions_of({{write_mode, 0}, {rtu::write_single_request(3, value(A::WORK_MODE), 6), 2000}});
        // One frame with the value 6 comes 2 ms after the write of 5 and nothing follows it, so it
        // is taken as the reply to that write, and a wrong one. In the test above a similar frame
        // arrived later and with an echo of its own, and made a second transaction.
        QCOMPARE(t.size(), std::size_t(1));
        QCOMPARE(t[0].status, TransactionStatus::Invalid);
    }

    // --- exports ---
    void streams_csv_and_a_pcap_that_tshark_reads()
    {
        // A missing tool is a failure and not a skip, so the export cannot go unchecked unnoticed.
        if (QStandardPaths::findExecutable(QStringLiteral("tshark")).isEmpty())
            QFAIL("tshark is not installed (Debian package tshark; tools/setup.sh installs it)");
        QTemporaryDir dir;
        MonitorSettings settings;
        settings.pcap_path = dir.filePath(QStringLiteral("bus.pcap"));
        settings.csv_path = dir.filePath(QStringLiteral("bus.csv"));
        BusMonitor m;
        m.start(settings); // no port: bytes are fed
        const QList<QByteArray> frames{read_pos, read_pos_reply, write_mode, write_mode_echo, write_speed, write_speed_echo,
                                       rtu::read_request(2, value(A::GROUP_ID), 1), rtu::exception_reply(2, 3, 2)};
        // The times start at the monitor's own clock and move on by 2 ms a frame, so each reply
        // falls well within the time-out.
        std::int64_t t = BusMonitor::now_us();
        for (const QByteArray &f : frames)
            m.take_bytes(f.constData(), f.size(), t += 2000);
        // The files are read only after the monitor has stopped, when the last transaction has
        // been written out.
        m.stop();
        // The pcap: unit, function and register of every frame, as Wireshark
        // reads them. Wireshark's Modbus RTU dissector names the register of a
        // frame it can tell to be a request (a read, a multiple write) or an
        // echo of a multiple write; a single write and its echo are the same
        // bytes, so it leaves their register out, and a read reply carries none.
        QProcess tshark;
        // tshark prints one line per packet with the chosen fields in this order, separated by
        // commas. Without the mapping in user_dlt it would not know how to read packets of a
        // user-defined link type.
        tshark.start(QStringLiteral("tshark"), {"-o", user_dlt, "-r", settings.pcap_path, "-T", "fields", "-E", "separator=,",
                                                "-e", "mbrtu.unit_id", "-e", "modbus.func_code", "-e", "modbus.reference_num",
                                                "-e", "modbus.exception_code"});
        QVERIFY(tshark.waitForFinished(60000));
        const QString out = QString::fromLocal8Bit(tshark.readAllStandardOutput());
        QCOMPARE(tshark.exitCode(), 0);
        const QStringList lines = out.trimmed().split(u'\n');
        // unit, function, register (empty where Wireshark cannot tell), exception
        const QStringList want{"1,3,24590,", "1,3,,",     "3,6,,",    "3,6,,", "2,16,24579,", "2,16,24579,",
                               "2,3,8206,",  "2,3,,2"};
        QStringList got;
        for (const QString &line : lines)
            got << line.trimmed();
        QCOMPARE(got, want);
        // Where Wireshark leaves the register out, the monitor's transactions name it.
        const QStringList registers{"MOTOR_POSITION", "WORK_MODE", "MAX_SPEED", "GROUP_ID"};
        // The CSV: a header and one line per transaction.
        QFile csv(settings.csv_path);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QStringList rows = QString::fromUtf8(csv.readAll()).trimmed().split(u'\n');
        // The header and four transactions, as the eight frames are four requests, each with its
        // reply.
        QCOMPARE(rows.size(), 5);
        QCOMPARE(rows[0], BusTransaction::csv_header());
        // The commas on both sides make this match the register cell as a whole and not the name
        // inside a values cell such as WORK_MODE=5.
        for (int i = 0; i < registers.size(); ++i)
            QVERIFY2(rows[i + 1].contains(u',' + registers[i] + u','), qPrintable(rows[i + 1]));
        // The cells in their order are node, function, register name, address, count, values and
        // status; the exception cell is empty for a good transaction.
        QVERIFY2(rows[1].contains(QStringLiteral(",1,3,MOTOR_POSITION,24590,2,MOTOR_POSITION=-1000,ok,,")), qPrintable(rows[1]));
        QVERIFY2(rows[4].contains(QStringLiteral(",exception,2,")), qPrintable(rows[4]));
    }
    void pcap_header_is_dlt_user0()
    {
        const QByteArray h = PcapWriter::file_header();
        QCOMPARE(h.size(), 24);
        // The link type is in the last four bytes of the 24-byte header, low byte first: 93 00 00
        // 00 is 0x93, or 147.
        QCOMPARE(text(h.right(4)), QStringLiteral("93 00 00 00"));
    }

    // --- on the simulated bus's tap, driven by mbpoll ---
    void hears_what_mbpoll_sent_and_got()
    {
        start_bus();
        start_monitor();
        QString out;
        QCOMPARE(mbpoll({"-a", "1", "-r", "24579", "-c", "2", "-1"}, out), 0); // MAX_SPEED, 2 words
        // The output is evaluated at once, as the next mbpoll call overwrites out.
        const auto read_values = mbpoll_values(out);
        QCOMPARE(mbpoll({"-a", "2", "-r", "8206"}, out, {"1234"}), 0);          // GROUP_ID = 1234
        QCOMPARE(mbpoll({"-a", "3", "-r", "24579"}, out, {"7", "65535"}), 0);   // two words
        QCOMPARE(mbpoll({"-a", "1", "-r", "24590", "-c", "2", "-1"}, out), 0);  // MOTOR_POSITION
        const auto position_values = mbpoll_values(out);
        QVERIFY(mbpoll({"-a", "2", "-r", "9999", "-c", "1", "-1"}, out) != 0);  // exception 02
        const auto sent = bus->frames();
        // Exactly five requests: a repeated one would shift the positions by which the lists are
        // compared below.
        QCOMPARE(int(sent.size()), 5);
        QTRY_COMPARE_WITH_TIMEOUT(int(heard_now().size()), 5, 3000);
        const auto t = heard_now();
        // The bus's own record is the reference. The monitor has to have heard the same bytes in
        // the same order and must have read the same node, function, address and count from them.
        for (std::size_t i = 0; i < sent.size(); ++i) {
            QCOMPARE(text(t[i].request), text(sent[i].request));
            QCOMPARE(text(t[i].reply), text(sent[i].reply));
            QCOMPARE(t[i].node, sent[i].node);
            QCOMPARE(t[i].function, sent[i].function);
            QCOMPARE(t[i].address, sent[i].address);
            QCOMPARE(t[i].count, sent[i].count);
            QVERIFY(t[i].reply_ms >= 0);
        }
        // Register by register, as mbpoll printed them and the register map reads them.
        QCOMPARE(read_values.size(), std::size_t(2));
        QCOMPARE(t[0].values.size(), std::size_t(1));
        // mbpoll prints two words of 16 bits. They are masked, put together with the high word
        // first and then read as signed: 65535 and 64536 would give 0xFFFFFC18, which is -1000.
        QCOMPARE(t[0].values[0].value,
                 std::int64_t(std::int32_t((std::uint32_t(read_values.at(24579) & 0xFFFF) << 16) | (read_values.at(24580) & 0xFFFF))));
        QCOMPARE(t[1].values_text(), QStringLiteral("GROUP_ID=1234"));
        // mbpoll writes a single value with function 6 and the two values of the next call with
        // function 16, so both ways of writing are covered.
        QCOMPARE(t[1].function, 6);
        QCOMPARE(t[2].function, 16);
        // The words 7 and 65535 were written one by one but belong to one 32-bit register, so one
        // value comes out: 7 * 65536 + 65535 = 524287.
        QCOMPARE(t[2].values[0].value, std::int64_t((7 << 16) | 65535));
        QCOMPARE(t[3].values[0].address, std::uint16_t(24590));
        QCOMPARE(t[3].values[0].value,
                 std::int64_t(std::int32_t((std::uint32_t(position_values.at(24590) & 0xFFFF) << 16) | (position_values.at(24591) & 0xFFFF))));
        QCOMPARE(t[4].status, TransactionStatus::Exception);
        QCOMPARE(t[4].exception_code, 2);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(t[i].status, TransactionStatus::Ok);
        // The last value seen of each register per node.
        const auto last = monitor->last_values();
        // A reference into last, which is therefore kept in a variable of its own. A node or
        // register that was not seen makes at() throw, which fails the test.
        const SeenValue &group = last.at(2).at(ValueKey{DataSpace::Holding, 8206});
        QCOMPARE(group.value.value, std::int64_t(1234));
        QVERIFY(group.written);
        // Listen-only: the listener wrote nothing into the tap.
        QCOMPARE(bus->tap_bytes_written(), 0LL);
    }

    void counts_match_the_faults_injected()
    {
        // Every 3rd reply dropped, every 4th spoilt, node 3 silent from its 3rd
        // request, GROUP_ID answered with exception 4.
        start_bus({"dropevery=3", "crcevery=4", "silentfrom=3:3", "exception=8206"});
        start_monitor();
        QString out;
        // Twelve requests in four rounds. The exit codes are not looked at, as the faults make
        // some of the calls fail.
        for (int round = 0; round < 4; ++round) {
            mbpoll({"-a", "1", "-r", "24579", "-c", "2", "-1"}, out);
            mbpoll({"-a", "2", "-r", "8206", "-c", "1", "-1"}, out);
            mbpoll({"-a", "3", "-r", "24583", "-c", "1", "-1"}, out);
        }
        const auto sent = bus->frames();
        QVERIFY(sent.size() >= 12); // mbpoll may ask again
        std::map<int, int> no_reply, crc_errors, exceptions, requests;
        // The expected numbers are counted from what the bus really sent, since repeated requests
        // shift which reply a fault hits. The order of the checks matters: a spoilt exception
        // reply counts as a CRC error, because its contents cannot be relied on.
        for (const SimFrame &f : sent) {
            ++requests[f.node];
            if (f.reply.isEmpty())
                ++no_reply[f.node];
            else if (!rtu::crc_matches(f.reply))
                ++crc_errors[f.node];
            else if (f.exception)
                ++exceptions[f.node];
        }
        // These lower limits make sure that the faults did happen; otherwise the comparison below
        // would also hold for a bus without faults. Node 3 is asked at least four times and silent
        // from the third, which makes at least two.
        QVERIFY(no_reply[3] >= 2);   // silent
        QVERIFY(exceptions[2] >= 1);
        int drops = 0, spoilt_replies = 0;
        for (const auto &[n, c] : no_reply)
            drops += c;
        for (const auto &[n, c] : crc_errors)
            spoilt_replies += c;
        QVERIFY(spoilt_replies >= 1);
        QTRY_COMPARE_WITH_TIMEOUT(int(heard_now().size()), int(sent.size()), 3000);
        const auto stats = monitor->node_stats();
        for (const int node : {1, 2, 3}) {
            // A node without an entry is compared as all zeros instead of making at() throw.
            const NodeLinkStats s = stats.count(node) ? stats.at(node) : NodeLinkStats{};
            QCOMPARE(int(s.requests), requests[node]);
            QCOMPARE(int(s.no_reply), no_reply[node]);
            QCOMPARE(int(s.crc_errors), crc_errors[node]);
            QCOMPARE(int(s.exception_count()), exceptions[node]);
        }
        const MonitorCounts c = monitor->counts();
        QCOMPARE(int(c.count(TransactionStatus::NoReply)), drops);
        QCOMPARE(int(c.count(TransactionStatus::CrcError)), spoilt_replies);
        // A spoilt reply keeps its length and is counted as a damaged frame, so no byte may be
        // left over.
        QCOMPARE(c.framer.unframed_bytes, std::uint64_t(0));
        QCOMPARE(bus->tap_bytes_written(), 0LL);
    }

    // --- listen-only ---
    void writes_nothing_to_the_port()
    {
        // A plain pseudo-terminal: whatever the listener wrote would come out here.
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(master >= 0);
        // Both calls have to succeed before the other end of the pair can be opened.
        QVERIFY(grantpt(master) == 0 && unlockpt(master) == 0);
        const QString name = QString::fromLocal8Bit(ptsname(master));
        // Without this the read at the end would block when there is nothing to read, which is the
        // very result the test hopes for.
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        {
            BusMonitor m;
            MonitorSettings settings;
            settings.port = name;
            m.start(settings);
            QVERIFY(m.listening());
            const QByteArray traffic = read_pos + read_pos_reply;
            // What is written to this end arrives at the monitor as if it came from the line.
            QCOMPARE(::write(master, traffic.constData(), traffic.size()), traffic.size());
            QTRY_COMPARE_WITH_TIMEOUT(int(m.counts().framer.frames), 2, 3000);
            m.stop();
        }
        QTest::qWait(100);
        char b[64];
        // 0 or an error means that nothing was waiting. By now the monitor has stopped and been
        // destroyed, so anything it wrote up to its very end would be found, and so would an echo
        // of the traffic by the terminal.
        const ssize_t n = ::read(master, b, sizeof b);
        QVERIFY2(n <= 0, "the monitor wrote to the port");
        ::close(master);
    }
    void listens_to_a_remote_bus_and_writes_nothing_there()
    {
        // A device server's raw port: the bytes of its bus come in over TCP.
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        BusMonitor m;
        MonitorSettings settings;
        // The server listens on a port that the system picked, so its number is put into the
        // address here.
        settings.port = QStringLiteral("tcp://127.0.0.1:%1").arg(server.serverPort());
        m.start(settings);
        QVERIFY(server.waitForNewConnection(3000));
        QTcpSocket *bus_side = server.nextPendingConnection();
        QVERIFY(bus_side);
        const QByteArray traffic = write_speed + write_speed_echo + read_pos + read_pos_reply;
        // The first 5 bytes of the 13-byte request go out alone, and the short wait makes it
        // likely that they arrive as a read of their own. The result has to be the same either
        // way.
        bus_side->write(traffic.left(5));
        QVERIFY(bus_side->waitForBytesWritten(1000));
        QTest::qWait(5);
        bus_side->write(traffic.mid(5));
        QVERIFY(bus_side->waitForBytesWritten(1000));
        QTRY_COMPARE_WITH_TIMEOUT(int(m.counts().transactions), 2, 3000);
        QCOMPARE(int(m.counts().count(TransactionStatus::Ok)), 2);
        QVERIFY(BusMonitor::is_listening(settings.port));
        m.stop();
        QTest::qWait(100);
        QCOMPARE(bus_side->bytesAvailable(), qint64(0));
        // Becoming readable is accepted as long as there are no bytes.
        QVERIFY(!bus_side->waitForReadyRead(100) || bus_side->bytesAvailable() == 0);
    }
    void a_master_cannot_connect_to_a_port_being_listened_to()
    {
        start_bus();
        BusMonitor m;
        MonitorSettings settings;
        settings.port = bus->port_name();
        m.start(settings);
        QVERIFY(BusMonitor::is_listening(bus->port_name()));
        SerialConnectService service;
        try {
            service.connect_serial(bus->port_name(), 115200, QStringLiteral("N"), 8, 1);
            // Reached only if connect_serial() returned without throwing.
            QFAIL("the master connected");
        } catch (const PortError &e) {
            // The message has to name the port, so that the user can tell which one is in use.
            QVERIFY2(QString::fromStdString(e.what()).contains(bus->port_name()), e.what());
        }
        m.stop();
        QVERIFY(!BusMonitor::is_listening(bus->port_name()));
        // The same call as before now has to go through; if the refusal outlasted stop(), the
        // exception would fail the test.
        service.connect_serial(bus->port_name(), 115200, QStringLiteral("N"), 8, 1);
        service.disconnect_serial();
    }

    // --- the window ---
    void the_window_lists_filters_and_counts()
    {
        start_bus();
        bus->set_silent(3, true);
        MonitorSettings defaults;
        defaults.port = bus->port_name(); // the master's
        defaults.baudrate = 115200;
        BusMonitorWindow w(defaults);
        // The window must not offer the port the master uses as its first choice, although the
        // settings it was given name it.
        QVERIFY(w.port_combo->currentText() != bus->port_name());
        w.port_combo->setCurrentText(bus->tap_name());
        QVERIFY(w.start_listening());
        QVERIFY(w.listening());
        QVERIFY(!w.start_btn->isEnabled() && w.stop_btn->isEnabled());
        QString out;
        QCOMPARE(mbpoll({"-a", "1", "-r", "24583", "-c", "1", "-1"}, out), 0);  // WORK_MODE
        QCOMPARE(mbpoll({"-a", "2", "-r", "8206"}, out, {"55"}), 0);            // GROUP_ID = 55
        QVERIFY(mbpoll({"-a", "3", "-r", "24583", "-c", "1", "-1"}, out) != 0); // silent node
        QTRY_COMPARE_WITH_TIMEOUT(w.model->rowCount(), 3, 5000);
        // Reads through the filter, so rows are counted as the user sees them and not as the model
        // holds them.
        auto cell = [&](int row, int column) { return w.filter->index(row, column).data().toString(); };
        QCOMPARE(cell(0, TransactionModel::Register), QStringLiteral("WORK_MODE"));
        QCOMPARE(cell(0, TransactionModel::Status), status_text(TransactionStatus::Ok));
        QCOMPARE(cell(1, TransactionModel::Values), QStringLiteral("GROUP_ID=55"));
        QCOMPARE(cell(2, TransactionModel::Status), QStringLiteral("无应答"));
        // Without a reply there is no time to show, so the cell is empty and does not read as 0.
        QVERIFY(cell(2, TransactionModel::ReplyMs).isEmpty());
        // Filter by node and by register.
        w.node_filter->setValue(2);
        QCOMPARE(w.filter->rowCount(), 1);
        w.node_filter->setValue(NodeFilterBox::every_node);
        w.register_filter->setText(QStringLiteral("work"));
        // The search finds part of a name whatever its case: "work" matches the WORK_MODE rows of
        // nodes 1 and 3. The number 8206 below finds GROUP_ID by its address.
        QCOMPARE(w.filter->rowCount(), 2);
        w.register_filter->setText(QStringLiteral("8206"));
        QCOMPARE(w.filter->rowCount(), 1);
        w.register_filter->clear();
        QCOMPARE(w.filter->rowCount(), 3);
        // Per node counts and the last values.
        w.counts_panel->refresh();
        QCOMPARE(w.counts_panel->table->rowCount(), 3);
        // Row 2 is node 3, the silent one, with its single unanswered request.
        QCOMPARE(w.counts_panel->table->item(2, BusPanel::NoReply)->text(), QStringLiteral("1"));
        w.refresh();
        // Looks through all rows, so the test does not depend on the order in which the table
        // lists nodes and registers.
        bool seen = false;
        for (int row = 0; row < w.values_table->rowCount(); ++row)
            seen |= w.values_table->item(row, 0)->text() == u"2" && w.values_table->item(row, 1)->text() == u"GROUP_ID"
                && w.values_table->item(row, 2)->text() == u"55";
        QVERIFY(seen);
        // A master of this program cannot take the port while the window listens.
        QVERIFY(BusMonitor::is_listening(bus->tap_name()));
        w.stop_listening();
        QVERIFY(!w.listening());
        QVERIFY(!BusMonitor::is_listening(bus->tap_name()));
        QCOMPARE(bus->tap_bytes_written(), 0LL);
    }
    void the_table_is_a_ring()
    {
        // With room for 10 rows, 25 transactions leave the numbers 16 to 25, and 15 are dropped.
        // They come in six batches of 4 and one of 1, so the limit is passed in the middle of a
        // batch: the third one brings 12 and pushes out two.
        TransactionModel model(10);
        QList<BusTransaction> batch;
        for (int i = 1; i <= 25; ++i) {
            BusTransaction t;
            t.number = i;
            batch << t;
            if (i % 4 == 0 || i == 25) {
                model.append(batch);
                batch.clear();
            }
        }
        QCOMPARE(model.rowCount(), 10);
        QCOMPARE(model.at(0).number, std::uint64_t(16));
        QCOMPARE(model.dropped(), std::uint64_t(15));
    }

    // --- zorvctl monitor ---
    void zorvctl_monitor_streams_json_and_ends_on_sigint()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("tshark")).isEmpty())
            QFAIL("tshark is not installed (Debian package tshark; tools/setup.sh installs it)");
        start_bus();
        QTemporaryDir dir;
        const QString pcap = dir.filePath(QStringLiteral("cli.pcap"));
        QProcess ctl;
        ctl.start(bin_dir() + QStringLiteral("/zorvctl"),
                  {"monitor", "--port", bus->tap_name(), "--baud", "115200", "--json", "--pcap", pcap});
        QVERIFY(ctl.waitForStarted());
        QByteArray err;
        // The condition is evaluated again and again, so each round appends what has been read;
        // text taken from the process would otherwise be lost. Waiting for the message keeps
        // mbpoll from asking before the program listens.
        QTRY_VERIFY_WITH_TIMEOUT((err += ctl.readAllStandardError()).contains("listening on"), 10000);
        QString out;
        QCOMPARE(mbpoll({"-a", "1", "-r", "8206", "-c", "1", "-1"}, out), 0);
        QCOMPARE(mbpoll({"-a", "2", "-r", "8206"}, out, {"77"}), 0);
        QByteArray stdout_bytes;
        QTRY_VERIFY_WITH_TIMEOUT((stdout_bytes += ctl.readAllStandardOutput()).count('\n') >= 2, 10000);
        ::kill(static_cast<pid_t>(ctl.processId()), SIGINT);
        QVERIFY(ctl.waitForFinished(5000));
        // A normal exit shows that the program handled the signal and ended by itself; being
        // killed by it would be reported as a crash.
        QCOMPARE(ctl.exitStatus(), QProcess::NormalExit);
        QCOMPARE(ctl.exitCode(), 0);
        // What was written between the last check and the exit is still in the pipes, and the
        // counts are among it.
        stdout_bytes += ctl.readAllStandardOutput();
        err += ctl.readAllStandardError();
        // Standard output holds the transactions only; the counts close
        // standard error as one JSON object.
        const QList<QByteArray> lines = stdout_bytes.trimmed().split('\n');
        QCOMPARE(lines.size(), 2);
        const QJsonObject first = QJsonDocument::fromJson(lines[0]).object();
        QCOMPARE(first["command"].toString(), QStringLiteral("monitor"));
        const QJsonObject r0 = first["results"].toArray().at(0).toObject();
        QCOMPARE(r0["node"].toInt(), 1);
        QCOMPARE(r0["ok"].toBool(), true);
        QCOMPARE(r0["register"].toString(), QStringLiteral("GROUP_ID"));
        QCOMPARE(r0["status"].toString(), QStringLiteral("ok"));
        const QJsonObject r1 = QJsonDocument::fromJson(lines[1]).object()["results"].toArray().at(0).toObject();
        QCOMPARE(r1["node"].toInt(), 2);
        QCOMPARE(r1["values"].toArray().at(0).toObject()["value"].toInt(), 77);
        // The object starts at the first brace, as other text may stand before it on the line.
        const QByteArray last_err = err.trimmed().split('\n').constLast();
        const QJsonObject counts =
            QJsonDocument::fromJson(last_err.mid(last_err.indexOf('{'))).object()["counts"].toObject();
        QCOMPARE(counts["transactions"].toInt(), 2);
        // The file header alone is 24 bytes, so a larger file holds at least part of a packet.
        QVERIFY(QFileInfo(pcap).size() > 24);
        QCOMPARE(bus->tap_bytes_written(), 0LL);
    }
    void zorvctl_monitor_ends_after_its_duration_with_text_lines()
    {
        start_bus();
        QProcess ctl;
        ctl.start(bin_dir() + QStringLiteral("/zorvctl"),
                  {"monitor", "--port", bus->tap_name(), "--baud", "115200", "--duration", "1.5", "--timeout", "100"});
        QVERIFY(ctl.waitForStarted());
        QByteArray err;
        QTRY_VERIFY_WITH_TIMEOUT((err += ctl.readAllStandardError()).contains("listening on"), 10000);
        QString out;
        QCOMPARE(mbpoll({"-a", "1", "-r", "24583", "-c", "1", "-1"}, out), 0);
        // No signal is sent here: the program has to end by itself when its 1.5 s are over, and
        // mbpoll has to get its reply within that time.
        QVERIFY(ctl.waitForFinished(5000));
        QCOMPARE(ctl.exitCode(), 0);
        const QString text = QString::fromLocal8Bit(ctl.readAllStandardOutput());
        QVERIFY2(text.contains(QStringLiteral("WORK_MODE")), qPrintable(text));
        // Without --json the closing counts are on standard output, behind the transactions.
        QVERIFY2(text.contains(QStringLiteral("1 transactions: 1 ok")), qPrintable(text));
    }
    void zorvctl_monitor_on_a_missing_port_fails()
    {
        QProcess ctl;
        ctl.start(bin_dir() + QStringLiteral("/zorvctl"), {"monitor", "--port", "/nonexistent/tty", "--duration", "1"});
        QVERIFY(ctl.waitForFinished(5000));
        // Needs no bus, as the port does not exist. The failure has to show in the exit code, so
        // that a script can tell it from a run that heard nothing.
        QCOMPARE(ctl.exitCode(), 3);
    }
};

// With Qt Widgets in use this macro creates a QApplication, which the window test needs. The
// include below it is required because the class with Q_OBJECT is defined in this source file and
// not in a header.
QTEST_MAIN(TestBusMonitor)
#include "test_bus_monitor.moc"
