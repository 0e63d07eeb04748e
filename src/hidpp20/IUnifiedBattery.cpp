#include "hidpp20/IUnifiedBattery.h"

#include <algorithm>
#include <stdexcept>

namespace HIDPP20 {

IUnifiedBattery::IUnifiedBattery(Device *device) : FeatureClient(device, ID, "UnifiedBattery") {}

IUnifiedBattery::Capabilities IUnifiedBattery::getCapabilities()
{
    const auto r = call(GetCapabilities);
    // Every answer holds at least a short report's three bytes.
    if (r.size() < 2)
        throw std::runtime_error("Invalid GetCapabilities response");
    Capabilities capabilities;
    capabilities.supportedLevels = static_cast<BatteryLevels>(r[0]);
    capabilities.flags = static_cast<CapabilityFlags>(r[1]);
    return capabilities;
}

IUnifiedBattery::BatteryStatusInfo IUnifiedBattery::getBatteryStatus()
{
    return decode(call(GetBatteryStatus));
}

IUnifiedBattery::BatteryStatusInfo IUnifiedBattery::decode(const std::vector<uint8_t> &r)
{
    // Only the first bytes count; a report holds no more than Capacity.
    return decode(HIDPP::Parameters(r.data(), std::min(r.size(), HIDPP::Parameters::Capacity)));
}

IUnifiedBattery::BatteryStatusInfo IUnifiedBattery::decode(const HIDPP::Parameters &r)
{
    if (r.size() < 3)
        throw std::runtime_error("Invalid GetBatteryStatus response");
    BatteryStatusInfo info;
    info.stateOfCharge = r[0];
    info.levels = static_cast<BatteryLevels>(r[1]);
    info.status = static_cast<BatteryStatus::Status>(r[2]);
    return info;
}

} // namespace HIDPP20
