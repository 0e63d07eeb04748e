#pragma once

#include <cstdint>

namespace HIDPP10 {

// Byte 3 of a HID++ 1.0 register request.
enum RegisterAddress : uint8_t
{
    // Short: the notification flags, 24 bits, most significant byte first.
    NotificationFlags = 0x00,
    // Short: byte 1 the number of paired devices; writing 0x02 0x00 0x00
    // asks for one device-connection notification per paired device.
    ConnectionState = 0x02,
    // Short, older receivers: the pairing lock (byte 1 the action: 01 open,
    // 02 close, 03 unpair; byte 2 the device; byte 3 the time in seconds).
    PairingLock = 0xB2,
    ReceiverPairingInfo = 0xB5,
    // Short, newer receivers: discovery (byte 1 the time, byte 2 the action).
    Discovery = 0xC0,
    // Long, newer receivers: pair a discovered device, cancel, unpair.
    PairingControl = 0xC1,
};

} // namespace HIDPP10
