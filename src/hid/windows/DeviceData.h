#pragma once

#include "misc/windows/Utf16.h"
#include "misc/windows/Win32Api.h"

#include <utility>

namespace HID {

// One device node of a device information set.
class DeviceData
{
public:
    // The node with this instance id (SetupDiOpenDeviceInfoW).
    DeviceData(HDEVINFO set, const windows::WString &instanceId);
    DeviceData(const DeviceData &) = delete;
    DeviceData &operator=(const DeviceData &) = delete;
    virtual ~DeviceData();

    DEVINST devInst() const { return _data.DevInst; }
    // The node's parent; false when the node has gone or has no parent.
    std::pair<DEVINST, bool> parentDevInst() const;

protected:
    DeviceData();

    SP_DEVINFO_DATA _data;
};

} // namespace HID
