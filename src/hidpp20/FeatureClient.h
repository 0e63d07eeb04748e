#pragma once

#include "hidpp/Parameters.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace HIDPP20 {

class Device;

// Base of the feature clients: looks the feature up through the root feature
// at construction and throws UnsupportedFeature when the device lacks it.
class FeatureClient
{
public:
    // Time limit of every feature call, in milliseconds.
    static constexpr int Timeout = 10000;

    FeatureClient(Device *device, uint16_t featureId, const char *name);

    uint8_t index() const { return _index; }
    Device *device() const { return _device; }

protected:
    // Device::call on this feature with Timeout: the answer's whole
    // parameter area, in fixed storage.
    HIDPP::Parameters call(unsigned int function, const HIDPP::Parameters &params = {});
    HIDPP::Parameters call(unsigned int function, const uint8_t *params, std::size_t count);
    HIDPP::Parameters call(unsigned int function, std::vector<uint8_t>::const_iterator first,
                           std::vector<uint8_t>::const_iterator last);

private:
    Device *_device;
    uint8_t _index;
};

} // namespace HIDPP20
