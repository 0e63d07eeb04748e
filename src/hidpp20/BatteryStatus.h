#pragma once

#include <cstdint>

namespace HIDPP20 {

// The charging state shared by the battery features. Values above ChargingSlow
// stand for a battery or charger error.
struct BatteryStatus
{
    enum Status : uint8_t
    {
        Discharging = 0,
        Charging = 1,
        ChargingOther = 2, // treated like Charging
        Full = 3,
        ChargingSlow = 4,
    };
};

} // namespace HIDPP20
