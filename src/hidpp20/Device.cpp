/*
 * Makes feature calls to a HID++ 2.0 device. Construction refuses older protocols, and callFeature
 * packs a parameter range into a request report, sends it through the dispatcher and unpacks the
 * answer.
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

// The other constructor delegates here, so both apply the same check.
Device::Device(HIDPP::Device &&device) : HIDPP::Device(std::move(device))
{
    // Only the major version counts: 1.0 is refused, while 2.0 and 4.5 pass.
    if (std::get<0>(protocolVersion()) < 2)
        throw InvalidProtocolVersion(protocolVersion());
}

std::vector<uint8_t> Device::callFeature(uint8_t featureIndex, unsigned int function,
                                         std::vector<uint8_t>::const_iterator paramsFirst,
                                         std::vector<uint8_t>::const_iterator paramsLast,
                                         int timeout)
{
    Log debug = Log::debug("call");
    debug.printf("Calling feature 0x%02hhx/function %u\n", featureIndex, function);
    debug.printBytes("Parameters:", paramsFirst, paramsLast);

    // The number of parameter bytes decides which of the supported report types carries the
    // request.
    const auto type = dispatcher()->reportInfo().findType(paramsLast - paramsFirst);
    if (!type)
        throw std::logic_error("Parameters too long");
    Report request(*type, deviceIndex(), featureIndex, function, softwareID);
    std::copy(paramsFirst, paramsLast, request.parametersBegin());

    Report response = dispatcher()->call(std::move(request), timeout);
    debug.printBytes("Results:", response.parametersBegin(), response.parametersEnd());
    return std::vector<uint8_t>(response.parametersBegin(), response.parametersEnd());
}

std::vector<uint8_t> Device::callFeature(uint8_t featureIndex, unsigned int function,
                                         std::vector<uint8_t> params, int timeout)
{
    // `params` is held by value, so the iterators stay valid until the call returns.
    return callFeature(featureIndex, function, params.cbegin(), params.cend(), timeout);
}

} // namespace HIDPP20
