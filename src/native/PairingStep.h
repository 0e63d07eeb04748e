#pragma once

#include "native/HostString.h"

#include <cstdint>
#include <functional>

namespace TavloNative {

// What a pairing step is; the values are those of the C interface.
enum class PairingStepKind : int32_t
{
    Open = 0,        // the receiver looks for a device (lock open, or discovery)
    DeviceFound = 1, // a device to pair: DeviceKind, Name, Address
    Passkey = 2,     // the user enters Passkey on the device, as Entry says
    Paired = 3,      // done: Index is the new device's index
    Failed = 4,      // ended without a device: Reason, ReasonCode, Text
};

// How the user enters the passkey on the device being paired.
enum class PasskeyEntry : int32_t
{
    Typed = 0,   // the six digits, then Enter
    Clicked = 1, // Clicks: 'r' a right click, 'l' a left click, then both buttons
};

// Why a pairing ended without a device.
enum class PairingFailure : int32_t
{
    None = 0,
    Timeout = 1,         // no device came in time (the lock or discovery timed out)
    NotSupported = 2,    // the receiver does not pair this way
    TooManyDevices = 3,  // the receiver is full
    SequenceTimeout = 4, // the device stopped answering during pairing
    DeviceTimeout = 5,   // newer receivers: the device did not answer
    DeviceFailed = 6,    // newer receivers: the device refused pairing
    Cancelled = 7,       // the host cancelled it
    Other = 8,           // another reason the receiver gave: ReasonCode
};

// One step of HIDPPWrapper::PairDevice, as it happens.
struct PairingStep
{
    PairingStepKind Kind = PairingStepKind::Open;
    // DeviceFound, Paired: the receiver's kind code (1 keyboard, 2 mouse,
    // 3 numpad, 4 presenter, 8 trackball, 9 touchpad; 0 unknown).
    uint8_t DeviceKind = 0;
    // DeviceFound, Paired: as the receiver knows them (absent when not told).
    HostString Name;
    uint16_t WirelessProductId = 0;
    // DeviceFound on newer receivers: "01:23:45:67:89:ab".
    HostString Address;
    // Passkey: six digits, and how to enter them.
    HostString Passkey;
    PasskeyEntry Entry = PasskeyEntry::Typed;
    HostString Clicks;
    // Paired: the new device's index.
    uint8_t Index = 0;
    // Failed.
    PairingFailure Reason = PairingFailure::None;
    uint8_t ReasonCode = 0; // the receiver's own code, 0 when it gave none
    HostString Text;        // the reason in words
};

// Called on the pairing caller's thread for each step; false cancels the
// pairing (a Failed step with Cancelled follows).
using PairingStepHandler = std::function<bool(const PairingStep &step)>;

} // namespace TavloNative
