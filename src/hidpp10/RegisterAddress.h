#pragma once

#include <cstdint>

namespace HIDPP10 {

// Byte 3 of a HID++ 1.0 register request.
enum RegisterAddress : uint8_t
{
    ReceiverPairingInfo = 0xB5,
};

} // namespace HIDPP10
