#pragma once

#include <cstdint>

namespace TavloNative {

// A transport, one bit each as in the firmware feature's transport byte.
enum class ConnectionTypeFlags : uint8_t
{
    Unknown = 0,
    BT = 1,
    BTLE = 2,
    WP = 4,
    USB = 8,
};

} // namespace TavloNative
