#include "hidpp20/IDFU.h"

#include "hidpp/Dispatcher.h"
#include "hidpp/Report.h"
#include "hidpp20/Device.h"
#include "hidpp20/DeviceFailures.h"

#include <stdexcept>

namespace HIDPP20 {

namespace {

constexpr std::size_t StatusOffset = 4;

} // namespace

IDFU::IDFU(Device *device) : FeatureClient(device, ID, "DFU"), _device(device) {}

IDFU::ResultStatus IDFU::parseStatus(const uint8_t *first,
                                     const uint8_t *last, uint8_t &status)
{
    // At least five bytes are needed. The check comes before the assignment, so a short area
    // leaves status as it was.
    if (last - first <= static_cast<std::ptrdiff_t>(StatusOffset))
        throw std::runtime_error("Invalid DFU status");
    // Bit 7 plays no part in the result: 0x83 becomes 3, Pending.
    status = first[StatusOffset] & 0x7F;
    switch (status) {
    case 1:
    case 2:
    case 5:
    case 6:
        return Success;
    case 3:
        return Pending;
    default:
        return Failure;
    }
}

IDFU::ResultStatus IDFU::write(uint32_t function, std::vector<uint8_t>::const_iterator first,
                               std::vector<uint8_t>::const_iterator last, int32_t timeout,
                               uint8_t &status)
{
    // Asked for before the write, so that a status sent at once is kept.
    auto notification = _device->dispatcher()->expectNotification(_device->deviceIndex(), index());
    const auto r = call(function, first, last);
    const ResultStatus result = parseStatus(r.data(), r.data() + r.size(), status);
    if (result != Pending)
        return result;
    return waitStatus(*notification, timeout, status);
}

IDFU::ResultStatus IDFU::waitStatus(HIDPP::Dispatcher::AsyncReport &notification, int timeout, uint8_t &status)
{
    for (int attempt = 0; attempt < WaitAttempts; ++attempt) {
        // A failed attempt (error, time-out, bad notification) is spent, not
        // fatal: the device may still report success on a later one.
        const bool success = unlessDeviceFails(false, [&] {
            const HIDPP::Report report = notification.wait(timeout);
            return parseStatus(report.parametersBegin(), report.parametersEnd(), status) == Success;
        });
        if (success)
            return Success;
    }
    return Failure;
}

} // namespace HIDPP20
