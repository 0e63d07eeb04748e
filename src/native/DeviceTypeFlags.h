#pragma once

#include "misc/ProtocolCodes.h"

namespace TavloNative {

// Device type: the code of the device-type feature, taken over unchanged
// (other values are carried as they are).
// Defined with its names and texts in misc/ProtocolCodes.h.
using DeviceTypeFlags = ProtocolCodes::DeviceType;

} // namespace TavloNative
