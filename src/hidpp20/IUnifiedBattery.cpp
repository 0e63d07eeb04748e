#include "hidpp20/IUnifiedBattery.h"

#include <stdexcept>

namespace HIDPP20 {

IUnifiedBattery::IUnifiedBattery(Device *device) : FeatureClient(device, ID, "UnifiedBattery") {}

uint16_t IUnifiedBattery::getBatteryVoltage()
{
    const auto r = call(GetBatteryVoltage);
    // Every answer holds at least a short report's three bytes.
    if (r.size() < 2)
        throw std::runtime_error("Invalid GetBatteryVoltage response");
    return static_cast<uint16_t>(r[0] << 8 | r[1]);
}

IUnifiedBattery::BatteryStatusInfo IUnifiedBattery::getBatteryStatus()
{
    const auto r = call(GetBatteryStatus);
    if (r.size() < 3)
        throw std::runtime_error("Invalid GetBatteryStatus response");
    BatteryStatusInfo info;
    info.stateOfCharge = r[0];
    info.levels = static_cast<BatteryLevels>(r[1]);
    info.status = static_cast<BatteryStatus::Status>(r[2]);
    return info;
}

} // namespace HIDPP20
