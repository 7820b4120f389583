#pragma once
// The station scan, one id at a time, as its options say: each id is probed
// at the scan's read time-out as many times as the options ask, and a node
// that answers is asked its name at the ordinary time-out. The caller walks
// the ids (the window between its events, the command line between its
// interrupts); the read time-out is put back when the scan object goes.
#include "model/scan_options.h"

#include <QString>

#include <optional>

class RequestService;

class ScanOperation {
public:
    // normal_timeout_ms: the read time-out of the ordinary exchanges, used for
    // the name of a node found and put back at the end.
    ScanOperation(RequestService &service, ScanOptions options,
                  int normal_timeout_ms = ScanOptions::default_timeout_ms);
    ~ScanOperation();
    ScanOperation(const ScanOperation &) = delete;
    ScanOperation &operator=(const ScanOperation &) = delete;

    struct Found {
        int id = 0;
        QString name;
    };
    // The station at this id, or none. Throws when the link fails.
    std::optional<Found> probe(int id);
    const ScanOptions &options() const { return options_; }

private:
    void set_timeout(int ms);

    RequestService &service_;
    ScanOptions options_;
    int normal_timeout_ms_;
    bool changed_ = false;
};
