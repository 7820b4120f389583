#pragma once
// The offline program on the controller: the check of a program against the
// command catalogue, its transfer to the controller's buffer, the read of the
// stored program, the trial run of one row, the store to EEPROM and the
// automatic run.
#include "model/command_set_file.h"
#include "device/offline_config.h"
#include "model/offline_program.h"
#include "services/operations/node_outcome.h"

#include <QCoreApplication>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class RequestService;

class ProgramOperations {
    Q_DECLARE_TR_FUNCTIONS(ProgramOperations)
public:
    explicit ProgramOperations(RequestService &service) : service_(service) {}

    // The rows of a program as the editor would hold the records of a file.
    static OfflineProgram program_of(const std::vector<CommandRecord> &records, const OfflineConfig &catalogue);
    // Why a program must not go to the controller (its first bad row, named
    // from 1), in the words of the editor.
    static QString fault_text(const OfflineProgram::BadRow &bad, int rows, const OfflineConfig &catalogue);
    // The commands to send, or the refusal: every row is checked first.
    struct Checked {
        std::vector<OfflineCmd> commands;
        QString refusal; // empty when the program may go
    };
    static Checked check(const OfflineProgram &program, const OfflineConfig &catalogue);

    // Switches the automatic run off, writes the count and every command.
    // Steps are the program's rows; progress is told after each row. When
    // stop says so (asked before each row), the transfer ends there: the
    // outcome names the rows confirmed and the first row not sent.
    NodeOutcome write(int node, const std::vector<OfflineCmd> &commands,
                      const std::function<void(int rows_done)> &progress = {},
                      const std::function<bool()> &stop = {});
    // Switches the automatic run off, then reads the count and each command.
    struct Read {
        NodeOutcome outcome;
        std::vector<CommandRecord> records; // complete only when the outcome is ok
        // The switch-off came back as its echo. When it did not, the outcome's
        // failure is the switch-off's (the first write of the read).
        bool autorun_switched_off = false;
    };
    Read read(int node);
    // Runs one row: a motion start like any other, so a stop of the node
    // asked for after stops_seen (see MotionOperations::start) ends it
    // before its next frame.
    NodeOutcome trial_run(int node, int pointer, std::optional<std::uint32_t> stops_seen = std::nullopt);
    NodeOutcome store(int node);
    // Whether the controller runs its stored program by itself at power-up
    // (its automatic-run register); fails as a read does.
    bool auto_run(int node);
    // on/off; with save, the setting is kept at power-down.
    NodeOutcome set_auto_run(int node, bool on, bool save);

private:
    RequestService &service_;
};
