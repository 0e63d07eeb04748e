#pragma once

#include <cstdint>

namespace TavloNative {

// Charging speed of a battery.
enum class ChargeSpeedStatusFlags : uint8_t
{
    Unknown = 0,
    Standard = 1,
    Fast = 2,
    Slow = 3,
};

} // namespace TavloNative
