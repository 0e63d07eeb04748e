#pragma once

#include <cstdint>

namespace TavloNative {

// Why a device-change callback is called. Internal to the library.
enum class DeviceChangedCallbackType : int32_t
{
    DeviceAdded = 0,
    DeviceRemoved = 1,
};

} // namespace TavloNative
