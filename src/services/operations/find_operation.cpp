#include "services/operations/find_operation.h"

#include "core/errors.h"
#include "core/thread_call.h"
#include "services/request_service.h"
#include "modbus/tcp_link.h"
#include "device/xqt518nw.h"

#include <algorithm>
#include <cmath>

namespace {
// The pause the driver makes after each request before it reads.
constexpr double driver_pause_ms = 10;
constexpr int name_registers = 8;
} // namespace

FindOperation::FindOperation(RequestService &service, QString port, FindOptions options)
    : service_(service), port_(std::move(port)), options_(std::move(options)), plan_(options_)
{
}

FindOperation::~FindOperation()
{
    if (!open_setting_)
        return;
    try {
        service_.disconnect_serial();
    } catch (...) {
    }
}

std::optional<QString> FindOperation::port_refusal(const QString &port)
{
    if (port.trimmed().isEmpty())
        return tr("请先选择串口");
    if (TcpLink::is_tcp_name(port))
        return tr("远程总线 (%1) 的波特率和校验由设备服务器决定: 查找控制器需要本机串口").arg(port);
    return std::nullopt;
}

bool FindOperation::finished() const
{
    return next_ >= plan_.probes().size() || (!options_.all && !found_.empty());
}

std::optional<FindProbe> FindOperation::next() const
{
    if (finished())
        return std::nullopt;
    return plan_.probes()[next_];
}

double FindOperation::seconds_left() const
{
    if (finished())
        return 0;
    if (refused_settings_.empty())
        return plan_.seconds_from(next_);
    double seconds = 0;
    const auto &probes = plan_.probes();
    for (std::size_t i = next_; i < probes.size(); ++i)
        if (std::find(refused_settings_.begin(), refused_settings_.end(), probes[i].setting) == refused_settings_.end())
            seconds += probes[i].wait_ms / 1000.0;
    return seconds;
}

void FindOperation::set_read_timeout(double wait_ms)
{
    const std::shared_ptr<SerialLink> link = service_.serial_link();
    if (!link)
        return;
    // The driver pauses before it reads; the read waits for the rest.
    const int ms = std::max(1, int(std::ceil(wait_ms - driver_pause_ms)));
    call_on_thread_of(link->thread_context(), [&link, ms] { link->set_read_timeout(ms); });
}

bool FindOperation::open_at(const LineSetting &setting)
{
    if (open_setting_) {
        open_setting_.reset();
        service_.disconnect_serial();
    }
    try {
        service_.connect_serial(port_, setting.baud, QString(QChar::fromLatin1(setting.parity)), options_.data_bits,
                                options_.stop_bits);
    } catch (const PortError &e) {
        // A port that cannot be opened at all ends the search at once; a
        // setting the port refuses later on is passed over.
        if (!opened_once_)
            throw;
        refused_settings_.push_back(setting);
        refused_ << QStringLiteral("%1: %2").arg(setting.text(options_.data_bits, options_.stop_bits),
                                                 QString::fromStdString(e.what()));
        return false;
    }
    open_setting_ = setting;
    opened_once_ = true;
    // A silent id is given up after one wait: with nothing begun there is
    // no rest of a reply to wait for.
    service_.driver()->set_single_wait(true);
    set_read_timeout(FindPlan::wait_ms(setting, options_.data_bits, options_.stop_bits, options_.turnaround_ms));
    return true;
}

std::optional<FindOperation::Found> FindOperation::step()
{
    if (finished())
        return std::nullopt;
    const FindProbe probe = plan_.probes()[next_++];
    if (std::find(refused_settings_.begin(), refused_settings_.end(), probe.setting) != refused_settings_.end())
        return std::nullopt;
    if (open_setting_ != probe.setting && !open_at(probe.setting))
        return std::nullopt;
    const auto driver = service_.driver();
    if (!driver->device_usable(probe.id))
        return std::nullopt;
    // The name is longer than the probe's reply: its read waits for its bytes.
    set_read_timeout(FindPlan::read_wait_ms(probe.setting, options_.data_bits, options_.stop_bits,
                                            options_.turnaround_ms, name_registers));
    driver->set_single_wait(false);
    const QString name = driver->read_device_name(probe.id);
    driver->set_single_wait(true);
    set_read_timeout(probe.wait_ms);
    found_.push_back(Found{probe.id, probe.setting, name});
    return found_.back();
}

QString FindOperation::describe(const Found &found)
{
    const QString who = found.name.isEmpty() ? tr("一个控制器") : found.name;
    QString text = tr("%1 在站号 %2 应答, %3 波特").arg(who).arg(found.id).arg(found.setting.baud);
    if (found.setting.parity != 'N')
        text += tr(", 校验 %1").arg(QChar::fromLatin1(found.setting.parity));
    return text;
}
