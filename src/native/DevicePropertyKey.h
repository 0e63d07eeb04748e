#pragma once

#include <cstdint>

namespace TavloNative {

// Key of a configurable device property (valid keys 0 to 9; lengths in
// DevicePropertyLengthMap). Internal to the library; only ExtendedModelId,
// ModelName1 and ModelName2 are used.
enum class DevicePropertyKey : uint8_t
{
    Reserved0 = 0,
    ExtendedModelId = 1,
    Property2 = 2,
    Property3 = 3,
    Property4 = 4,
    ModelName1 = 5,
    ModelName2 = 6,
    Property7 = 7,
    Property8 = 8,
    Property9 = 9,
};

} // namespace TavloNative
