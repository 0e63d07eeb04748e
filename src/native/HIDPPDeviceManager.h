#pragma once

#include "hidpp/DeviceIndex.h"
#include "native/BatteryInfo.h"
#include "native/DeviceChangedCallbackType.h"
#include "native/DeviceInfo.h"

#include <exception>
#include <functional>
#include <memory>

namespace HIDPP {
class Dispatcher;
}
namespace HIDPP20 {
class Device;
}

namespace TavloNative {

// Lists every HID++ 2.0 device reachable now: attached directly or paired to a
// HID++ 1.0 receiver. One object per enumeration; reached through
// HIDPPWrapper::EnumrateDevices. Also holds the collectors that fill the
// host records from an open device.
class HIDPPDeviceManager
{
public:
    HIDPPDeviceManager();
    HIDPPDeviceManager(const HIDPPDeviceManager &) = delete;
    HIDPPDeviceManager &operator=(const HIDPPDeviceManager &) = delete;

    // Every device, in the order the monitor reports paths and, behind one
    // receiver, by ascending index. Devices that cannot be opened or do not
    // answer are skipped, and so, with a warning, are candidates below
    // HID++ 2.0 or without the name or firmware feature; a malformed report
    // ends it with that exception.
    std::shared_ptr<DeviceInfoList> EnumrateDevices(bool getBatteryInfo);

    // Name and device type. False after a platform failure or a malformed
    // answer (members written so far keep their values); device errors and
    // time-outs pass on, as does UnsupportedFeature.
    static bool GetDeviceTypeName(HIDPP20::Device *dev, const std::shared_ptr<DeviceInfo> &info);
    // Unit id, model ids, extended model id, transports, connection type and
    // firmware versions; failures as GetDeviceTypeName.
    static bool GetFirmwareInfo(HIDPP20::Device *dev, const std::shared_ptr<DeviceInfo> &info);
    // Battery state through the first battery feature the device has, of
    // 0x1001 (voltage), 0x1004 (state of charge), 0x1000 (level) and 0x1F20
    // (measured voltage); false (record reset) when it has none, or when
    // 0x1F20 has no measurement now.
    static bool GetBatteryVoltage(HIDPP20::Device *dev, const std::shared_ptr<BatteryInfo> &info);

private:
    using DelegateOnDeviceChanged = std::function<void(DeviceChangedCallbackType, const char *)>;

    static void invokeDeviceChanged(void *context, DeviceChangedCallbackType type, const char *path);
    void onDeviceChanged(DeviceChangedCallbackType type, const char *path);
    void addDevice(const char *path);
    void removeDevice(const char *path);
    void parseDeviceInfo(HIDPP::Dispatcher *dispatcher, HIDPP::DeviceIndex index, const char *path);
    static void skipCandidate(const char *path, HIDPP::DeviceIndex index, const std::exception &why);

    std::shared_ptr<DeviceInfoList> devices_;
    DelegateOnDeviceChanged device_changed_;
    bool get_battery_info_ = false;
};

} // namespace TavloNative
