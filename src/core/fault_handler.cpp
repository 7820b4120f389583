#include "core/fault_handler.h"

// Everything that runs inside the handlers below is async-signal-safe: plain
// system calls, atomics, and backtrace()/backtrace_symbols_fd(), whose one
// allocation (loading the unwinder) is done at installation.
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

namespace {

constexpr int fatal_signals[] = {SIGSEGV, SIGILL, SIGFPE, SIGBUS, SIGABRT};

// Sent to every other thread: each one writes its own stack when it gets it.
int dump_signal = 0;
std::atomic<int> dumps_done{0};
std::atomic<bool> fault_in_progress{false};

// The handler's own stack, so that a stack overflow of the main thread can still be reported.
alignas(16) char alternate_stack[64 * 1024];

void put(const char *text)
{
    std::size_t length = 0;
    while (text[length])
        ++length;
    while (length > 0) {
        const ssize_t written = write(STDERR_FILENO, text, length);
        if (written <= 0)
            return;
        text += written;
        length -= static_cast<std::size_t>(written);
    }
}

void put_number(long value)
{
    char digits[24];
    char *end = digits + sizeof digits - 1;
    *end = '\0';
    char *p = end;
    const bool negative = value < 0;
    unsigned long magnitude = negative ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do {
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative)
        *--p = '-';
    put(p);
}

pid_t current_tid() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// "Thread 1234 (AsyncThread):" with the name the thread gave itself.
void put_thread_header(pid_t tid)
{
    char path[64] = "/proc/self/task/";
    char *p = path;
    while (*p)
        ++p;
    char digits[16];
    int n = 0;
    long value = tid;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 && n < 15);
    while (n > 0)
        *p++ = digits[--n];
    const char suffix[] = "/comm";
    for (const char *s = suffix; *s; ++s)
        *p++ = *s;
    *p = '\0';

    char name[32] = {0};
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        const ssize_t got = read(fd, name, sizeof name - 1);
        close(fd);
        for (ssize_t i = 0; i < got; ++i)
            if (name[i] == '\n')
                name[i] = '\0';
    }
    put("\nThread ");
    put_number(tid);
    put(" (");
    put(name[0] ? name : "?");
    put("):\n");
}

void put_own_stack()
{
    void *frames[128];
    const int count = backtrace(frames, 128);
    backtrace_symbols_fd(frames, count, STDERR_FILENO);
}

void on_dump_signal(int)
{
    const int saved_errno = errno;
    put_thread_header(current_tid());
    put_own_stack();
    dumps_done.fetch_add(1);
    errno = saved_errno;
}

// Asks one thread for its stack and waits (at most about two seconds: a thread
// that blocks the signal never answers) until it has written it.
void dump_other_thread(pid_t tid)
{
    const int before = dumps_done.load();
    if (syscall(SYS_tgkill, getpid(), tid, dump_signal) != 0)
        return;
    const timespec pause{0, 1000000};
    for (int waited = 0; waited < 2000 && dumps_done.load() == before; ++waited)
        nanosleep(&pause, nullptr);
}

void dump_all_other_threads()
{
    const int dir = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return;
    const pid_t self = current_tid();
    alignas(8) char buffer[4096];
    for (;;) {
        const long got = syscall(SYS_getdents64, dir, buffer, sizeof buffer);
        if (got <= 0)
            break;
        for (long offset = 0; offset < got;) {
            // struct linux_dirent64: inode (8), offset (8), record length (2), type (1), name.
            const auto *record = buffer + offset;
            std::uint16_t length;
            __builtin_memcpy(&length, record + 16, sizeof length);
            const char *name = record + 19;
            long tid = 0;
            bool numeric = *name != '\0';
            for (const char *c = name; *c; ++c) {
                if (*c < '0' || *c > '9') {
                    numeric = false;
                    break;
                }
                tid = tid * 10 + (*c - '0');
            }
            if (numeric && tid != self)
                dump_other_thread(static_cast<pid_t>(tid));
            offset += length;
        }
    }
    close(dir);
}

const char *signal_name(int signal_number)
{
    switch (signal_number) {
    case SIGSEGV: return "SIGSEGV (access violation)";
    case SIGILL: return "SIGILL (illegal instruction)";
    case SIGFPE: return "SIGFPE (arithmetic fault)";
    case SIGBUS: return "SIGBUS (bus error)";
    case SIGABRT: return "SIGABRT (abort)";
    default: return "signal";
    }
}

void on_fatal_signal(int signal_number, siginfo_t *, void *)
{
    if (fault_in_progress.exchange(true)) {
        // Another thread is already writing the dump: answer its request for
        // this thread's stack and wait for the process to end.
        for (;;)
            pause();
    }
    put("\nFatal fault: ");
    put(signal_name(signal_number));
    put("; stacks of all threads follow, the faulting thread first.\n");
    put_thread_header(current_tid());
    put_own_stack();
    dump_all_other_threads();
    put("\n");

    // Die of the same signal: with the default action restored, the signal
    // raised here is delivered as soon as the handler returns (and a fault of
    // the instruction itself happens again).
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal_number, &fallback, nullptr);
    raise(signal_number);
}

} // namespace

void install_fault_handler()
{
    // Load the unwinder now: its first use allocates, which a handler must not.
    void *warm_up[2];
    backtrace(warm_up, 2);

    stack_t stack{};
    stack.ss_sp = alternate_stack;
    stack.ss_size = sizeof alternate_stack;
    sigaltstack(&stack, nullptr);

    dump_signal = SIGRTMIN + 5;
    struct sigaction dump {};
    dump.sa_handler = on_dump_signal;
    sigemptyset(&dump.sa_mask);
    dump.sa_flags = SA_RESTART;
    sigaction(dump_signal, &dump, nullptr);

    struct sigaction fatal {};
    fatal.sa_sigaction = on_fatal_signal;
    sigemptyset(&fatal.sa_mask);
    fatal.sa_flags = SA_SIGINFO | SA_ONSTACK;
    for (const int signal_number : fatal_signals)
        sigaction(signal_number, &fatal, nullptr);
}
