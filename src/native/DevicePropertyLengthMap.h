#pragma once

#include "native/DevicePropertyKey.h"

#include <cstddef>
#include <cstdint>

namespace TavloNative {

// The fixed byte length of each property's value, indexed by
// DevicePropertyKey. Reading cuts a longer value to it; writing refuses a
// longer value and pads a shorter one with zero bytes.
constexpr std::size_t DevicePropertyKeyCount = 10;
constexpr uint8_t DevicePropertyLengthMap[DevicePropertyKeyCount] = {0, 1, 1, 64, 64, 14, 14, 14, 1, 64};

inline uint8_t DevicePropertyLength(DevicePropertyKey key)
{
    auto k = static_cast<std::size_t>(key);
    return k < DevicePropertyKeyCount ? DevicePropertyLengthMap[k] : 0;
}

} // namespace TavloNative
