/*
 * Serves a simulated Modbus RTU line on a pseudo-terminal, where controller objects answer what a
 * client writes. One worker thread runs serve(), which cuts the incoming bytes into requests;
 * handle() has each one answered under the bus lock, logs it and sends the reply, shaped by the
 * configured faults and, on a paced line, by the line's timing. Calls that touch nodes, faults,
 * the frame log or stored state take that same lock, so other threads can use them while the bus
 * serves. The tap, a second pseudo-terminal that gets a copy of the traffic, has its own lock.
 * Order matters: the state file before the nodes that should load from it, the tap and its line
 * settings before start(), and a link after the terminal it points to is open.
 */
#include "sim_bus.h"

#include "sim_rate.h"
#include "core/whole_file.h"
#include "modbus/modbus_rtu.h"

#include <QFile>
#include <QJsonDocument>
#include <QMetaMethod>
#include <QTime>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Silence that ends a frame whose length its function code does not tell.
constexpr int FRAME_GAP_MS = 20;

// Takes the reason from errno, so it has to be called right after the call that failed, with no
// other system call in between.
std::runtime_error system_error(const QString &what)
{
    return std::runtime_error((what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno))).toStdString());
}

using modbus_rtu::u16_at;

// Gives upper-case pairs with spaces between, so the bytes 01 0a become "01 0A" in the trace.
QString hex(const QByteArray &bytes) { return QString::fromLatin1(bytes.toHex(' ').toUpper()); }

// Both ends are allowed, and NaN is refused because it fails the comparisons. p is overwritten
// even when the result is false, so the result has to be looked at first.
bool parse_probability(const QString &text, double &p)
{
    bool ok = false;
    p = text.toDouble(&ok);
    return ok && p >= 0 && p <= 1;
}


// Opens a pseudo-terminal: its master side, non-blocking, and its slave side
// held open in raw mode, so that no byte is changed or echoed. Throws on failure.
void open_raw_pty(int *master, int *slave, QString *name)
{
    *master = posix_openpt(O_RDWR | O_NOCTTY);
    if (*master < 0)
        throw system_error(QStringLiteral("posix_openpt"));
    // The slave side cannot be opened until both calls have succeeded on the master.
    if (grantpt(*master) != 0 || unlockpt(*master) != 0)
        throw system_error(QStringLiteral("grantpt/unlockpt"));
    const char *slave_name = ptsname(*master);
    if (!slave_name)
        throw system_error(QStringLiteral("ptsname"));
    *name = QString::fromLocal8Bit(slave_name);
    *slave = ::open(slave_name, O_RDWR | O_NOCTTY);
    // Each descriptor is stored in the caller's variable as soon as it is opened, so after a throw
    // here stop() still finds the master and closes it.
    if (*slave < 0)
        throw system_error(QStringLiteral("open ") + *name);
    termios tio{};
    if (tcgetattr(*slave, &tio) == 0) {
        // Without raw mode the terminal would echo requests and treat some byte values as line
        // ends or control characters, which breaks binary frames.
        cfmakeraw(&tio);
        // A pseudo-terminal does not slow its bytes to this speed. It is the setting in force
        // until a client chooses another, and handle() reads it back from the slave side for each
        // request.
        cfsetispeed(&tio, B115200);
        cfsetospeed(&tio, B115200);
        tcsetattr(*slave, TCSANOW, &tio);
    }
    // The other flags are kept. Non-blocking lets the writers see a full terminal and give up in
    // time, and lets drain_tap() stop when nothing is left to read.
    fcntl(*master, F_SETFL, fcntl(*master, F_GETFL) | O_NONBLOCK);
}
} // namespace

SimBus::SimBus(QObject *parent) : QObject(parent) {}

// The worker uses the members of this object, and destroying a std::thread that is still joinable
// ends the program, so the thread is joined first.
SimBus::~SimBus() { stop(); }

// Read by start() when it builds the paced line; a change made while the bus runs leaves the line
// in use as it is.
void SimBus::set_tap_line(const TapLine &line)
{
    std::lock_guard lock(mutex_);
    tap_line_ = line;
}

TapLine SimBus::tap_line() const
{
    std::lock_guard lock(mutex_);
    return tap_line_;
}

void SimBus::start()
{
    // A second call on a running bus changes nothing and keeps the same port name.
    if (running_)
        return;
    // Only an open tap with paced settings gives a line with timing; otherwise line_ stays empty,
    // and serve() and handle() take their unpaced branches. The line passes its bytes on to tap()
    // through the callback.
    if (tap_master_ >= 0 && tap_line().paced())
        line_ = std::make_unique<SimLine>(tap_line(), [this](const char *data, qsizetype size) { tap(data, size); });
    // Holding the slave side open keeps the master from hanging up whenever a
    // client closes the port.
    open_raw_pty(&master_, &slave_, &port_name_);
    // serve() may wait in poll() without a time limit, and a byte in this pipe is how stop() wakes
    // it.
    if (pipe(wake_) != 0)
        throw system_error(QStringLiteral("pipe"));
    // Has to be cleared before the thread exists, because a value left over from an earlier stop()
    // would make serve() return at once.
    stopping_ = false;
    running_ = true;
    thread_ = std::thread([this] { serve(); });
}

void SimBus::stop()
{
    // Only the thread depends on this test. The clean-up below runs in any case, so it also covers
    // a tap opened without a start and a start() that threw halfway.
    if (running_) {
        // The flag is set before the byte is written, so the thread finds it set when the byte
        // wakes it.
        stopping_ = true;
        const char b = 1;
        [[maybe_unused]] auto n = ::write(wake_[1], &b, 1);
        // The join comes before the line is dropped and the descriptors are closed, since the
        // worker uses both without a lock.
        if (thread_.joinable())
            thread_.join();
        running_ = false;
    }
    line_.reset();
    // Setting each descriptor to -1 keeps a second stop() from closing a number the system has
    // since given to something else.
    for (int *fd : {&master_, &slave_, &wake_[0], &wake_[1]}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    // The link is set only once made here, so a path that make_link() refused is not deleted.
    if (!link_.isEmpty()) {
        ::unlink(QFile::encodeName(link_).constData());
        link_.clear();
    }
    {
        // tap() tests tap_master_ under the same lock, so it sees either an open tap or -1, not
        // one closed halfway through a write.
        std::lock_guard lock(tap_mutex_);
        for (int *fd : {&tap_master_, &tap_slave_}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
    }
    if (!tap_link_.isEmpty()) {
        ::unlink(QFile::encodeName(tap_link_).constData());
        tap_link_.clear();
    }
}

// Can be called again without effect. start() and serve() read tap_master_ without the tap lock,
// so the tap is to be opened before the bus is started.
void SimBus::open_tap()
{
    if (tap_master_ >= 0)
        return;
    open_raw_pty(&tap_master_, &tap_slave_, &tap_name_);
}

// Needs open_tap() first, as the link points to the name that call stores.
void SimBus::make_tap_link(const QString &path)
{
    const QByteArray p = QFile::encodeName(path);
    struct stat st{};
    // lstat() looks at the link itself, so a link left behind whose terminal is gone is still
    // found. stat() would report it as missing, and symlink() would then fail because the path
    // exists.
    if (lstat(p.constData(), &st) == 0) {
        // Only a symbolic link is replaced; an ordinary file or a directory at the path stays
        // untouched.
        if (!S_ISLNK(st.st_mode))
            throw std::runtime_error((path + QStringLiteral(" exists and is not a symbolic link")).toStdString());
        ::unlink(p.constData());
    }
    if (symlink(QFile::encodeName(tap_name_).constData(), p.constData()) != 0)
        throw system_error(QStringLiteral("symlink ") + path);
    // Stored after symlink() has succeeded, so stop() removes only a link that was made here.
    tap_link_ = path;
}

void SimBus::tap(const char *data, qsizetype size)
{
    std::lock_guard lock(tap_mutex_);
    // Lets callers pass bytes on without asking whether a tap is open.
    if (tap_master_ < 0)
        return;
    while (size > 0) {
        // The terminal may take only part of the bytes, in which case the loop goes on with the
        // rest.
        const ssize_t n = ::write(tap_master_, data, size);
        if (n > 0) {
            data += n;
            size -= n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // Full: nobody reads the tap. Old bytes are dropped, never the bus held up.
        if (tap_slave_ >= 0)
            tcflush(tap_slave_, TCIFLUSH);
        // The flush throws away what was written to the tap and not yet read, which makes room.
        // The write is then tried once more and not looped, so what still does not fit is lost
        // instead of delaying the bus.
        const ssize_t again = ::write(tap_master_, data, size);
        (void)again;
        return;
    }
}

// Reads until the non-blocking master has nothing left. If bytes stayed behind, poll() in serve()
// would report the tap as readable again at once and the loop would spin.
void SimBus::drain_tap()
{
    char sink[256];
    for (;;) {
        const ssize_t n = ::read(tap_master_, sink, sizeof sink);
        if (n <= 0)
            return;
        tap_written_ += n;
    }
}

// Follows the same replacement rule as make_tap_link(). It needs start() first, which sets
// port_name_, and has to be called again after a restart because stop() removes the link.
void SimBus::make_link(const QString &path)
{
    const QByteArray p = QFile::encodeName(path);
    struct stat st{};
    if (lstat(p.constData(), &st) == 0) {
        if (!S_ISLNK(st.st_mode))
            throw std::runtime_error((path + QStringLiteral(" exists and is not a symbolic link")).toStdString());
        ::unlink(p.constData());
    }
    if (symlink(QFile::encodeName(port_name_).constData(), p.constData()) != 0)
        throw system_error(QStringLiteral("symlink ") + path);
    link_ = path;
}

// --- nodes -----------------------------------------------------------------

void SimBus::add_node(const SimIdentity &identity)
{
    // The range checks come before anything is built or stored, so a refused identity leaves the
    // bus as it was. Id 0 is the Modbus broadcast address and cannot belong to a node.
    if (identity.id < 1 || identity.id > 255)
        throw std::invalid_argument("node id must be 1..255");
    if (identity.type < 0 || identity.type > 15)
        throw std::invalid_argument("device type must be 0..15");
    if (identity.name.size() > 16)
        throw std::invalid_argument("device name must be at most 16 bytes");
    if (identity.hardware_version.size() > 4 || identity.software_version.size() > 4)
        throw std::invalid_argument("versions must be at most 4 bytes");
    if (identity.baud < 0 || identity.baud > 4000000)
        throw std::invalid_argument("line speed must be 0..4000000");
    auto node = std::make_unique<SimController>(identity);
    std::lock_guard lock(mutex_);
    // A new unit comes fresh from the factory: nothing stored, and other
    // units may answer at its id.
    if (!identity.unit) {
        // Entries are keyed by the id as text, so node 5 looks for "5". Nothing is found unless
        // set_state_file() or an earlier persist() has filled state_.
        const QJsonObject stored = state_.value(QString::number(identity.id)).toObject();
        if (!stored.isEmpty())
            node->load_stored_state(stored);
        // Runs after the stored state is loaded and compares two ids: the one a node answers at,
        // and the home id that persist() uses as its key. Two nodes with one home id would
        // overwrite each other's entry.
        for (const auto &n : nodes_)
            if (n->id() == node->id() || (!n->is_unit() && n->home_id() == node->home_id()))
                throw std::invalid_argument("node id " + std::to_string(identity.id) + " is served twice");
    }
    nodes_.push_back(std::move(node));
}

// Removes the first match only, so units sharing an id need one call each. What persist() kept for
// the node stays in state_ and is loaded if a node that is not a unit is added at that id again.
bool SimBus::remove_node(int id)
{
    std::lock_guard lock(mutex_);
    for (auto it = nodes_.begin(); it != nodes_.end(); ++it)
        if ((*it)->id() == id) {
            nodes_.erase(it);
            return true;
        }
    return false;
}

// The ids come in the order the nodes were added, and an id shared by several units appears once
// for each.
std::vector<int> SimBus::node_ids() const
{
    std::lock_guard lock(mutex_);
    std::vector<int> ids;
    for (const auto &n : nodes_)
        ids.push_back(n->id());
    return ids;
}

// The caller must hold the bus lock for as long as it uses the pointer, since remove_node()
// destroys the node. Of several nodes at one id, the first added is returned.
SimController *SimBus::find(int id)
{
    for (const auto &n : nodes_)
        if (n->id() == id)
            return n.get();
    return nullptr;
}

// answer() needs the whole group because nodes at one id all hear a request. The same lock rule as
// for find() applies.
std::vector<SimController *> SimBus::find_all(int id)
{
    std::vector<SimController *> found;
    for (const auto &n : nodes_)
        if (n->id() == id)
            found.push_back(n.get());
    return found;
}

// f runs under the bus lock, so no request is answered meanwhile. It should be short and must not
// keep the reference after it returns.
bool SimBus::with_node(int id, const std::function<void(SimController &)> &f)
{
    std::lock_guard lock(mutex_);
    SimController *node = find(id);
    if (!node)
        return false;
    f(*node);
    return true;
}

// The result stays empty when no node has the id.
std::optional<std::uint16_t> SimBus::reg(int id, std::uint16_t address)
{
    std::optional<std::uint16_t> v;
    with_node(id, [&](SimController &n) { v = n.reg(address); });
    return v;
}

// False means either that no node has the id or that the node did not accept the value.
bool SimBus::set_reg(int id, std::uint16_t address, std::uint16_t v)
{
    bool ok = false;
    with_node(id, [&](SimController &n) { ok = n.set_reg(address, v); });
    return ok;
}

std::optional<std::int32_t> SimBus::position(int id)
{
    std::optional<std::int32_t> p;
    with_node(id, [&](SimController &n) { p = n.position(); });
    return p;
}

// An absent node also gives false, so this alone does not tell an idle node from a missing one.
bool SimBus::busy(int id)
{
    bool b = false;
    with_node(id, [&](SimController &n) { b = n.busy(); });
    return b;
}

// The result says whether a node was found, not what the new levels did to it.
bool SimBus::set_inputs(int id, std::uint16_t levels)
{
    return with_node(id, [&](SimController &n) { n.set_inputs(levels); });
}

bool SimBus::raise_error_flags(int id, std::uint16_t bits)
{
    return with_node(id, [&](SimController &n) { n.raise_error_flags(bits); });
}

bool SimBus::raise_controller_flags(int id, std::uint16_t bits)
{
    return with_node(id, [&](SimController &n) { n.raise_controller_flags(bits); });
}

std::vector<SimOfflineRun> SimBus::executed(int id)
{
    std::vector<SimOfflineRun> runs;
    with_node(id, [&](SimController &n) { runs = n.executed(); });
    return runs;
}

// --- faults ----------------------------------------------------------------

void SimBus::set_faults(const SimFaults &faults)
{
    std::lock_guard lock(mutex_);
    faults_ = faults;
    // Both counts restart with the new set, so "every nth" and "from the kth" are measured from
    // this call. The random generator is not reseeded.
    replies_made_ = 0;
    requests_seen_.clear();
}

SimFaults SimBus::faults() const
{
    std::lock_guard lock(mutex_);
    return faults_;
}

void SimBus::set_silent(int id, bool silent)
{
    std::lock_guard lock(mutex_);
    if (silent)
        faults_.silent.insert(id);
    else
        faults_.silent.erase(id);
}

// Only reads look at this set: a read whose range includes the address goes unanswered, while a
// write to it is answered as usual.
void SimBus::set_noreply(std::uint16_t address, bool noreply)
{
    std::lock_guard lock(mutex_);
    if (noreply)
        faults_.noreply.insert(address);
    else
        faults_.noreply.erase(address);
}

void SimBus::set_silent_from(int id, int k)
{
    std::lock_guard lock(mutex_);
    // The count starts at this call. With k = 3 the first two requests are handled normally and
    // the third and later ones get no reply; a k below 1 removes the fault.
    if (k >= 1) {
        faults_.silent_from[id] = k;
        requests_seen_[id] = 0;
    } else {
        faults_.silent_from.erase(id);
        requests_seen_.erase(id);
    }
}

void SimBus::set_exception(std::uint16_t address, int code)
{
    if (code < 0 || code > 255)
        throw std::invalid_argument("exception code must be 0..255");
    std::lock_guard lock(mutex_);
    // Code 0 removes the fault for the address.
    if (code > 0)
        faults_.exception_at[address] = code;
    else
        faults_.exception_at.erase(address);
}

// Each reply is compared with a fresh random number between 0 and 1, so 0.25 loses about one in
// four and 0 turns the fault off.
void SimBus::set_drop(double p)
{
    std::lock_guard lock(mutex_);
    faults_.drop = p;
}

void SimBus::set_crc_corrupt(double p)
{
    std::lock_guard lock(mutex_);
    faults_.crc = p;
}

void SimBus::set_split(int ms)
{
    std::lock_guard lock(mutex_);
    faults_.split_ms = ms;
}

void SimBus::set_delay(int ms)
{
    std::lock_guard lock(mutex_);
    faults_.delay_ms = ms;
}

// Zero or less turns the fault off. With n = 3, replies 3, 6 and 9 after this call are lost.
void SimBus::set_drop_every(int n)
{
    std::lock_guard lock(mutex_);
    faults_.drop_every = std::max(0, n);
    replies_made_ = 0;
}

// Shares its counter with set_drop_every(), so setting one restarts the other. With a drop every 2
// and a bad CRC every 3, reply 3 is corrupted but reply 6 is lost, because the drop is tested
// first.
void SimBus::set_crc_every(int n)
{
    std::lock_guard lock(mutex_);
    faults_.crc_every = std::max(0, n);
    replies_made_ = 0;
}

// When off, a node at another speed than the master's stays silent; when on, it sends bytes that
// arrive garbled.
void SimBus::set_wrong_rate_garbage(bool on)
{
    std::lock_guard lock(mutex_);
    faults_.garble_other_rates = on;
}

// The random drops and CRC faults draw from this one generator, so the same seed with the same
// faults and sequence of replies gives the same outcome.
void SimBus::set_seed(unsigned seed)
{
    std::lock_guard lock(mutex_);
    random_.seed(seed);
}

// Shown in the message for an unknown kind. A new kind needs an entry here as well as a branch in
// apply_fault().
QStringList SimBus::fault_kinds()
{
    return {QStringLiteral("silent"),    QStringLiteral("silentfrom"), QStringLiteral("noreply"),
            QStringLiteral("exception"), QStringLiteral("drop"),       QStringLiteral("crc"),
            QStringLiteral("split"),     QStringLiteral("delay"),      QStringLiteral("dropevery"),
            QStringLiteral("crcevery"),  QStringLiteral("seed"),       QStringLiteral("wrongrate")};
}

// Returns an empty string on success and otherwise a text for the user. Each branch checks its
// value before it calls a setter, so a refused fault changes nothing.
QString SimBus::apply_fault(const QString &fault)
{
    const int eq = fault.indexOf(u'=');
    if (eq < 0)
        return QStringLiteral("fault \"%1\" is not KIND=VALUE").arg(fault);
    const QString kind = fault.left(eq).trimmed().toLower();
    const QString text = fault.mid(eq + 1).trimmed();
    bool ok = false;
    if (kind == u"silent") {
        const int id = text.toInt(&ok);
        if (!ok || id < 1 || id > 255)
            return QStringLiteral("silent=ID needs a node id 1..255, not \"%1\"").arg(text);
        set_silent(id, true);
    } else if (kind == u"silentfrom") {
        // split() gives at least one part even for empty text, so parts[0] exists before the
        // number of parts is checked.
        const QStringList parts = text.split(u':');
        bool id_ok = false;
        const int id = parts[0].trimmed().toInt(&id_ok);
        // With any other number of parts, ok stays false and k is 0, so the test below refuses the
        // text.
        const int k = parts.size() == 2 ? parts[1].trimmed().toInt(&ok) : 0;
        if (parts.size() != 2 || !id_ok || id < 1 || id > 255 || !ok || k < 1)
            return QStringLiteral("silentfrom=ID:K needs a node id 1..255 and a request number K from 1, not \"%1\"")
                .arg(text);
        set_silent_from(id, k);
    } else if (kind == u"noreply") {
        // Base 0 lets the prefix choose the number system: "0x10" is 16, "16" is 16 and "010" is
        // octal 8.
        const int address = text.toInt(&ok, 0);
        if (!ok || address < 0 || address > 0xFFFF)
            return QStringLiteral("noreply=ADDR needs a register address 0..65535, not \"%1\"").arg(text);
        set_noreply(static_cast<std::uint16_t>(address), true);
    } else if (kind == u"exception") {
        const QStringList parts = text.split(u':');
        bool address_ok = false;
        const int address = parts[0].trimmed().toInt(&address_ok, 0);
        // Set to true because the code may be left out. "0x20" then means code 4 at register 32,
        // while "0x20:2" means code 2 there.
        ok = true;
        const int code = parts.size() == 2 ? parts[1].trimmed().toInt(&ok) : 4;
        if (parts.size() > 2 || !address_ok || address < 0 || address > 0xFFFF || !ok || code < 1 || code > 255)
            return QStringLiteral("exception=ADDR:CODE needs a register address 0..65535 and an optional "
                                  "exception code 1..255, not \"%1\"")
                .arg(text);
        set_exception(static_cast<std::uint16_t>(address), code);
    } else if (kind == u"drop" || kind == u"crc") {
        double p = 0;
        if (!parse_probability(text, p))
            return QStringLiteral("%1=P needs a probability 0..1, not \"%2\"").arg(kind, text);
        kind == u"drop" ? set_drop(p) : set_crc_corrupt(p);
    } else if (kind == u"split" || kind == u"delay") {
        const int ms = text.toInt(&ok);
        if (!ok || ms < 0 || ms > 60000)
            return QStringLiteral("%1=MS needs milliseconds 0..60000, not \"%2\"").arg(kind, text);
        kind == u"split" ? set_split(ms) : set_delay(ms);
    } else if (kind == u"dropevery" || kind == u"crcevery") {
        const int n = text.toInt(&ok);
        // A value of 1 affects every counted reply. Zero, which the setters take as off, is
        // refused here.
        if (!ok || n < 1)
            return QStringLiteral("%1=N needs a whole number from 1, not \"%2\"").arg(kind, text);
        kind == u"dropevery" ? set_drop_every(n) : set_crc_every(n);
    } else if (kind == u"wrongrate") {
        // The value is compared as typed, so "Garbage" is refused although the kind may be in any
        // case.
        if (text != u"garbage" && text != u"silent")
            return QStringLiteral("wrongrate= needs garbage or silent, not \"%1\"").arg(text);
        set_wrong_rate_garbage(text == u"garbage");
    } else if (kind == u"seed") {
        const uint seed = text.toUInt(&ok);
        if (!ok)
            return QStringLiteral("seed=N needs a whole number 0..4294967295, not \"%1\"").arg(text);
        set_seed(seed);
    } else {
        return QStringLiteral("unknown fault kind \"%1\" (known: %2)").arg(kind, fault_kinds().join(u", "));
    }
    return {};
}

// --- frame log -------------------------------------------------------------

std::vector<SimFrame> SimBus::frames() const
{
    // Returns a copy, so the caller can go through it while the worker adds frames.
    std::lock_guard lock(mutex_);
    return frames_;
}

int SimBus::frame_count() const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(frames_.size());
}

// Indexes handed out before the clear, including those in frame_received signals still queued, no
// longer match the log.
void SimBus::clear_frames()
{
    std::lock_guard lock(mutex_);
    frames_.clear();
}

// Counts the frames in the log, not those that arrive after the call, so it returns true at once
// when n are already there. It returns false when the time runs out.
bool SimBus::wait_for_frames(int n, int timeout_ms)
{
    std::unique_lock lock(mutex_);
    return frames_changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                    [&] { return static_cast<int>(frames_.size()) >= n; });
}

// --- stored state ----------------------------------------------------------

void SimBus::set_state_file(const QString &path)
{
    // The file is read into a local object first, so any error below leaves the old path and state
    // in force. A file that does not exist counts as empty state, and persist() creates it later.
    QJsonObject state;
    QFile file(path);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error((QStringLiteral("cannot read state file ") + path + QStringLiteral(": ")
                                      + file.errorString()).toStdString());
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            throw std::runtime_error((QStringLiteral("state file ") + path + QStringLiteral(" is not a simulator state file: ")
                                      + error.errorString()).toStdString());
        state = doc.object().value(QStringLiteral("nodes")).toObject();
    }
    // Nodes already on the bus are not reloaded; add_node() is where state_ is looked up.
    std::lock_guard lock(mutex_);
    state_file_ = path;
    state_ = state;
}

// Keeps the node's stored state in memory and, when there is one, in the file.
// Returns an error text, empty on success. Runs under the bus lock.
QString SimBus::persist(SimController &node)
{
    if (node.is_unit())
        return {};
    // The copy in memory is updated first, so it holds the new state even when there is no file or
    // the write fails.
    state_[QString::number(node.home_id())] = node.stored_state();
    if (state_file_.isEmpty())
        return {};
    QJsonObject root;
    root[QStringLiteral("nodes")] = state_;
    // Replaced whole or left as it was (a full disk, a file size limit).
    if (const QString reason = write_whole_file(state_file_, QJsonDocument(root).toJson()); !reason.isEmpty())
        return QStringLiteral("cannot write state file %1: %2").arg(state_file_, reason);
    return {};
}

// The function is called from the worker thread, so it has to be fit for that.
void SimBus::set_trace(std::function<void(const QString &)> trace)
{
    std::lock_guard lock(mutex_);
    trace_ = std::move(trace);
}

void SimBus::trace(const QString &direction, const QByteArray &bytes, const QString &note)
{
    std::function<void(const QString &)> t;
    {
        // The function is copied under the lock and called after its release, so it may itself
        // call the bus, and a slow one does not block other threads.
        std::lock_guard lock(mutex_);
        t = trace_;
    }
    if (!t)
        return;
    QString line = QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")) + u' ' + direction;
    if (!bytes.isEmpty())
        line += u' ' + hex(bytes);
    if (!note.isEmpty())
        line += QStringLiteral("  (") + note + u')';
    t(line);
}

// --- serving ---------------------------------------------------------------

void SimBus::serve()
{
    // Holds bytes across reads, since one read may bring part of a request or several at once.
    QByteArray buffer;
    char chunk[512];
    while (!stopping_) {
        pollfd fds[3] = {{master_, POLLIN, 0}, {wake_[0], POLLIN, 0}, {tap_master_, POLLIN, 0}};
        // An empty buffer waits without limit; a partly filled one waits at most the frame gap.
        // The tap is the last entry, so passing 2 leaves it out when there is none.
        const int ready = ::poll(fds, tap_master_ >= 0 ? 3 : 2, buffer.isEmpty() ? -1 : FRAME_GAP_MS);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // The wake byte is not read from the pipe, as the only reason to send it is to leave this
        // loop.
        if (stopping_)
            break;
        // A timeout can only happen with bytes in the buffer, because an empty buffer has no time
        // limit.
        if (ready == 0) {
            // Silence: whatever is in the buffer is one frame.
            handle(buffer);
            buffer.clear();
            continue;
        }
        if (tap_master_ >= 0 && (fds[2].revents & POLLIN))
            drain_tap(); // a listener that writes: counted, never served
        if (fds[0].revents & POLLIN) {
            const ssize_t n = ::read(master_, chunk, sizeof chunk);
            if (n > 0) {
                buffer.append(chunk, n);
                // On a paced line the request crosses it before a node acts.
                if (line_)
                    SimLine::wait_until(line_->put(QByteArray(chunk, n), SimLine::now_us()));
                else
                    tap(chunk, n);
            }
        } else if (fds[0].revents & (POLLHUP | POLLERR)) {
            // No client has the port open: wait a little instead of spinning.
            ::poll(&fds[1], 1, 20);
        }
        for (;;) {
            // A length of 0 leaves the bytes to the silence rule above. If an 8-byte read request
            // and 3 more bytes are waiting, the first 8 are handled and the 3 stay for the next
            // read.
            const int need = modbus_rtu::request_length(buffer);
            if (need == 0 || buffer.size() < need)
                break;
            const QByteArray request = buffer.left(need);
            // Removed before the call, so what remains in the buffer shows that the client sent
            // more without waiting for this reply.
            buffer.remove(0, need);
            handle(request, !buffer.isEmpty());
        }
    }
}

void SimBus::handle(const QByteArray &request, bool more_waiting)
{
    SimFrame frame;
    frame.received_at = std::chrono::steady_clock::now();
    frame.request = request;
    // The client sets the speed on the slave side and may change it between requests, so it is
    // read anew for each one.
    frame.baud = sim_rate::speed_of(slave_);
    int split_ms = 0;
    int delay_ms = 0;
    int index = 0;
    QByteArray reply;
    QString warning;
    {
        std::lock_guard lock(mutex_);
        // The answer and the log entry share one hold of the lock, so whoever sees a register
        // changed by this request also finds its frame in the log.
        reply = answer(request, frame, warning);
        frame.reply = reply;
        split_ms = faults_.split_ms;
        delay_ms = faults_.delay_ms;
        frames_.push_back(frame);
        index = static_cast<int>(frames_.size()) - 1;
    }
    // This happens before the reply is sent, so wait_for_frames() can return before the client has
    // its answer.
    frames_changed_.notify_all();
    // The signal is queued to the thread that owns this object instead of running in the worker.
    // With no receiver connected, nothing is queued.
    if (isSignalConnected(QMetaMethod::fromSignal(&SimBus::frame_received)))
        QMetaObject::invokeMethod(this, [this, index] { emit frame_received(index); }, Qt::QueuedConnection);

    QString note;
    if (!frame.crc_ok)
        note = QStringLiteral("bad CRC, ignored");
    else if (frame.function == modbus_rtu::fn_read)
        note = QStringLiteral("node %1 read %2 x%3").arg(frame.node).arg(frame.address).arg(frame.count);
    else if (frame.function == modbus_rtu::fn_write_single || frame.function == modbus_rtu::fn_write_many)
        note = QStringLiteral("node %1 write %2 x%3").arg(frame.node).arg(frame.address).arg(frame.count);
    trace(QStringLiteral("<<<"), request, note);
    if (!warning.isEmpty())
        trace(QStringLiteral("!!!"), {}, warning);
    if (line_) // the noise that follows the request, if any
        line_->end_frame();
    if (reply.isEmpty()) {
        trace(QStringLiteral("---"), {}, QStringLiteral("no reply"));
        return;
    }
    if (line_) {
        send_paced(reply, split_ms, delay_ms);
        trace(QStringLiteral(">>>"), reply, frame.exception ? QStringLiteral("exception %1").arg(frame.exception) : QString());
        return;
    }
    if (delay_ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    int waiting = 0;
    // Looked at after the delay, so a request that arrived during it counts too. One source is
    // bytes already read into the buffer, the other is bytes still unread on the master side.
    if (more_waiting || (::ioctl(master_, FIONREAD, &waiting) == 0 && waiting > 0)) {
        std::lock_guard lock(mutex_);
        if (index < static_cast<int>(frames_.size())) // the log may have been cleared meanwhile
            frames_[index].overlapped = true;
    }
    send(reply, split_ms);
    trace(QStringLiteral(">>>"), reply, frame.exception ? QStringLiteral("exception %1").arg(frame.exception) : QString());
}

// Decodes a request into the frame record and builds the reply (empty for
// none). Runs under the bus lock.
QByteArray SimBus::answer(const QByteArray &request, SimFrame &frame, QString &warning)
{
    // The frame is filled in as far as the bytes reach before any check, so the log also shows
    // short and damaged requests.
    const int n = static_cast<int>(request.size());
    if (n >= 1)
        frame.node = static_cast<std::uint8_t>(request[0]);
    if (n >= 2)
        frame.function = static_cast<std::uint8_t>(request[1]);
    const bool known = frame.function == modbus_rtu::fn_read || frame.function == modbus_rtu::fn_write_single ||
                       frame.function == modbus_rtu::fn_write_many;
    if (n >= 6 && known) {
        // Words are sent high byte first: 00 10 00 02 from offset 2 gives address 16 and count 2.
        frame.address = u16_at(request, 2);
        if (frame.function == modbus_rtu::fn_write_single) {
            frame.count = 1;
            frame.values = {u16_at(request, 4)};
        } else {
            frame.count = u16_at(request, 4);
        }
        // Values start at offset 7, after the byte count, and end before the two CRC bytes. In a
        // 13-byte request for 2 registers they are read at offsets 7 and 9.
        if (frame.function == modbus_rtu::fn_write_many)
            for (int i = 7; i + 1 < n - 2 && static_cast<int>(frame.values.size()) < frame.count; i += 2)
                frame.values.push_back(u16_at(request, i));
    }
    // The shortest frame that can be checked is node, function and two CRC bytes.
    if (n < 4)
        return {};
    frame.crc_ok = modbus_rtu::crc_matches(request);
    if (!frame.crc_ok)
        return {};
    // silentfrom=ID:K counts every request to the id with a right CRC, the
    // Kth and later ones going unanswered (the count stops at K).
    if (const auto k = faults_.silent_from.find(frame.node); k != faults_.silent_from.end()) {
        int &seen = requests_seen_[frame.node];
        seen = std::min(seen + 1, k->second);
        if (seen == k->second)
            return {};
    }
    // Tested after the count above, so requests to a silenced id still move the silentfrom count
    // on.
    if (faults_.silent.contains(frame.node))
        return {};
    // Every node at the id hears the request; those at the master's speed
    // answer (and act on it), and when several do, their replies collide.
    std::vector<QByteArray> replies;
    for (SimController *node : find_all(frame.node)) {
        if (!sim_rate::hears(node->line_baud(), frame.baud)) {
            if (!faults_.garble_other_rates)
                continue;
            // At another speed the request is noise to the node: nothing is
            // carried out, and what it sends reaches the master garbled.
            SimFrame heard = frame;
            // A read is answered into a copy of the frame, so an exception from this node does not
            // show in the log. For a write the request itself stands in as the reply, and the node
            // is not called.
            const QByteArray own = frame.function == modbus_rtu::fn_read ? node_reply(*node, request, heard) : request;
            replies.push_back(sim_rate::as_received(own, node->line_baud(), frame.baud));
            continue;
        }
        const QByteArray reply = node_reply(*node, request, frame);
        node->take_pending_id();
        // A failed write of the state file only becomes a warning in the trace; the client still
        // gets the node's reply.
        if (node->take_saved())
            if (const QString w = persist(*node); !w.isEmpty())
                warning = w;
        if (!reply.isEmpty())
            replies.push_back(reply);
    }
    if (replies.empty())
        return {};
    QByteArray reply = replies.size() == 1 ? replies.front() : sim_rate::collided(replies, frame.baud);
    if (reply.isEmpty())
        return {};

    // By now the nodes have acted on the request, so a write whose reply is dropped or damaged
    // below has still taken effect.
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    // Only requests that produced a reply are counted, and a dropped reply counts as well.
    const long long made = ++replies_made_;
    if (faults_.drop_every > 0 && made % faults_.drop_every == 0)
        return {};
    if (faults_.drop > 0 && chance(random_) < faults_.drop)
        return {};
    const bool corrupt_now = faults_.crc_every > 0 && made % faults_.crc_every == 0;
    // Inverting the last byte changes the CRC itself and leaves the data intact, so the receiver's
    // check is bound to fail.
    if (corrupt_now || (faults_.crc > 0 && chance(random_) < faults_.crc))
        reply[reply.size() - 1] = static_cast<char>(reply[reply.size() - 1] ^ 0xFF);
    return reply;
}

// Runs under the bus lock.
QByteArray SimBus::node_reply(SimController &node, const QByteArray &request, SimFrame &frame)
{
    const int n = static_cast<int>(request.size());
    QByteArray reply;
    auto exception = [&](std::uint8_t code) {
        frame.exception = code;
        return modbus_rtu::exception_reply(frame.node, static_cast<std::uint8_t>(frame.function), code);
    };
    // The exception=ADDR fault's code for the registers the request covers; 0 for none.
    auto injected = [&] {
        // Finds the lowest faulty address at or after the start. A request for 4 registers from 10
        // covers 10 to 13, so a fault at 12 applies and one at 14 does not.
        const auto it = faults_.exception_at.lower_bound(frame.address);
        return it != faults_.exception_at.end() && it->first < frame.address + frame.count ? it->second : 0;
    };
    switch (frame.function) {
    case modbus_rtu::fn_read: {
        // Modbus allows 125 registers in one read, which is 250 data bytes and still fits the
        // reply's one-byte count.
        if (n != 8 || frame.count < 1 || frame.count > 125) {
            reply = exception(SimController::ILLEGAL_VALUE);
            break;
        }
        // Checked before the injected exception, so a register with both faults gives silence on a
        // read.
        for (int i = 0; i < frame.count; ++i)
            if (faults_.noreply.contains(frame.address + i))
                return {};
        if (const int code = injected()) {
            reply = exception(static_cast<std::uint8_t>(code));
            break;
        }
        std::vector<std::uint16_t> data;
        if (const auto code = node.read(static_cast<std::uint16_t>(frame.address), frame.count, data)) {
            reply = exception(code);
            break;
        }
        QByteArray bytes;
        for (const auto w : data)
            modbus_rtu::put_u16(bytes, w);
        reply = modbus_rtu::read_reply(frame.node, bytes);
        break;
    }
    case modbus_rtu::fn_write_single:
        if (n != 8) {
            reply = exception(SimController::ILLEGAL_VALUE);
            break;
        }
        // Decided before the node is called, so a write refused by an injected exception leaves
        // the registers unchanged.
        if (const int code = injected()) {
            reply = exception(static_cast<std::uint8_t>(code));
            break;
        }
        if (const auto code = node.write(static_cast<std::uint16_t>(frame.address), frame.values)) {
            reply = exception(code);
            break;
        }
        reply = modbus_rtu::write_reply(request);
        break;
    case modbus_rtu::fn_write_many: {
        const int byte_count = static_cast<std::uint8_t>(request[6]);
        if (frame.count < 1 || frame.count > 123 || byte_count != 2 * frame.count || n != 9 + byte_count) {
            reply = exception(SimController::ILLEGAL_VALUE);
            break;
        }
        if (const int code = injected()) {
            reply = exception(static_cast<std::uint8_t>(code));
            break;
        }
        if (const auto code = node.write(static_cast<std::uint16_t>(frame.address), frame.values)) {
            reply = exception(code);
            break;
        }
        reply = modbus_rtu::write_reply(request);
        break;
    }
    default:
        reply = exception(SimController::ILLEGAL_FUNCTION);
        break;
    }
    return reply;
}

void SimBus::send(const QByteArray &reply, int split_ms)
{
    auto write_all = [this](const char *data, qsizetype size) {
        while (size > 0) {
            // The tap is given exactly the bytes the terminal accepted, so its copy matches what
            // was sent even if the reply is given up halfway.
            const ssize_t n = ::write(master_, data, size);
            if (n > 0) {
                tap(data, n);
                data += n;
                size -= n;
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                return;
            // A full terminal gets up to one second to make room, and the wait starts afresh after
            // each partial write.
            pollfd p{master_, POLLOUT, 0};
            if (::poll(&p, 1, 1000) <= 0)
                return; // nobody reads: give the reply up
        }
    };
    // A reply of 7 bytes goes out as 3 and then 4. A single byte cannot be split and is sent
    // whole.
    if (split_ms > 0 && reply.size() > 1) {
        const qsizetype half = reply.size() / 2;
        write_all(reply.constData(), half);
        std::this_thread::sleep_for(std::chrono::milliseconds(split_ms));
        write_all(reply.constData() + half, reply.size() - half);
    } else {
        write_all(reply.constData(), reply.size());
    }
}

void SimBus::send_paced(const QByteArray &reply, int split_ms, int delay_ms)
{
    // The node keeps the line's silence after the request (and its noise).
    const std::int64_t from = line_->free_at() + line_->turnaround_us() + delay_ms * 1000LL;
    std::int64_t end = 0;
    if (split_ms > 0 && reply.size() > 1) {
        const qsizetype half = reply.size() / 2;
        // put() returns the time in microseconds at which the bytes have crossed. The second half
        // starts split_ms after that, so a split of 5 ms adds 5000.
        const std::int64_t first = line_->put(reply.first(half), from);
        end = line_->put(reply.mid(half), first + split_ms * 1000LL);
    } else {
        end = line_->put(reply, from);
    }
    // The frame is closed once both halves are on the line, so a split reply stays one frame.
    line_->end_frame();
    // The master has the reply when its last byte has crossed.
    SimLine::wait_until(end);
    // The client gets the whole reply in one go at its end time. The tap is not written here,
    // because the line has already been given these bytes for it.
    qsizetype at = 0;
    while (at < reply.size()) {
        const ssize_t n = ::write(master_, reply.constData() + at, reply.size() - at);
        if (n > 0) {
            at += n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return;
        pollfd p{master_, POLLOUT, 0};
        if (::poll(&p, 1, 1000) <= 0)
            return; // nobody reads: give the reply up
    }
}
