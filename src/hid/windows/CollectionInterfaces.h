#pragma once

#include "misc/windows/Utf16.h"

#include <functional>
#include <string>

namespace HID {

// Calls `visit` with the path of every present HID interface whose parent is
// the device node named by `path` (a UTF-8 instance id), in the platform's
// order. Throws "SetupDiOpenDeviceInfo" when no present node has that id.
void forEachCollectionInterface(const std::string &path,
                                const std::function<void(const windows::WString &)> &visit);

} // namespace HID
