#pragma once

#include "native/HostString.h"
#include "native/List.h"

#include <cstdint>
#include <memory>

namespace TavloNative {

// One paired slot of a receiver, from its pairing registers: also a device
// that is switched off now.
class PairedSlotInfo
{
public:
    // Device index, 1 to 6.
    uint8_t Index = 0;
    uint16_t WirelessProductId = 0;
    // The receiver's device kind (low four bits of its pairing information).
    uint8_t Kind = 0;
    // The name the receiver keeps for it; absent when it could not be read.
    HostString Name;
    // Whether the device's link is up now.
    bool Online = false;
};

using PairedSlotInfoList = List<std::shared_ptr<PairedSlotInfo>>;

// One HID++ 1.0 receiver an enumeration met, with its paired slots by
// ascending index.
class ReceiverInfo
{
public:
    HostString Path;
    // The receiver's own USB product id.
    uint16_t ProductId = 0;
    // Pairing capacity: the number of slots.
    uint8_t Capacity = 0;
    std::shared_ptr<PairedSlotInfoList> Slots = std::make_shared<PairedSlotInfoList>();
    // Whether the receiver told its links; when not, a slot counts as
    // online when its device answered the enumeration's probe.
    bool LinksKnown = false;
};

using ReceiverInfoList = List<std::shared_ptr<ReceiverInfo>>;

} // namespace TavloNative
