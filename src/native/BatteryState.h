#pragma once

#include "hidpp20/IADCMeasurement.h"
#include "hidpp20/IBatteryLevelStatus.h"
#include "hidpp20/IBatteryVoltage.h"
#include "hidpp20/IUnifiedBattery.h"
#include "native/BatteryInfo.h"

#include <cstdint>

namespace HIDPP20 {
class Device;
}
#include <optional>
#include <vector>

// The host's battery record from what a battery feature tells: one rule for
// the state read by GetBatteryVoltage and the state a device announces in a
// battery notification, which carries the parameters its read's answer does.
// Internal to the library.
namespace TavloNative::BatteryState {

// The battery features, in the order a device's is looked up: the first it
// has is its battery.
constexpr uint16_t Features[] = {HIDPP20::IBatteryVoltage::ID, HIDPP20::IUnifiedBattery::ID,
                                 HIDPP20::IBatteryLevelStatus::ID, HIDPP20::IADCMeasurement::ID};

// Each writes what its state tells into `record` (level, voltage, charge
// speed) and answers the charging status (HIDPP20::BatteryStatus) for
// setChargeStatus, or nothing when the device has no battery state now.
std::optional<uint8_t> apply(const HIDPP20::IBatteryVoltage::BatteryVoltageInfo &v, BatteryInfo &record);
std::optional<uint8_t> apply(const HIDPP20::IUnifiedBattery::BatteryStatusInfo &s, BatteryInfo &record);
std::optional<uint8_t> apply(const HIDPP20::IBatteryLevelStatus::BatteryLevelStatusInfo &s, BatteryInfo &record);
std::optional<uint8_t> apply(const HIDPP20::IADCMeasurement::Measurement &m, BatteryInfo &record);

void setChargeStatus(BatteryInfo &record, uint8_t status);

// Reads the state of the battery feature `featureId` (one of Features) of
// the device into `record`, as apply() does; the charging status, or
// nothing when the device has no battery state now (an idle headset's
// 0x1F20 answers with an error).
std::optional<uint8_t> read(uint16_t featureId, HIDPP20::Device *dev, BatteryInfo &record);

// The record a notification of `featureId` with these parameters tells, as
// GetBatteryVoltage would read it; a member it does not carry (0x1004 and
// 0x1000 carry no voltage) is taken from `last`. Nothing when the
// notification tells no battery state, or is malformed.
std::optional<BatteryInfo> fromNotification(uint16_t featureId, const std::vector<uint8_t> &params,
                                            const BatteryInfo &last);

} // namespace TavloNative::BatteryState
