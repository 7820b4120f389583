#pragma once
// The commands of zorvctl, each run as one task on the I/O worker.
#include "session.h"

QCoro::Task<> scan_command(Session &s);
QCoro::Task<> info_command(Session &s);
QCoro::Task<> status_command(Session &s);
QCoro::Task<> params_command(Session &s);
QCoro::Task<> save_command(Session &s);
QCoro::Task<> move_command(Session &s);
QCoro::Task<> stop_command(Session &s);
QCoro::Task<> ports_command(Session &s);
QCoro::Task<> program_command(Session &s);
QCoro::Task<> set_id_command(Session &s);
QCoro::Task<> set_baud_command(Session &s);
QCoro::Task<> read_command(Session &s);
QCoro::Task<> write_command(Session &s);
QCoro::Task<> monitor_command(Session &s);
QCoro::Task<> find_command(Session &s);
QCoro::Task<> address_command(Session &s);

// The command of that name, or none.
Session::Command command_by_name(const QString &name);

// A usage error: nothing is sent.
[[noreturn]] void usage(const QString &message);
// A file the command will write: its folder must exist and be writable
// (checked before the port is opened).
void check_output_path(const QString &path);
// The arguments after the command name, checked for their number.
QStringList take_arguments(Session &s, int min, int max, const QString &synopsis);
