#pragma once

#include "native/HostString.h"
#include "native/List.h"

#include <cstdint>
#include <memory>

namespace TavloNative {

// A candidate that an enumeration left out, and why (below HID++ 2.0,
// without the name or firmware feature).
class SkippedDevice
{
public:
    HostString Path;
    uint8_t Index = 0;
    HostString Reason;
};

using SkippedDeviceList = List<std::shared_ptr<SkippedDevice>>;

} // namespace TavloNative
