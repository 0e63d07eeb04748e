#pragma once

#include "misc/ProtocolCodes.h"

namespace TavloNative {

// A transport, one bit each as in the firmware feature's transport byte.
// Defined with its names and texts in misc/ProtocolCodes.h.
using ConnectionTypeFlags = ProtocolCodes::Transport;

} // namespace TavloNative
