/*
 * Asks the device for its battery state and turns the three answer bytes into millivolts, a status
 * and charging details. getBatteryVoltage() checks the length and leaves the rest to decode(),
 * which needs no device.
 */
#include "hidpp20/IBatteryVoltage.h"

#include <stdexcept>

namespace HIDPP20 {

IBatteryVoltage::IBatteryVoltage(Device *device) : FeatureClient(device, ID, "BatteryVoltage") {}

IBatteryVoltage::BatteryVoltageInfo IBatteryVoltage::getBatteryVoltage()
{
    const auto r = call(GetBatteryVoltage);
    // Every answer holds at least a short report's three bytes.
    if (r.size() < 3)
        throw std::runtime_error("Invalid GetBatteryVoltage response");
    return decode(r[0], r[1], r[2]);
}

IBatteryVoltage::BatteryVoltageInfo IBatteryVoltage::decode(uint8_t voltageHigh,
                                                            uint8_t voltageLow, uint8_t flags)
{
    constexpr uint8_t ExternalPower = 0x80;
    constexpr uint8_t FastCharge = 0x08;
    constexpr uint8_t SlowCharge = 0x10;

    BatteryVoltageInfo info;
    // High byte first: 0x0F and 0xA0 give 0x0FA0, 4000 mV.
    info.voltage = static_cast<uint16_t>(voltageHigh << 8 | voltageLow);
    if (flags & ExternalPower) {
        info.status = BatteryStatus::Charging;
        // The low two bits count only under external power. Code 3 keeps chargeStatus at Invalid
        // while status is already Charging.
        switch (flags & 0x03) {
        case 0:
            info.chargeStatus = Charging;
            break;
        case 1:
            info.chargeStatus = Complete;
            info.status = BatteryStatus::Full;
            break;
        case 2:
            info.chargeStatus = Other;
            break;
        default:
            break;
        }
    }
    // The speed bits apply with or without external power; slow overrides Full.
    if (flags & FastCharge) {
        info.chargeType = Fast;
    }
    else if (flags & SlowCharge) {
        info.chargeType = Slow;
        info.status = BatteryStatus::ChargingSlow;
    }
    return info;
}

} // namespace HIDPP20
