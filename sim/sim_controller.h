#pragma once
// One simulated XQT518NW controller: its holding registers and what it does
// when they are read and written. The bus (sim_bus.h) decodes the Modbus
// frames and calls read()/write(); it also serialises every access, so this
// class takes no lock of its own.
//
// Motion is computed from the clock when asked for, not by a timer: a move
// started at time t0 from position p0 at speed v has reached p0 + v * (t - t0)
// at time t, until it meets its target. The busy flag (bit 3 of
// CONTROLLER_STATUS) is set for as long as a motion runs.
#include "device/controller_flags.h"
#include "device/xqt518nw_address.h"

#include <QByteArray>
#include <QJsonObject>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

struct SimIdentity {
    int id = 1;
    int type = 1; // 0..15, kept in bits 12 to 15 of DEVICE_TYPE
    QByteArray name; // up to 16 bytes; empty: "XQT518NW-<id>"
    QByteArray hardware_version = "V1.2"; // up to 4 bytes
    QByteArray software_version = "V2.0"; // up to 4 bytes
    // The line speed the controller listens at; 0: any (it answers whatever
    // speed the master uses, until a speed is written and saved).
    int baud = 0;
    // One of a box of new units that all answer at the same factory id: it
    // may share its id with other nodes (they then answer together) and
    // keeps no stored state.
    bool unit = false;
};

// An offline command as the controller executed it (OFFLINE_CMD_RUN or the
// automatic run). The letters, options and values are not interpreted here.
struct SimOfflineRun {
    int pointer = 0;
    char letter = 0;
    int option = 0;
    int value = 0;
};

class SimController {
public:
    using Clock = std::chrono::steady_clock;

    // Modbus exception codes the controller answers with.
    static constexpr std::uint8_t ILLEGAL_FUNCTION = 0x01;
    static constexpr std::uint8_t ILLEGAL_ADDRESS = 0x02;
    static constexpr std::uint8_t ILLEGAL_VALUE = 0x03;

    // Bits of CONTROLLER_STATUS.
    static constexpr std::uint16_t EXT_STOP_1 = controller_status::ext_stop_1;
    static constexpr std::uint16_t EXT_STOP_2 = controller_status::ext_stop_2;
    static constexpr std::uint16_t STALL = controller_status::stall;
    static constexpr std::uint16_t BUSY = controller_status::busy;
    static constexpr std::uint16_t EXT_STOP_3 = controller_status::ext_stop_3;

    explicit SimController(const SimIdentity &identity);

    int id() const { return id_; }
    // The id given at creation; the key of the node's stored state.
    int home_id() const { return home_id_; }
    int type() const { return type_; }
    bool is_unit() const { return unit_; }
    // The line speed it listens at (0: any). A speed written to
    // MODBUS_RTU_BAUDRATE takes effect when the controller stores it (the
    // power-down save), once the save's reply is out (take_pending_id()).
    int line_baud() const { return line_baud_; }
    const QByteArray &name() const { return name_; }

    // Modbus access. Returns 0 or an exception code; a read fills `out` with
    // `count` registers. A write of MODBUS_SLAVE_ADDRESS answers under the old
    // id and takes the new one afterwards (see take_pending_id()).
    std::uint8_t read(std::uint16_t address, int count, std::vector<std::uint16_t> &out);
    std::uint8_t write(std::uint16_t address, const std::vector<std::uint16_t> &values);
    // Applies an id written to MODBUS_SLAVE_ADDRESS, and a line speed
    // stored by a save, once the reply is out.
    void take_pending_id();

    // Whether an address exists on this node (type-dependent registers included).
    bool has_register(std::uint16_t address) const;

    // --- direct access for tests and for the bus ---
    std::optional<std::uint16_t> reg(std::uint16_t address);
    // Sets a register as if the controller had changed it itself (no command
    // is run, no type check). Returns false for an address outside the map.
    bool set_reg(std::uint16_t address, std::uint16_t value);
    std::int32_t position();
    bool busy();
    // Levels of the input lines (GPIO_VALUE bits of ports set as inputs and of
    // EXT1, EXT2, ENC1, ENC2).
    void set_inputs(std::uint16_t levels);
    std::uint16_t outputs() const { return outputs_; }
    // Raises flags of ERROR_STATUS / CONTROLLER_STATUS (busy excepted). A stall
    // or an external stop ends the motion in progress.
    void raise_error_flags(std::uint16_t bits);
    void raise_controller_flags(std::uint16_t bits);
    std::vector<SimOfflineRun> executed() const { return executed_; }
    void clear_executed() { executed_.clear(); }
    std::uint32_t offline_word(int pointer) const;

    // Stored (non-volatile) state: what a power-down save keeps. saved()
    // tells the bus that a save happened since the last call.
    bool take_saved();
    QJsonObject stored_state() const { return stored_; }
    // Loads a stored state at start, as a controller does at power-up.
    void load_stored_state(const QJsonObject &state);

private:
    struct Motion {
        bool active = false;
        bool endless = false; // velocity and PV runs: until stopped
        std::int64_t from = 0;
        std::int64_t target = 0;
        double speed = 0; // steps per second, signed
        Clock::time_point since;
    };

    void update();
    void apply_write(std::uint16_t address, std::uint16_t value);
    void command(std::uint16_t address);
    void start_move(std::int64_t target, std::int64_t speed);
    void start_run(std::int64_t speed);
    void respeed(std::int64_t speed);
    void stop();
    void set_position(std::int64_t position);
    std::int32_t get32(std::uint16_t address) const;
    void set32(std::uint16_t address, std::uint32_t value);
    void save_parameters();
    void save_program();
    void run_offline(int pointer);
    void auto_run();

    int id_;
    int home_id_;
    int type_;
    int pending_id_ = -1;
    bool unit_ = false;
    int line_baud_ = 0;
    bool baud_written_ = false; // since the last save
    int pending_baud_ = 0;
    QByteArray name_;
    std::map<std::uint16_t, std::uint16_t> regs_;
    Motion motion_;
    std::int64_t position_ = 0;
    std::uint16_t error_flags_ = 0;
    std::uint16_t controller_flags_ = 0;
    std::uint16_t outputs_ = 0;
    std::uint16_t inputs_ = 0;
    std::map<int, std::uint32_t> program_; // offline buffer by pointer
    std::vector<SimOfflineRun> executed_;
    QJsonObject stored_;
    bool saved_ = false;
};
