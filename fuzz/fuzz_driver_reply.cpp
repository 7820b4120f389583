// Feeds arbitrary bytes to the driver as the line's replies. One controller
// operation per input, chosen by its first bytes (operation, node, arguments);
// the link hands out the bytes that follow in chunks of the input's choosing,
// so a reply can be short, long, split, silent or a well-formed frame with
// wrong contents. The input is read from front to back, in the order the
// exchanges happen, which keeps a mutation's effect local. Whatever comes
// back, an operation either returns a decoded value or fails with an AppError;
// anything else (a crash, a sanitizer report, another exception) is a finding.
#include "core/errors.h"
#include "modbus/serial_link.h"
#include "modbus/trace_sink.h"
#include "device/xqt518nw.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <ctime>

// The driver pauses 10 ms after each request (a blocking sleep, on purpose).
// Against bytes already in memory the pause only slows the search down, so
// this program's sleeps return at once.
extern "C" int nanosleep(const struct timespec *, struct timespec *) { return 0; }
extern "C" int clock_nanosleep(clockid_t, int, const struct timespec *, struct timespec *) { return 0; }

namespace {

using A = Xqt518Nw_Address;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// The input, taken from the front. Past its end every number is 0 and every
// byte string is empty.
class Input {
public:
    Input(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}

    std::size_t remaining_bytes() const { return size_ - at_; }
    template<typename T>
    T ConsumeIntegral()
    {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < sizeof(T) && at_ < size_; ++i)
            v |= std::uint64_t(data_[at_++]) << (8 * i);
        return static_cast<T>(v);
    }
    // lo + a number of as many bytes as the range needs, modulo the range.
    template<typename T>
    T ConsumeIntegralInRange(T lo, T hi)
    {
        const std::uint64_t range = std::uint64_t(hi) - std::uint64_t(lo);
        std::uint64_t v = 0;
        for (std::uint64_t left = range; left > 0 && at_ < size_; left >>= 8)
            v = (v << 8) | data_[at_++];
        return static_cast<T>(std::uint64_t(lo) + (range == UINT64_MAX ? v : v % (range + 1)));
    }
    template<typename T>
    std::vector<T> ConsumeBytes(std::size_t n)
    {
        n = std::min(n, remaining_bytes());
        std::vector<T> out(data_ + at_, data_ + at_ + n);
        at_ += n;
        return out;
    }

private:
    const std::uint8_t *data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

class FuzzLink : public SerialLink {
public:
    explicit FuzzLink(Input &input) : input_(input) {}

    void discard_input() override {}
    void write_all(const QByteArray &bytes) override { last_request_ = bytes; }
    // Each read takes a control byte: bits 0-5 how many bytes arrive (at most
    // n), bit 6 "start with the request's node, function and a byte count that
    // fits", bit 7 "end with the right CRC". With no input left the line is silent.
    QByteArray read(int n) override
    {
        check(n > 0);
        if (input_.remaining_bytes() == 0)
            return {};
        const auto control = input_.ConsumeIntegral<std::uint8_t>();
        const int size = std::min(n, control & 0x3F);
        const std::vector<char> bytes = input_.ConsumeBytes<char>(size);
        QByteArray out(bytes.data(), qsizetype(bytes.size()));
        if ((control & 0x40) && out.size() >= 3 && last_request_.size() >= 2) {
            out[0] = last_request_[0];
            out[1] = last_request_[1];
            out[2] = char(n - 5);
        }
        if ((control & 0x80) && out.size() >= 3) {
            const std::uint16_t crc = XQT518NW::modbus_crc(out.first(out.size() - 2));
            out[out.size() - 2] = char(crc & 0xFF);
            out[out.size() - 1] = char(crc >> 8);
        }
        check(out.size() <= n);
        return out;
    }
    void set_read_timeout(int milliseconds) override { timeout_ = milliseconds; }
    int read_timeout() const override { return timeout_; }
    void close() override {}
    bool is_open() const override { return true; }

private:
    Input &input_;
    QByteArray last_request_;
    int timeout_ = 200;
};

class NullSink : public TraceSink {
public:
    void log_message(const QString &message) override { check(!message.isEmpty()); }
};

const A read_addresses[] = {A::DEVICE_TYPE,   A::DEVICE_NAME,        A::MODBUS_SLAVE_ADDRESS, A::ERROR_STATUS,
                            A::MOTOR_POSITION, A::GPIO_CONFIGURATION, A::OFFLINE_CMD,          A::OPEN_LOOP_ENABLE};

void run(Input &input)
{
    FuzzLink link(input);
    NullSink sink;
    XQT518NW driver(&link, &sink);
    const int operation = input.ConsumeIntegralInRange<int>(0, 17);
    const int node = input.ConsumeIntegralInRange<int>(0, 255);
    switch (operation) {
    case 0: {
        const A address = read_addresses[input.ConsumeIntegralInRange<std::size_t>(0, std::size(read_addresses) - 1)];
        const int count = input.ConsumeIntegralInRange<int>(1, 8);
        if (const auto data = driver.read_data(node, address, count))
            check(data->size() == 2 * count);
        break;
    }
    case 1: {
        const QStringList info = driver.read_device_info(node);
        check(info.size() == 3);
        break;
    }
    case 2:
        driver.read_device_name(node);
        break;
    case 3: {
        const DeviceType type = driver.read_device_type(node);
        check(!type || (*type >= 0 && *type <= 15));
        break;
    }
    case 4:
        driver.read_device_status(node);
        break;
    case 5: {
        const std::int64_t position = driver.read_motor_position(node);
        check(position >= INT32_MIN && position <= INT32_MAX);
        break;
    }
    case 6: {
        DeviceType type;
        if (const int t = input.ConsumeIntegralInRange<int>(-1, 15); t >= 0)
            type = t;
        const auto [motor, normal, pp_pv] = driver.read_all_param(node, type);
        check(motor.group_id && normal.max_speed && pp_pv.run_speed);
        check(*motor.group_id >= 0 && *motor.group_id <= 0xFFFF);
        check(*pp_pv.start_speed >= 0 && *pp_pv.start_speed <= 0xFFFFFFFFLL);
        break;
    }
    case 7:
        driver.read_port_status(node);
        break;
    case 8: {
        const auto [direction, config] = driver.read_port_config(node);
        (void)direction;
        (void)config;
        break;
    }
    case 9:
        check(driver.get_offline_cmd_num(node) >= 0);
        break;
    case 10: {
        const auto pointer = input.ConsumeIntegralInRange<std::int64_t>(0, 0xFFFF);
        const OfflineCmd cmd = driver.get_offline_cmd(node, pointer);
        check(cmd.cmd.size() == 1 && cmd.option >= 0 && cmd.option <= 255 && cmd.value >= 0 && cmd.value <= 0xFFFF);
        break;
    }
    case 11:
        driver.device_usable(node);
        break;
    case 12: {
        const QByteArray reply = driver.write_data(node, A::MOTOR_ENABLE, input.ConsumeIntegralInRange<int>(0, 0xFFFF));
        check(reply.size() <= 8);
        break;
    }
    case 13:
        driver.edit_baudrate(node, input.ConsumeIntegralInRange<std::int64_t>(0, 0xFFFFFFFFLL));
        break;
    case 14: {
        MotorParam param;
        for (ParamInt *field : {&param.group_id, &param.motor_enable, &param.motor_position, &param.solenoid_valve,
                                &param.subdivision, &param.max_current, &param.start_speed, &param.end_speed,
                                &param.current_decay, &param.shake_delay, &param.ext_stop, &param.ext_mode,
                                &param.blockage_threshold, &param.blockage_threshold_mode, &param.blockage_len,
                                &param.cpr, &param.power_save_pos, &param.torque_loop, &param.pre_filter,
                                &param.post_filter, &param.kp, &param.ki, &param.kd, &param.enable_open_loop})
            *field = input.ConsumeIntegralInRange<int>(0, 0xFFFF);
        driver.write_all_param(node, input.ConsumeIntegralInRange<int>(0, 15), param);
        break;
    }
    case 15: {
        OfflineCmd cmd;
        cmd.number = input.ConsumeIntegralInRange<int>(0, 0xFFFF);
        cmd.cmd = QString(QChar(char16_t(input.ConsumeIntegral<std::uint8_t>())));
        cmd.option = input.ConsumeIntegral<std::uint8_t>();
        cmd.value = input.ConsumeIntegral<std::uint16_t>();
        driver.write_offline_cmd_to_buffer(node, cmd);
        break;
    }
    case 16:
        driver.save_port_config(node, input.ConsumeIntegralInRange<int>(0, 0xFFFF),
                                input.ConsumeIntegralInRange<std::int64_t>(0, 0xFFFFFFFFLL));
        break;
    case 17: {
        PP_PVModeParam param;
        param.accel = input.ConsumeIntegralInRange<std::int64_t>(0, 0xFFFFFFFFLL);
        param.decel = input.ConsumeIntegralInRange<std::int64_t>(0, 0xFFFFFFFFLL);
        param.run_speed = input.ConsumeIntegralInRange<std::int64_t>(INT32_MIN, INT32_MAX);
        param.target_position = input.ConsumeIntegralInRange<std::int64_t>(INT32_MIN, INT32_MAX);
        param.control_word = input.ConsumeIntegralInRange<int>(0, 0xFFFF);
        driver.save_pp_param_and_start_stepping(node, param);
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // ZORV_FUZZ_VERBOSE=1 prints each input's outcome (to check a corpus by hand).
    static const bool verbose = std::getenv("ZORV_FUZZ_VERBOSE") != nullptr;
    Input input(data, size);
    try {
        run(input);
        if (verbose)
            std::fprintf(stderr, "operation %d: done\n", size ? data[0] % 18 : 0);
    } catch (const NoReplyError &error) {
        // The operation found no valid reply: the one failure a reply can cause.
        if (verbose)
            std::fprintf(stderr, "operation %d: %s\n", size ? data[0] % 18 : 0, error.what());
    }
    return 0;
}
