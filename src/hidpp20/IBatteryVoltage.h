/*
 * Describes the battery voltage answer and the client that fetches it. The defaults in the result
 * struct stand for a battery running without external power, and decoding changes only what the
 * flags call for.
 */
#pragma once

#include "hidpp20/BatteryStatus.h"
#include "hidpp20/FeatureClient.h"

#include <cstdint>

namespace HIDPP20 {

// Feature 0x1001: battery voltage and charging flags.
class IBatteryVoltage : public FeatureClient
{
public:
    static constexpr uint16_t ID = 0x1001;

    enum Function : uint32_t
    {
        GetBatteryVoltage = 0,
    };

    enum ChargeStatus : uint8_t
    {
        Charging = 0,
        Complete = 1,
        Other = 2,
        // Lies outside the two bits decode() reads, so it marks a result for which no known charge
        // code was taken.
        Invalid = 7,
    };

    enum ChargeType : uint8_t
    {
        Standard = 0,
        Fast = 1,
        Slow = 2,
    };

    struct BatteryVoltageInfo
    {
        uint16_t voltage = 0; // millivolts
        BatteryStatus::Status status = BatteryStatus::Discharging;
        ChargeStatus chargeStatus = Invalid;
        ChargeType chargeType = Standard;
    };

    explicit IBatteryVoltage(Device *device);

    BatteryVoltageInfo getBatteryVoltage();

    // The decoding of the answer's voltage and flags bytes.
    static BatteryVoltageInfo decode(uint8_t voltageHigh, uint8_t voltageLow, uint8_t flags);
};

} // namespace HIDPP20
