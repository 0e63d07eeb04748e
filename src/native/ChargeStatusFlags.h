#pragma once

#include <cstdint>

namespace TavloNative {

// Charging state of a battery.
enum class ChargeStatusFlags : uint8_t
{
    Unknown = 0,
    Charging = 1,
    Discharging = 2,
    ChargeComplete = 3,
    Error = 4,
};

} // namespace TavloNative
