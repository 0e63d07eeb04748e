#pragma once

// The host operations as a list, for tests that try each of them on one
// device: the same fault under every operation, whatever the backend.
//
//   #include "support/HostOperations.h"
//
//   for (hostops::Op op : hostops::AllOps) {
//       SCOPED_TRACE(hostops::name(op));
//       EXPECT_EQ(hostops::run(op, path), 1);
//   }
//
// Header only, over HIDPPWrapper.

#include "native/HIDPPWrapper.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace hostops {

enum class Op
{
    Battery,
    GetProperties,
    UpdateProperties,
    UpdateConfig,
    Enumerate,
    EnumerateWithBattery,
};

constexpr Op AllOps[] = {Op::Battery,      Op::GetProperties, Op::UpdateProperties,
                         Op::UpdateConfig, Op::Enumerate,     Op::EnumerateWithBattery};

// The host's name of the operation, with its argument where that tells two
// apart: EnumrateDevices(true).
inline const char *name(Op op)
{
    switch (op) {
    case Op::Battery: return "GetBatteryInfo";
    case Op::GetProperties: return "GetDeviceProperty";
    case Op::UpdateProperties: return "UpdateDeviceProperty";
    case Op::UpdateConfig: return "UpdateDeviceConfig";
    case Op::Enumerate: return "EnumrateDevices";
    case Op::EnumerateWithBattery: return "EnumrateDevices(true)";
    }
    return "?";
}

// Runs the operation on the device at `path` and `index`: the property
// update writes a device name and the first model name, the configuration
// update three chunks of 16 bytes; the enumeration lists every device.
// Answers 0 or 1, or the number of devices listed.
inline int run(Op op, const TavloNative::HostString &path, uint8_t index = 0xFF)
{
    using namespace TavloNative;
    switch (op) {
    case Op::Battery:
        return HIDPPWrapper::GetBatteryInfo(path, index, std::make_shared<BatteryInfo>());
    case Op::GetProperties:
        return HIDPPWrapper::GetDeviceProperty(path, index, std::make_shared<DevicePropertyInfo>());
    case Op::UpdateProperties: {
        auto info = std::make_shared<DevicePropertyInfo>();
        info->DeviceName = HostString::FromUtf8("Desk");
        info->ModelName1 = HostString::FromUtf8("M1");
        return HIDPPWrapper::UpdateDeviceProperty(path, index, info);
    }
    case Op::UpdateConfig:
        return HIDPPWrapper::UpdateDeviceConfig(path, index, std::make_shared<std::vector<uint8_t>>(48, 0xA5),
                                                nullptr);
    case Op::Enumerate:
    case Op::EnumerateWithBattery:
        return int(HIDPPWrapper::EnumrateDevices(op == Op::EnumerateWithBattery)->Count());
    }
    return -1;
}

} // namespace hostops
