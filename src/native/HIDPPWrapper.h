#pragma once

#include "native/BatteryInfo.h"
#include "native/ByteArray.h"
#include "native/DeviceChangeSubscription.h"
#include "native/DeviceInfo.h"
#include "native/DevicePropertyInfo.h"
#include "native/DevicePropertyKey.h"
#include "native/FailureReason.h"
#include "native/HostString.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace HIDPP20 {
class Device;
}

namespace TavloNative {

// The host's entry point to the devices. A device is named by the Path and
// Index of a DeviceInfo from enumeration; every operation opens it, does its
// work and closes it before returning. Nothing is kept between calls.
//
// Failures a device may cause at any time (an error reply, no answer in
// time, no HID++ reports, a platform failure, a malformed answer) make an
// operation answer false. Other exceptions reach the caller: above all
// HIDPP20::UnsupportedFeature when the device lacks a feature the operation
// needs, and HIDPP::Device::InvalidProtocolVersion when the index names a
// device below HID++ 2.0.
//
// Every operation first adds the virtual devices of the scenario file named
// by TAVLO_SIMULATE, once per process (sim::Scenario::loadFromEnvironment).
//
// After an operation answered false, LastFailure::get() (native/FailureReason.h)
// tells the calling thread why.
class HIDPPWrapper
{
public:
    // Progress of UpdateDeviceConfig in percent (a whole number), called on
    // the caller's thread after every accepted chunk.
    using ConfigUpdateProgressChangedHandler = std::function<void(double progress)>;

    // Every reachable HID++ 2.0 device (see HIDPPDeviceManager); with
    // get_battery_info each record carries a BatteryInfo.
    static std::shared_ptr<DeviceInfoList> EnumrateDevices(bool get_battery_info);
    // The same, correctly spelt.
    static std::shared_ptr<DeviceInfoList> EnumerateDevices(bool get_battery_info);

    // Calls `handler` for every device that arrives or leaves from now on,
    // until the subscription is unsubscribed or destroyed (see
    // DeviceChangeSubscription).
    // With `kinds` DeviceChangeSubscription::BatteryChanges, the handler is
    // also told of every battery change (BatteryChanged, with the device's
    // record carrying its new BatteryInfo): at most one per device in 500 ms,
    // a burst's last state within 500 ms, none at subscription.
    static std::unique_ptr<DeviceChangeSubscription>
    SubscribeDeviceChanges(DeviceChangeSubscription::Handler handler, uint32_t kinds = 0);

    // Fills `info`. False when the device fails or has no battery feature
    // (then the record holds Unknown, Unknown, 0, 0).
    static bool GetBatteryInfo(const HostString &path, uint8_t idx,
                               const std::shared_ptr<BatteryInfo> &info);

    // Reads ExtendedModelId, ModelName1 and ModelName2 into `info` with the
    // hidden features switched on; true when at least one was read. Members
    // not read keep their values; DeviceName is not touched.
    static bool GetDeviceProperty(const HostString &path, uint8_t idx,
                                  const std::shared_ptr<DevicePropertyInfo> &info);

    // Writes, in this order and with the hidden features switched on, the
    // DeviceName, the ExtendedModelId (when not 0) and the model names (when
    // not empty; at most 14 bytes each), stopping at the first refused write.
    // True when none was refused.
    static bool UpdateDeviceProperty(const HostString &path, uint8_t idx,
                                     const std::shared_ptr<const DevicePropertyInfo> &info);

    // Sends the image through the DFU feature in 16-byte chunks (the last one
    // padded with zero bytes), reporting progress after each. True when every
    // chunk was accepted; false for an empty image. An absent image throws
    // NullReferenceException; an exception of the callback reaches the caller.
    static bool UpdateDeviceConfig(const HostString &path, uint8_t idx, const ByteArray &config,
                                   const ConfigUpdateProgressChangedHandler &progress_changed);

private:
    static bool getDeviceProperty(HIDPP20::Device *dev, DevicePropertyKey key, std::vector<uint8_t> &value);
    static bool setDeviceProperty(HIDPP20::Device *dev, DevicePropertyKey key, const std::vector<uint8_t> &value);
    static bool setDeviceName(HIDPP20::Device *dev, const std::string &name);
};

} // namespace TavloNative
