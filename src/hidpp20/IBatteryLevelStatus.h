#pragma once

#include "hidpp/Parameters.h"
#include "hidpp20/BatteryStatus.h"
#include "hidpp20/FeatureClient.h"

#include <cstdint>
#include <vector>

namespace HIDPP20 {

// Feature 0x1000: battery level in percent and the charging state.
class IBatteryLevelStatus : public FeatureClient
{
public:
    static constexpr uint16_t ID = 0x1000;

    enum Function : uint32_t
    {
        GetBatteryLevelStatus = 0,
    };

    // The device's status byte uses the codes of BatteryStatus: 0
    // discharging, 1 recharging, 2 almost full, 3 charged, 4 slow recharge;
    // 5 (invalid battery) and 6 (thermal error) are error states.
    struct BatteryLevelStatusInfo
    {
        uint8_t level = 0;     // percent; 0 when the device does not know
        uint8_t nextLevel = 0; // the next level the device will report
        BatteryStatus::Status status = BatteryStatus::Discharging;
    };

    explicit IBatteryLevelStatus(Device *device);

    BatteryLevelStatusInfo getBatteryLevelStatus();
    // The state in an answer's parameters, or in a battery notification's:
    // level, next level, status. Throws for fewer than three.
    static BatteryLevelStatusInfo decode(const std::vector<uint8_t> &params);
    static BatteryLevelStatusInfo decode(const HIDPP::Parameters &params);
};

} // namespace HIDPP20
