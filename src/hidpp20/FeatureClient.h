#pragma once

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
    std::vector<uint8_t> call(unsigned int function, const std::vector<uint8_t> &params = {});
    std::vector<uint8_t> call(unsigned int function, std::vector<uint8_t>::const_iterator first,
                              std::vector<uint8_t>::const_iterator last);

private:
    Device *_device;
    uint8_t _index;
};

} // namespace HIDPP20
