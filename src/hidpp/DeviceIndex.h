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
    Paired7 = 7, // beyond every pairing slot: a one-slot receiver's companion device
    Direct = 0xFF, // the device at the end of the HID link (wired device or receiver)
};

// The devices paired to a receiver are at the indexes FirstPairedIndex to
// LastPairedIndex: its pairing slots (at most 6, the capacity it reports)
// and index 7, where a receiver may carry a device that has no pairing slot.
constexpr uint8_t FirstPairedIndex = Paired1;
constexpr uint8_t LastPairedIndex = Paired7;

} // namespace HIDPP
