#pragma once

#include "hidpp20/BatteryStatus.h"
#include "hidpp20/FeatureClient.h"

#include <cstdint>

namespace HIDPP20 {

// Feature 0x1004: state of charge in percent.
class IUnifiedBattery : public FeatureClient
{
public:
    static constexpr uint16_t ID = 0x1004;

    enum Function : uint32_t
    {
        GetBatteryVoltage = 0,
        GetBatteryStatus = 1,
    };

    // The device's level flags, carried through as sent.
    enum BatteryLevels : uint8_t
    {
    };

    struct BatteryStatusInfo
    {
        uint8_t stateOfCharge = 0; // percent
        BatteryLevels levels = BatteryLevels(0);
        BatteryStatus::Status status = BatteryStatus::Discharging;
    };

    explicit IUnifiedBattery(Device *device);

    // Millivolts.
    uint16_t getBatteryVoltage();
    BatteryStatusInfo getBatteryStatus();
};

} // namespace HIDPP20
