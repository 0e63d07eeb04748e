#pragma once

#include <cstdint>

namespace HIDPP {

// Byte 1 of every report: which device on the link a message is for.
// Any other byte value may be carried as well; only these are named.
enum DeviceIndex : uint8_t
{
    Paired1 = 1, // pairing slot 0 of a receiver (slot = index - 1)
    Paired2 = 2,
    Paired3 = 3,
    Paired4 = 4,
    Paired5 = 5,
    Paired6 = 6,
    Direct = 0xFF, // the device at the end of the HID link (wired device or receiver)
};

// The indexes a receiver gives the devices paired to it.
constexpr uint8_t FirstPairedIndex = Paired1;
constexpr uint8_t LastPairedIndex = Paired6;

} // namespace HIDPP
