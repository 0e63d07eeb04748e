#pragma once

#include "native/DeviceInfo.h"
#include "native/List.h"
#include "native/ReceiverInfo.h"
#include "native/SkippedDevice.h"

#include <cstdint>
#include <memory>

namespace TavloNative {

// What enumeration knows of one listed device beyond its DeviceInfo.
class DeviceDetail
{
public:
    // The entry of DeviceEnumeration::Devices it belongs to.
    std::shared_ptr<DeviceInfo> Device;
    // The HID device's USB (or Bluetooth) ids: for a paired device, the
    // receiver's.
    uint16_t VendorId = 0;
    uint16_t ProductId = 0;
    // A paired device's own wireless product id, as its receiver reports
    // it; 0 for a device attached directly.
    uint16_t WirelessProductId = 0;
    uint8_t ProtocolMajor = 0;
    uint8_t ProtocolMinor = 0;
};

using DeviceDetailList = List<std::shared_ptr<DeviceDetail>>;

// An enumeration with all it met on the way: the devices as
// HIDPPWrapper::EnumerateDevices lists them, a detail per device in the same
// order, the receivers with every paired slot, and the candidates left out.
class DeviceEnumeration
{
public:
    std::shared_ptr<DeviceInfoList> Devices = std::make_shared<DeviceInfoList>();
    std::shared_ptr<DeviceDetailList> Details = std::make_shared<DeviceDetailList>();
    std::shared_ptr<ReceiverInfoList> Receivers = std::make_shared<ReceiverInfoList>();
    std::shared_ptr<SkippedDeviceList> Skipped = std::make_shared<SkippedDeviceList>();
};

} // namespace TavloNative
