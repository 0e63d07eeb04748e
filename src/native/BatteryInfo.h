#pragma once

#include "native/ChargeSpeedStatusFlags.h"
#include "native/ChargeStatusFlags.h"

#include <cstdint>

namespace TavloNative {

// Battery state of a device. Default: Unknown, Unknown, 0, 0.
class BatteryInfo
{
public:
    ChargeStatusFlags ChargeStatus = ChargeStatusFlags::Unknown;
    ChargeSpeedStatusFlags ChargeSpeedStatus = ChargeSpeedStatusFlags::Unknown;
    // Charge level in percent, 0 to 100.
    uint16_t Level = 0;
    // The voltage the battery feature reports (millivolts for the
    // battery-voltage feature).
    uint16_t Voltage = 0;
};

} // namespace TavloNative
