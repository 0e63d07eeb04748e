/*
 * Sends HID++ 2.0 function calls and decides, before each one, whether the device is still worth
 * asking. Every callFeature ends in call, which asks callTimeout for a limit, builds the request
 * and hands it to the dispatcher. A time-out there is recorded in the object's flags, which
 * callTimeout reads for later calls. A CleanUp scope changes that decision for the calls made
 * while it lives.
 */
#include "hidpp20/Device.h"

#include "hidpp/Dispatcher.h"
#include "hidpp/Report.h"
#include "misc/Log.h"

#include <algorithm>
#include <stdexcept>

namespace HIDPP20 {

using HIDPP::Report;

Device::Device(HIDPP::Dispatcher *dispatcher, HIDPP::DeviceIndex index,
               HIDPP10::IReceiver *receiver)
    : Device(HIDPP::Device(dispatcher, index, receiver))
{
}

// The other constructor delegates here, so the version check covers both ways of making a device.
Device::Device(HIDPP::Device &&device) : HIDPP::Device(std::move(device))
{
    if (std::get<0>(protocolVersion()) < 2)
        throw InvalidProtocolVersion(protocolVersion());
}

// A nested scope is not the outer one and changes nothing, so its end cannot cut short the
// enclosing scope or renew its time.
Device::CleanUp::CleanUp(Device &device) : _device(device), _outer(!device._cleaning_up)
{
    if (!_outer)
        return;
    _device._cleaning_up = true;
    _device._clean_up_timed_out = false;
    // Without an earlier time-out no deadline is needed: calls keep their own limits, and the
    // first to time out bars the rest of the scope.
    if (_device._timed_out)
        _device._clean_up_deadline = Clock::now() + CleanUpTime;
}

Device::CleanUp::~CleanUp()
{
    if (!_outer)
        return;
    _device._cleaning_up = false;
    _device._clean_up_deadline.reset();
}

std::optional<int> Device::callTimeout(int timeout) const
{
    if (!_timed_out || _keep_asking)
        return timeout;
    if (!_cleaning_up || _clean_up_timed_out || !_clean_up_deadline)
        return std::nullopt;
    // The receiver said the device is gone: sent, but not waited for.
    if (_link_down)
        return 0;
    // Rounding up keeps a remainder of 0.3 ms as 1, so only a deadline that has passed gives 0 or
    // less.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*_clean_up_deadline - Clock::now()).count();
    if (left <= 0)
        return std::nullopt;
    // A negative timeout means no limit, so the remaining time replaces it. With 320 ms left,
    // 10000 becomes 320 while 100 stays 100.
    return timeout < 0 || left < timeout ? static_cast<int>(left) : timeout;
}

HIDPP::Parameters Device::call(uint8_t featureIndex, unsigned int function, const uint8_t *params,
                               std::size_t count, int timeout)
{
    Log debug = Log::debug("call");
    debug.printf("Calling feature 0x%02hhx/function %u\n", featureIndex, function);
    debug.printBytes("Parameters:", params, params + count);

    const auto type = dispatcher()->reportInfo().findType(count);
    // Checked before the silence test, so oversized parameters are reported as misuse even when
    // the device has timed out.
    if (!type)
        throw std::logic_error("Parameters too long");
    const std::optional<int> limit = callTimeout(timeout);
    if (!limit)
        throw SilentDevice(_time_out_reason);
    Report request(*type, deviceIndex(), featureIndex, function,
                   dispatcher()->softwareIDFor(deviceIndex()));
    std::copy_n(params, count, request.parametersBegin());

    std::optional<Report> answer;
    try {
        answer.emplace(dispatcher()->call(std::move(request), *limit));
    }
    catch (const HIDPP::Dispatcher::TimeoutError &e) {
        // Only the first time-out's text is kept, so a later one during clean-up does not replace
        // the reason SilentDevice gives.
        if (!_timed_out)
            _time_out_reason = std::make_shared<const std::string>(e.what());
        _timed_out = true;
        if (dynamic_cast<const HIDPP::Dispatcher::LinkDownError *>(&e))
            _link_down = true;
        if (_cleaning_up)
            _clean_up_timed_out = true;
        throw;
    }
    const Report &response = *answer;
    debug.printBytes("Results:", response.parametersBegin(), response.parametersEnd());
    return HIDPP::Parameters(response);
}

std::vector<uint8_t> Device::callFeature(uint8_t featureIndex, unsigned int function,
                                         std::vector<uint8_t>::const_iterator paramsFirst,
                                         std::vector<uint8_t>::const_iterator paramsLast,
                                         int timeout)
{
    const auto count = static_cast<std::size_t>(paramsLast - paramsFirst);
    // An empty range has no element to dereference, so it passes a null pointer with count 0.
    const uint8_t *params = count ? &*paramsFirst : nullptr;
    return call(featureIndex, function, params, count, timeout).toVector();
}

std::vector<uint8_t> Device::callFeature(uint8_t featureIndex, unsigned int function,
                                         std::vector<uint8_t> params, int timeout)
{
    return call(featureIndex, function, params.data(), params.size(), timeout).toVector();
}

} // namespace HIDPP20
