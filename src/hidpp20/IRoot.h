#pragma once

#include <cstdint>

namespace HIDPP20 {

class Device;

// The root feature (always index 0): finds the index of a feature id.
class IRoot
{
public:
    static constexpr uint8_t index = 0;

    enum Function : uint32_t
    {
        GetFeature = 0,
    };

    explicit IRoot(Device *device);

    // Index of `featureId`, 0 when the device lacks it. `obsolete` and
    // `hidden`, when given, receive the feature-type flags.
    uint8_t getFeature(uint16_t featureId, bool *obsolete = nullptr, bool *hidden = nullptr);

private:
    Device *_device;
};

} // namespace HIDPP20
