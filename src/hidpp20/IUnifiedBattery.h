#pragma once

#include "hidpp/Parameters.h"
#include "hidpp20/BatteryStatus.h"
#include "hidpp20/FeatureClient.h"

#include <cstdint>
#include <vector>

namespace HIDPP20 {

// Feature 0x1004: state of charge in percent. It reports no voltage.
class IUnifiedBattery : public FeatureClient
{
public:
    static constexpr uint16_t ID = 0x1004;

    enum Function : uint32_t
    {
        GetCapabilities = 0,
        // Function 0's older name: it answers the capabilities, no voltage.
        GetBatteryVoltage = GetCapabilities,
        GetBatteryStatus = 1,
    };

    // The device's level flags: in the capabilities the levels it can
    // report, in the status the level it is at.
    enum BatteryLevels : uint8_t
    {
        Critical = 0x01,
        Low = 0x02,
        Good = 0x04,
        Full = 0x08,
    };

    enum CapabilityFlags : uint8_t
    {
        Rechargeable = 0x01,
        StateOfChargeReported = 0x02,
    };

    struct Capabilities
    {
        BatteryLevels supportedLevels = BatteryLevels(0);
        CapabilityFlags flags = CapabilityFlags(0);
    };

    struct BatteryStatusInfo
    {
        uint8_t stateOfCharge = 0; // percent
        BatteryLevels levels = BatteryLevels(0);
        BatteryStatus::Status status = BatteryStatus::Discharging;
    };

    explicit IUnifiedBattery(Device *device);

    Capabilities getCapabilities();
    BatteryStatusInfo getBatteryStatus();
    // The state in an answer's parameters, or in a battery notification's:
    // state of charge, level flags, status. Throws for fewer than three.
    static BatteryStatusInfo decode(const std::vector<uint8_t> &params);
    static BatteryStatusInfo decode(const HIDPP::Parameters &params);
};

} // namespace HIDPP20
