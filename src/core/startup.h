#pragma once
// Pieces of the program's start-up that do not need widgets.
#include <QString>

#include <functional>

class QCoreApplication;

// A process started without a console may lack its standard streams: each of
// standard error, standard output and standard input that is closed is opened
// on the null device, so that writing to it later cannot fail and no file the
// program opens takes its place.
void open_missing_standard_streams();

// A write past the file size limit (ulimit -f) fails with EFBIG instead of
// ending the program with SIGXFSZ: a save then fails as on a full disk, keeps
// the old file and says why. Each program calls it first thing.
void ignore_file_size_signal();

// The failure guard of start-up: runs the steps and returns their result. A
// failure raised by them writes "An unexpected error occurred: <message>" to
// app.log and its stack trace to standard error, is handed to notify (when
// given; it must not throw), and makes the result 1.
int run_guarded(const std::function<int()> &steps, const std::function<void(const QString &)> &notify = {});

// Loads the translation file and installs it in the application only when it
// loads. The translator lives as long as the application.
bool install_translation(QCoreApplication *app, const QString &qm_path);
