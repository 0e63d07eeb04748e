#pragma once

#include "native/BatteryInfo.h"
#include "native/ByteArray.h"
#include "native/DeviceChangeSubscription.h"
#include "native/DeviceEnumeration.h"
#include "native/DeviceInfo.h"
#include "native/DevicePropertyInfo.h"
#include "native/DevicePropertyKey.h"
#include "native/FailureReason.h"
#include "native/FeatureCallInfo.h"
#include "native/FeatureInfo.h"
#include "native/HostString.h"
#include "native/PairingStep.h"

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
// After an operation answered false or threw, LastFailure::get()
// (native/FailureReason.h) tells the calling thread why: the kind, the text,
// the device and the step that failed.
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
    // not empty; at most 14 bytes each), stopping at the first refused write;
    // the writes before it stay in effect. True when none was refused; the
    // failure reason names the field refused and the fields written before.
    static bool UpdateDeviceProperty(const HostString &path, uint8_t idx,
                                     const std::shared_ptr<const DevicePropertyInfo> &info);

    // Sends the image through the DFU feature in 16-byte chunks (the last one
    // padded with zero bytes), reporting progress after each. True when every
    // chunk was accepted; false for an empty image. An absent image throws
    // NullReferenceException; an exception of the callback reaches the caller.
    static bool UpdateDeviceConfig(const HostString &path, uint8_t idx, const ByteArray &config,
                                   const ConfigUpdateProgressChangedHandler &progress_changed);

    // EnumerateDevices with what it met on the way (see DeviceEnumeration):
    // a detail per device, the receivers with all their paired slots, and
    // the candidates it left out, returned and not logged. With a path, only
    // the devices behind that path.
    static std::shared_ptr<DeviceEnumeration> EnumerateDevicesDetailed(bool get_battery_info,
                                                                       const HostString &path = HostString());

    // Fills `table` (emptied first) with the device's feature table, read
    // through the feature-set feature 0x0001: the root feature at index 0,
    // then every index up to the count; an index the device refuses with an
    // error is left out. A device without 0x0001 answers true with an empty
    // table, and LastFailure says why. False when the device fails on the
    // way (the entries read so far stay).
    static bool GetFeatureTable(const HostString &path, uint8_t idx, const std::shared_ptr<FeatureInfoList> &table);

    // Most parameter bytes a raw request may carry (those of a very long
    // report); a device without very long reports takes 16.
    static constexpr std::size_t MaxFeatureParameters = 60;

    // One raw request: looks `feature_id` up, calls `function` (0 to 15) of
    // it with `params` (may be absent: none) and the library's own software
    // id, and writes what came back into `info`: true with every parameter
    // byte of the answer; false when the device answered with an error
    // (info's ErrorCode holds its code), did not answer in time or failed
    // otherwise (LastFailure says which). A feature the device lacks throws
    // HIDPP20::UnsupportedFeature; a function above 15, or more parameters
    // than the device's longest report holds, throws ArgumentException. The
    // request may change the device: inside an operation on the same device
    // it answers false at once (Busy), as the other writes do.
    static bool CallFeature(const HostString &path, uint8_t idx, uint16_t feature_id, uint8_t function,
                            const ByteArray &params, const std::shared_ptr<FeatureCallInfo> &info);

    // Pairs a new device to the receiver at `receiver_path`: opens its
    // pairing lock (older receivers) or discovery (newer ones) for
    // `timeout_seconds` (1 to 255), pairs the first device that comes and
    // reports each step to `on_step` on this thread, as it happens (see
    // PairingStep); `on_step` answering false cancels. True when a device was
    // paired, its index in *paired_index (when not null). False when it
    // failed (the Failed step tells why, and LastFailure too): timed out,
    // cancelled, the receiver full, the device refused; at once, with the
    // failure kind Busy, while another pairing runs on the receiver. On every
    // way out the lock is closed and discovery stopped, and the receiver's
    // notification flags are back as they were. An exception of `on_step`
    // reaches the caller after that. `on_step` may list and read devices and
    // call CancelPairing; a write to a device of the receiver, or another
    // pairing, answers false at once (Busy).
    static bool PairDevice(const HostString &receiver_path, int32_t timeout_seconds,
                           const PairingStepHandler &on_step, uint8_t *paired_index = nullptr);

    // Asks the pairing running on the receiver to stop, from any thread;
    // false when none runs. The pairing then ends with a Failed step
    // (Cancelled).
    static bool CancelPairing(const HostString &receiver_path);

    // Unpairs the device at `idx` (a paired index) of the receiver. False
    // when the path is no receiver, the index is outside the paired range
    // or nothing is paired there, the receiver cannot unpair, or a pairing
    // runs on it (the failure kind Busy).
    static bool UnpairDevice(const HostString &receiver_path, uint8_t idx);

private:
    static bool getDeviceProperty(HIDPP20::Device *dev, DevicePropertyKey key, std::vector<uint8_t> &value);
    static bool setDeviceProperty(HIDPP20::Device *dev, DevicePropertyKey key, const std::vector<uint8_t> &value);
    static bool setDeviceName(HIDPP20::Device *dev, const std::string &name);
};

} // namespace TavloNative
