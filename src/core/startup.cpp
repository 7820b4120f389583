/*
 * Readies the process around its start-up steps: fills closed standard descriptors, turns a fatal
 * signal into a write error, converts exceptions into an exit code and loads translations. The
 * descriptors must be filled before other files are opened, or one of those could take a standard
 * number.
 */
#include "core/startup.h"

#include "core/async_exception.h"

#include <QCoreApplication>
#include <QTranslator>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

void open_missing_standard_streams()
{
    struct Stream {
        int fd;
        int flags;
    };
    // Standard error first, so that a failure from here on has somewhere to go.
    for (const Stream stream : {Stream{STDERR_FILENO, O_WRONLY}, Stream{STDOUT_FILENO, O_WRONLY},
                                Stream{STDIN_FILENO, O_RDONLY}}) {
        // Only EBADF means closed; a descriptor in any other state is left alone.
        if (fcntl(stream.fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int fd = open("/dev/null", stream.flags | O_CLOEXEC);
        if (fd < 0)
            continue;
        // open() returns the lowest free number: with 0 and 2 closed, the first pass gets 0,
        // copies it to 2 and frees 0 for the last pass.
        if (fd != stream.fd) {
            dup2(fd, stream.fd); // dup2 leaves the new descriptor without O_CLOEXEC
            close(fd);
        } else {
            // No dup2 here to clear close-on-exec, without which child programs would lack this
            // stream.
            fcntl(fd, F_SETFD, 0);
        }
    }
}

void ignore_file_size_signal()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

int run_guarded(const std::function<int()> &steps, const std::function<void(const QString &)> &notify)
{
    try {
        return steps();
    } catch (...) {
        // The same record and trace as a failed task's.
        const QString message = handle_async_exception(std::current_exception());
        if (notify) {
            try {
                notify(message);
            } catch (...) {
            }
        }
        return 1;
    }
}

bool install_translation(QCoreApplication *app, const QString &qm_path)
{
    auto *translator = new QTranslator(app);
    if (!translator->load(qm_path)) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}
