#pragma once

#include "native/FirmwareTypeFlags.h"
#include "native/HostString.h"

#include <cstdint>

namespace TavloNative {

// One firmware entity of a device. Default: every member zero or absent.
class FirmwareInfo
{
public:
    FirmwareTypeFlags Type = FirmwareTypeFlags::Firmware;
    // The entity's name prefix (up to three characters).
    HostString Prefix;
    uint8_t Major = 0; // firmware number
    uint8_t Minor = 0; // revision
    uint16_t Build = 0;
    // The first four bytes of the extra version information, the first byte
    // most significant.
    uint32_t Extra = 0;
};

} // namespace TavloNative
