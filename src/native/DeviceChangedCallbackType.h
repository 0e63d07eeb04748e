#pragma once

#include <cstdint>

namespace TavloNative {

// Why a device-change callback is called: a device arrived or left, or (for
// a subscriber that asked for them) its battery changed.
enum class DeviceChangedCallbackType : int32_t
{
    DeviceAdded = 0,
    DeviceRemoved = 1,
    BatteryChanged = 2,
};

} // namespace TavloNative
