#pragma once

#include "misc/ProtocolCodes.h"

namespace TavloNative {

// Kind of firmware entity: the entity type code of the firmware feature, taken
// over unchanged.
// Defined with its names and texts in misc/ProtocolCodes.h.
using FirmwareTypeFlags = ProtocolCodes::FirmwareType;

} // namespace TavloNative
