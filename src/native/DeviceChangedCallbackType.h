#pragma once

#include <cstdint>

namespace TavloNative {

// Why a device-change callback is called: a device arrived or left.
enum class DeviceChangedCallbackType : int32_t
{
    DeviceAdded = 0,
    DeviceRemoved = 1,
};

} // namespace TavloNative
