#include "services/request_service.h"

#include "core/app_log.h"
#include "core/async_exception.h"
#include "core/errors.h"
#include "modbus/tcp_link.h"

RequestService::RequestService(TraceSink *main_window) : main_window_(main_window)
{
    urgent_->set_failure_handler([this](std::exception_ptr outcome) { handle_async_exception(outcome); });
}

void RequestService::request_stop(int node, std::function<void()> call)
{
    urgent_->submit_stop(node, std::move(call));
}

QStringList RequestService::list_serial_ports()
{
    return serial_connect_service.list_serial_ports();
}

void RequestService::connect_serial(const QString &port, int baudrate, const QString &parity, int bytesize,
                                    double stopbits)
{
    // Until the new port is open, a failure of the old one is no loss to report.
    link_state_ = LinkState::Closed;
    serial_connect_service.connect_serial(port, baudrate, parity, bytesize, stopbits);
    connect_link(serial_connect_service.ser, port);
}

void RequestService::connect_link(std::shared_ptr<SerialLink> link, const QString &port)
{
    // Only a successful open reaches here: the new driver replaces the old one,
    // and the old port closes once nothing holds it any more (an exchange
    // still running on the old pair keeps it until that exchange ends).
    serial_connect_service.ser = link;
    std::shared_ptr<XQT518NW> driver(new XQT518NW(link.get(), main_window_),
                                     [link](XQT518NW *old_driver) { delete old_driver; });
    driver->set_link_stats(&link_stats_);
    driver->set_urgent_lane(urgent_.get());
    driver->set_read_attempts(read_attempts_);
    connection_ = Connection{std::move(link), std::move(driver), port};
    link_state_ = LinkState::Live;
}

void RequestService::set_read_attempts(int attempts)
{
    read_attempts_ = attempts;
    if (const auto driver = connection_.get().driver)
        driver->set_read_attempts(attempts);
}

std::shared_ptr<SerialLink> RequestService::serial_link() const
{
    return connection_.get().port;
}

void RequestService::disconnect_serial()
{
    link_state_ = LinkState::Closed;
    serial_connect_service.disconnect_serial();
}

void RequestService::set_stop_failure_handler(std::function<void(std::exception_ptr)> handler)
{
    urgent_->set_failure_handler(std::move(handler));
}

QString RequestService::handle_async_exception(std::exception_ptr outcome)
{
    if (!outcome || report_if_port_lost(outcome))
        return {};
    return ::handle_async_exception(outcome);
}

bool RequestService::report_if_port_lost(std::exception_ptr outcome)
{
    const LinkFailure failure = link_failure(outcome);
    if (failure == LinkFailure::StillLost && listener_.port_still_lost) {
        try {
            listener_.port_still_lost(connection_.get().name);
        } catch (...) {
        }
    }
    return failure != LinkFailure::Other;
}

bool RequestService::note_link_failure(std::exception_ptr outcome)
{
    return link_failure(outcome) != LinkFailure::Other;
}

RequestService::LinkFailure RequestService::link_failure(std::exception_ptr outcome)
{
    try {
        try {
            std::rethrow_exception(outcome);
        } catch (const PortError &) {
        } catch (...) {
            return LinkFailure::Other;
        }
        const Connection connection = connection_.get();
        if (!connection.port)
            return LinkFailure::Other;
        if (link_state_ == LinkState::Lost)
            return LinkFailure::StillLost;
        // A port that failed closes itself (a vanished adapter, a remote bus
        // whose connection broke); one still open had a passing fault.
        if (connection.port->is_open())
            return LinkFailure::Other;
        // The live state turns lost once, whoever meets the dead port first.
        LinkState live = LinkState::Live;
        if (!link_state_.compare_exchange_strong(live, LinkState::Lost))
            return live == LinkState::Lost ? LinkFailure::StillLost : LinkFailure::Other;
        const QString reason = QString::fromStdString(exception_message(outcome));
        AppLog::error(QStringLiteral("Serial port lost: %1 (%2)").arg(connection.name, reason));
        if (listener_.port_lost)
            listener_.port_lost(connection.name, reason);
        return LinkFailure::LostNow;
    } catch (...) {
        return LinkFailure::Other;
    }
}

std::shared_ptr<XQT518NW> RequestService::driver() const
{
    std::shared_ptr<XQT518NW> current = connection_.get().driver;
    if (!current)
        throw NotConnectedError(tr("串口未连接").toStdString());
    return current;
}
