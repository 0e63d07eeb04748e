#pragma once

#include "misc/ProtocolCodes.h"

namespace TavloNative {

// Charging speed of a battery.
// Defined with its names and texts in misc/ProtocolCodes.h.
using ChargeSpeedStatusFlags = ProtocolCodes::ChargeSpeed;

} // namespace TavloNative
