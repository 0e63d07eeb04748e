#pragma once

#include "native/BatteryInfo.h"
#include "native/ByteArray.h"
#include "native/ConnectionTypeFlags.h"
#include "native/DeviceTypeFlags.h"
#include "native/Dictionary.h"
#include "native/FailureReason.h"
#include "native/FirmwareEntity.h"
#include "native/FirmwareInfo.h"
#include "native/FirmwareTypeFlags.h"
#include "native/HostString.h"
#include "native/List.h"

#include <cstdint>
#include <memory>

namespace TavloNative {

// One HID++ 2.0 device found by enumeration. Default: every member zero or
// absent (ConnectionType Unknown).
class DeviceInfo
{
public:
    using TransportIdMap = Dictionary<ConnectionTypeFlags, uint16_t>;
    using FirmwareInfoMap = Dictionary<FirmwareTypeFlags, std::shared_ptr<TavloNative::FirmwareInfo>>;
    using FirmwareEntityList = List<std::shared_ptr<FirmwareEntity>>;

    // The name as the device reports it.
    HostString Name;
    // The path it was enumerated under; passed back to HIDPPWrapper it
    // reopens the device.
    HostString Path;
    // HID++ device index: 0xFF attached directly, 1 to 7 paired to a receiver.
    uint8_t Index = 0;
    // 4 bytes.
    ByteArray UnitId;
    // 6 bytes: up to three big-endian product ids, one per transport.
    ByteArray ModelId;
    uint8_t ExtModelId = 0;
    DeviceTypeFlags DeviceType = DeviceTypeFlags::Keyboard;
    // The transport the device is reached over now; Unknown when not known.
    ConnectionTypeFlags ConnectionType = ConnectionTypeFlags::Unknown;
    // Product id per transport, in the order BT, BTLE, WP, USB; absent when
    // the device reports no transport.
    std::shared_ptr<TransportIdMap> TransportIds;
    // The first entity of each of the types Firmware, Bootloader and
    // Softdevice (the same records as in FirmwareEntities); absent when the
    // device reports none of them.
    std::shared_ptr<FirmwareInfoMap> FirmwareInfos;
    // Every entity the device reports, in the order of its entity indexes,
    // of every type and one of a type reported before included; absent when
    // the firmware feature was not read, empty when it reports none.
    std::shared_ptr<FirmwareEntityList> FirmwareEntities;
    // Absent unless battery information was requested at enumeration.
    std::shared_ptr<TavloNative::BatteryInfo> BatteryInfo;
    // What the battery read met when it failed (a platform failure such as a
    // device that left, a malformed answer): BatteryInfo then holds the reset
    // record. Kind::None when the read worked, when the device has no
    // battery feature, or when no battery was read.
    FailureReason BatteryFailure;
};

// The result of an enumeration, in discovery order.
using DeviceInfoList = List<std::shared_ptr<DeviceInfo>>;

} // namespace TavloNative
