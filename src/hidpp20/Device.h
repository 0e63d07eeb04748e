#pragma once

#include "hidpp/Device.h"

#include <cstdint>
#include <vector>

namespace HIDPP20 {

// A HID++ 2.0 device; callFeature is the one function call every feature
// client is built on.
class Device : public HIDPP::Device
{
public:
    // Software id of every feature call (the probe uses 1).
    static constexpr unsigned int softwareID = 7;

    // Throw HIDPP::Device::InvalidProtocolVersion below version 2. A paired
    // index may name its receiver, probed already (see HIDPP::Device).
    Device(HIDPP::Dispatcher *dispatcher, HIDPP::DeviceIndex index,
           HIDPP10::IReceiver *receiver = nullptr);
    explicit Device(HIDPP::Device &&device);

    // Calls `function` of the feature at `featureIndex` and returns the whole
    // parameter area of the answer (3, 16 or 60 bytes, trailing zeros
    // included). `timeout` in ms, negative for none. Throws std::logic_error
    // "Parameters too long" when no supported report holds the parameters.
    std::vector<uint8_t> callFeature(uint8_t featureIndex, unsigned int function,
                                     std::vector<uint8_t>::const_iterator paramsFirst,
                                     std::vector<uint8_t>::const_iterator paramsLast,
                                     int timeout);
    std::vector<uint8_t> callFeature(uint8_t featureIndex, unsigned int function,
                                     std::vector<uint8_t> params, int timeout);
};

} // namespace HIDPP20
