#pragma once

#include "misc/ProtocolCodes.h"

namespace TavloNative {

// Charging state of a battery.
// Defined with its names and texts in misc/ProtocolCodes.h.
using ChargeStatusFlags = ProtocolCodes::ChargeStatus;

} // namespace TavloNative
