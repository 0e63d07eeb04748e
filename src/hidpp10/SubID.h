#pragma once

#include <cstdint>

namespace HIDPP10 {

// Byte 2 of a HID++ 1.0 report.
enum SubID : uint8_t
{
    ShortRegisterWrite = 0x80,
    ShortRegisterRead = 0x81,
    LongRegisterWrite = 0x82,
    LongRegisterRead = 0x83,
    ErrorMessage = 0x8F,
    DataPacketAck = 0x50,
    // Sent by a receiver for a paired device whose link changed or when asked
    // through register 0x02.
    DeviceConnection = 0x41,
    // A paired device's link lost; byte 3 = 02: the device was unpaired.
    DeviceDisconnection = 0x40,
    // Pairing, older receivers: the pairing lock's state.
    PairingLockStatus = 0x4A,
    // Pairing, newer receivers: a passkey to enter, the user's key presses,
    // a device found (in parts), discovery's state and the pairing's.
    PairingPasskey = 0x4D,
    PairingKeyPress = 0x4E,
    DeviceDiscovered = 0x4F,
    DiscoveryStatus = 0x53,
    PairingStatus = 0x54,
};

} // namespace HIDPP10
