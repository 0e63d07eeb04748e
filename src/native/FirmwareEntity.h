#pragma once

#include "native/FirmwareInfo.h"

#include <cstdint>

namespace TavloNative {

// One firmware entity as the device reports it: its type and version, and
// which transport it belongs to. Default: every member zero or absent.
class FirmwareEntity : public FirmwareInfo
{
public:
    // Nonzero for the entity the device runs now; the byte as it came.
    uint8_t Active = 0;
    // The product id of the transport the entity belongs to (see
    // DeviceInfo::TransportIds); 0 when it names none.
    uint16_t TransportId = 0;
};

} // namespace TavloNative
