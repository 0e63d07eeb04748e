#pragma once

#include <cstdint>

namespace HID {

// The bus a physical device is attached by, as far as the platform tells.
enum class Bus : uint8_t
{
    Unknown,
    USB,
    Bluetooth,
};

} // namespace HID
