#include "services/operations/scan_operation.h"

#include "core/thread_call.h"
#include "services/request_service.h"
#include "device/xqt518nw.h"

#include <QScopeGuard>

ScanOperation::ScanOperation(RequestService &service, ScanOptions options, int normal_timeout_ms_)
    : service_(service), options_(std::move(options)), normal_timeout_ms_(normal_timeout_ms_)
{
    if (options_.timeout_ms != normal_timeout_ms_)
        set_timeout(options_.timeout_ms);
}

ScanOperation::~ScanOperation()
{
    if (!changed_)
        return;
    try {
        set_timeout(normal_timeout_ms_);
    } catch (...) {
    }
}

void ScanOperation::set_timeout(int ms)
{
    const std::shared_ptr<SerialLink> link = service_.serial_link();
    if (!link)
        return;
    call_on_thread_of(link->thread_context(), [&link, ms] { link->set_read_timeout(ms); });
    changed_ = true;
}

std::optional<ScanOperation::Found> ScanOperation::probe(int id)
{
    const auto driver = service_.driver();
    bool found = false;
    // A lossy line may swallow a probe's reply: ask again as often as the
    // options say before taking the id for empty. The quick scan waits once
    // for a probe that got nothing.
    driver->set_single_wait(options_.quick);
    const auto waits_back = qScopeGuard([&driver] { driver->set_single_wait(false); });
    for (int attempt = 0; attempt < options_.attempts && !found; ++attempt)
        found = driver->device_usable(id);
    if (!found)
        return std::nullopt;
    if (options_.timeout_ms != normal_timeout_ms_)
        set_timeout(normal_timeout_ms_);
    const QString name = driver->read_device_name(id);
    if (options_.timeout_ms != normal_timeout_ms_)
        set_timeout(options_.timeout_ms);
    return Found{id, name};
}
