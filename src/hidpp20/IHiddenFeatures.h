#pragma once

#include "hidpp20/FeatureClient.h"

#include <cstdint>

namespace HIDPP20 {

// Feature 0x1E00: the status byte that switches the hidden features on or off.
class IHiddenFeatures : public FeatureClient
{
public:
    static constexpr uint16_t ID = 0x1E00;

    enum Function : uint32_t
    {
        GetEnableStatus = 0,
        SetEnableStatus = 1,
    };

    explicit IHiddenFeatures(Device *device);

    uint8_t getEnableStatus();
    // Returns the first answer byte.
    uint8_t setEnableStatus(uint8_t status);

private:
    // The base's device once more; no operation uses it yet.
    [[maybe_unused]] Device *_device;
};

} // namespace HIDPP20
