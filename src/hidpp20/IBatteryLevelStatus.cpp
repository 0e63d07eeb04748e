#include "hidpp20/IBatteryLevelStatus.h"

#include <algorithm>
#include <stdexcept>

namespace HIDPP20 {

IBatteryLevelStatus::IBatteryLevelStatus(Device *device)
    : FeatureClient(device, ID, "BatteryLevelStatus")
{
}

IBatteryLevelStatus::BatteryLevelStatusInfo IBatteryLevelStatus::getBatteryLevelStatus()
{
    return decode(call(GetBatteryLevelStatus));
}

IBatteryLevelStatus::BatteryLevelStatusInfo IBatteryLevelStatus::decode(const std::vector<uint8_t> &r)
{
    // Only the first bytes count; a report holds no more than Capacity.
    return decode(HIDPP::Parameters(r.data(), std::min(r.size(), HIDPP::Parameters::Capacity)));
}

IBatteryLevelStatus::BatteryLevelStatusInfo IBatteryLevelStatus::decode(const HIDPP::Parameters &r)
{
    if (r.size() < 3)
        throw std::runtime_error("Invalid GetBatteryLevelStatus response");
    BatteryLevelStatusInfo info;
    info.level = r[0];
    info.nextLevel = r[1];
    info.status = static_cast<BatteryStatus::Status>(r[2]);
    return info;
}

} // namespace HIDPP20
