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
};

} // namespace HIDPP10
