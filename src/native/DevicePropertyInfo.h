#pragma once

#include "native/HostString.h"

#include <cstdint>

namespace TavloNative {

// The configurable properties of a device, read and written as a set by
// HIDPPWrapper::GetDeviceProperty and UpdateDeviceProperty.
class DevicePropertyInfo
{
public:
    HostString DeviceName;
    // At most 14 bytes each in UTF-8, as the device stores them.
    HostString ModelName1;
    HostString ModelName2;
    // 0: not to be written.
    uint8_t ExtendedModelId = 0;
};

} // namespace TavloNative
