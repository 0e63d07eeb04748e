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
    ReceiverPairingInfo = 0xB5,
};

} // namespace HIDPP10
