#pragma once

#include "misc/windows/Utf16.h"
#include "misc/windows/Win32Api.h"

namespace HID {

// The instance id of a device node (Configuration Manager).
windows::WString deviceInstanceId(DEVINST node);

} // namespace HID
